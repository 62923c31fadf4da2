import QtQuick
import Norvi.Ui

// The heading of an onboarding page: an optional overline, the title (28 semibold) and an optional
// muted subtitle (15).
Column {
    id: root

    property string title
    property string overline: ""
    property string subtitle: ""

    spacing: 8

    NOverline {
        width: root.width
        visible: root.overline !== ""
        label: root.overline
    }
    NText {
        objectName: "title"
        width: root.width
        text: root.title
        textStyle: Theme.pageTitle
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    NText {
        width: root.width
        visible: root.subtitle !== ""
        text: root.subtitle
        textStyle: Theme.bodySecondary
        color: Theme.muted
        wrapMode: Text.Wrap
    }
}
