import QtQuick
import Norvi.Ui

// An explanatory box tinted in the accent of its tone. Without an icon it shows error_outline for
// danger and info_outline for every other tone. It is an alert to a screen reader, which reads it
// out when it appears; an action inside stays a control of its own.
Rectangle {
    id: root

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title !== "" ? title + ". " + message : message

    property string title: ""
    property string message
    property string tone: "neutral"
    property string icon: ""
    property Item action: null

    readonly property color accent: {
        const c = Theme.toneColor(tone)
        return tone === "neutral" ? Qt.rgba(c.r, c.g, c.b, 0.6) : c
    }
    readonly property string shownIcon: icon !== "" ? icon
                                        : tone === "danger" ? "error_outline_rounded" : "info_outline_rounded"

    implicitWidth: 360
    implicitHeight: row.implicitHeight + 28
    radius: 14
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.08)
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.35)

    Row {
        id: row
        x: 16
        y: 14
        width: root.width - 32
        spacing: 12

        NIcon {
            objectName: "icon"
            name: root.shownIcon
            size: 20
            color: root.accent
        }
        Column {
            width: row.width - 20 - row.spacing - (actionSlot.visible ? actionSlot.width + row.spacing : 0)
            spacing: 2

            NText {
                width: parent.width
                visible: root.title !== ""
                text: root.title
                Accessible.ignored: true
                textStyle: Theme.bodyStrong
                color: root.accent
                wrapMode: Text.Wrap
            }
            NText {
                width: parent.width
                text: root.message
                Accessible.ignored: true
                textStyle: Theme.caption
                color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.8)
                wrapMode: Text.Wrap
            }
        }
        Slot {
            id: actionSlot
            item: root.action
        }
    }
}
