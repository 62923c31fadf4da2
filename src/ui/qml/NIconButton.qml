import QtQuick
import Norvi.Ui

// A square icon button with a required tool tip. Without `action` it is disabled and its icon is
// drawn at 35 % whatever colour it was given. The tool tip is also its accessible name.
Item {
    id: root

    property string icon
    property var action: null
    property string tooltip
    // The icon's colour; the light text colour when not set.
    property color color: Theme.text
    property real size: 34

    readonly property bool active: typeof action === "function"
    readonly property bool hovered: mouse.containsMouse
    readonly property bool hoverLook: hovered && active
    readonly property alias cursorShape: mouse.cursorShape
    readonly property alias iconColor: glyph.color

    implicitWidth: size
    implicitHeight: size

    // Stays on while it holds the focus: Qt cannot take it back from the focused item.
    activeFocusOnTab: active || activeFocus
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    function activate() {
        if (active)
            action()
    }

    Rectangle {
        objectName: "hoverFill"
        anchors.fill: parent
        radius: Math.min(12, root.size / 3)
        color: Theme.hover
        opacity: root.hoverLook ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
    }

    NIcon {
        id: glyph
        Accessible.ignored: true
        anchors.centerIn: parent
        name: root.icon
        size: 18
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.active ? 1 : 0.35)
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activate()
    }

    FocusRing {
        controlRadius: Math.min(12, root.size / 3)
    }

    NToolTip {
        text: root.tooltip
        visible: root.tooltip !== "" && root.hovered
    }
}
