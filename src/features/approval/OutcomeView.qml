import QtQuick
import Norvi.Ui

// What came of the decision, until the page closes by itself or by "Close".
Column {
    id: root

    // "approved", "wrongNumber", "blocked" or "expired"
    property string outcome
    property string title
    property string text

    signal closeClicked()

    readonly property color accent: outcome === "approved" ? "#FF4ADE80"
                                    : outcome === "expired" ? "#FFF5B85B" : "#FFFF4D6D"
    readonly property string icon: outcome === "approved" ? "check_circle_rounded"
                                   : outcome === "wrongNumber" ? "block_rounded"
                                   : outcome === "blocked" ? "shield_rounded" : "timer_off_rounded"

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
