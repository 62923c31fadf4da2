import QtQuick
import Norvi.Ui

// The transient message at the bottom of the window: a green tick for a success, a red mark for
// an error. A new toast replaces the shown one at once.
Item {
    id: root

    property DialogHost host
    property real bottomMargin: 24
    readonly property alias box: box

    Rectangle {
        id: box
        objectName: "toast"
        width: Ui.toastWidth(root.width)
        height: row.implicitHeight + 28
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomMargin
        radius: Theme.floatingRadius
        color: Theme.floatingFill
        border.width: 1
        border.color: Theme.floatingBorder
        visible: opacity > 0
        opacity: 0
        // Shown as an alert, so a screen reader reads it out when it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.host.toastText

        states: State {
            name: "shown"
            when: root.host.toastShown
            PropertyChanges { target: box; opacity: 1 }
        }
        transitions: Transition {
            to: ""
            NumberAnimation { property: "opacity"; duration: Theme.fast }
        }

        Row {
            id: row
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: box.width - 32
            spacing: 12

            NIcon {
                objectName: "toastIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: root.host.toastError ? "error_outline_rounded" : "check_circle_outline_rounded"
                size: 18
                color: root.host.toastError ? Theme.danger : Theme.ok
            }
            NText {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 18 - row.spacing
                text: root.host.toastText
                Accessible.ignored: true
                textStyle: Theme.floatingText
                wrapMode: Text.Wrap
            }
        }
    }
}
