import QtQuick
import Norvi.Ui

// One row of a RowGroup: an optional leading element, the title over the subtitle element, an
// optional trailing element. With `action` the whole row is clickable, and then it is a button
// named by its title that Tab reaches and Enter, Space and the accessible press activate.
Item {
    id: root

    property Item leading: null
    property string title
    property color titleColor: Theme.text
    property Item subtitle: null
    property Item trailing: null
    property var action: null

    readonly property bool clickable: typeof action === "function"
    readonly property alias cursorShape: mouse.cursorShape

    activeFocusOnTab: clickable
    Accessible.role: clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.focusable: clickable
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    function activate() {
        if (clickable)
            action()
    }

    implicitWidth: 320
    implicitHeight: Math.max(56, Math.max(leadSlot.implicitHeight, texts.implicitHeight,
                                          trailSlot.implicitHeight) + 24)

    Rectangle {
        anchors.fill: parent
        color: Theme.hover
        opacity: root.clickable && mouse.containsMouse ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
    }

    Slot {
        id: leadSlot
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        item: root.leading
    }
    Column {
        id: texts
        x: leadSlot.visible ? leadSlot.x + leadSlot.width + 14 : 16
        anchors.verticalCenter: parent.verticalCenter
        width: (trailSlot.visible ? trailSlot.x - 12 : root.width - 16) - x
        spacing: 2

        NText {
            width: parent.width
            text: root.title
            Accessible.ignored: true
            color: root.titleColor
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
        Slot {
            width: parent.width
            fillWidth: true
            item: root.subtitle
        }
    }
    Slot {
        id: trailSlot
        x: root.width - 16 - width
        anchors.verticalCenter: parent.verticalCenter
        item: root.trailing
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.clickable
        hoverEnabled: true
        cursorShape: root.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activate()
        z: -1
    }

    FocusRing {
        gap: -2
        controlRadius: 4
    }
}
