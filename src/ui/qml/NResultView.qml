import QtQuick
import Norvi.Ui

// What came of an action, in place of the page's content until the page closes by itself or by
// "Close": a large icon in the accent colour, a title and a line of explanation.
Column {
    id: root

    // A Material icon name.
    property string icon
    property color accent: Theme.text
    property string title
    property string text

    signal closeClicked()

    NIcon {
        objectName: "outcomeIcon"
        anchors.horizontalCenter: parent.horizontalCenter
        name: root.icon
        size: 56
        color: root.accent
    }
    Item { width: 1; height: 24 }
    NText {
        objectName: "outcomeTitle"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textStyle: Theme.pageTitle
        text: root.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { width: 1; height: 8 }
    NText {
        objectName: "outcomeText"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textStyle: Theme.bodySecondary
        color: Theme.muted
        text: root.text
    }
    Item { width: 1; height: 24 }
    NButton {
        objectName: "closeButton"
        anchors.horizontalCenter: parent.horizontalCenter
        kind: "ghost"
        label: L10n.tr("Закрыть", "Close")
        action: () => root.closeClicked()
    }
}
