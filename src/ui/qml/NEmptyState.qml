import QtQuick
import Norvi.Ui

// The placeholder of an empty or failed list: icon, title, an optional message and an optional
// action button, centred in the space it is given.
Item {
    id: root

    property string icon
    property string title
    property string message: ""
    property Item action: null

    implicitWidth: 460
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: root.width
        spacing: 10

        NIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 32
            color: Theme.muted
        }
        NText {
            objectName: "title"
            width: parent.width
            text: root.title
            textStyle: Theme.sectionTitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        NText {
            objectName: "message"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 460)
            visible: root.message !== ""
            text: root.message
            textStyle: Theme.caption
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 6
            visible: root.action !== null
        }
        Slot {
            objectName: "action"
            anchors.horizontalCenter: parent.horizontalCenter
            item: root.action
        }
    }
}
