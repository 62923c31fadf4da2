import QtQuick
import Norvi.Ui

// The heading of a tab page.
Column {
    id: root

    property string title
    property string subtitle: ""

    spacing: 4

    NText {
        width: root.width
        text: root.title
        Accessible.role: Accessible.Heading
        textStyle: Theme.pageTitle
        wrapMode: Text.Wrap
    }
    NText {
        width: root.width
        visible: root.subtitle !== ""
        text: root.subtitle
        textStyle: Theme.caption
        wrapMode: Text.Wrap
    }
}
