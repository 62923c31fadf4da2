import QtQuick
import Norvi.Ui

// An on/off switch that shows `value` and reports clicks through changed(newValue); it never
// flips by itself. While busy a spinner takes the knob's place and clicks are ignored. The row
// that shows the toggle names it (Accessible.name on the instance); Space, Enter and the
// accessible press and toggle actions do what a click does.
Item {
    id: root

    property bool value: false
    property bool busy: false

    signal changed(bool value)

    readonly property alias cursorShape: mouse.cursorShape
    readonly property real knobX: value ? width - 20 : 4

    implicitWidth: 44
    implicitHeight: 24

    // Stays on while it holds the focus: Qt cannot take it back from the focused item.
    activeFocusOnTab: !busy || activeFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: value
    Accessible.focusable: true
    Accessible.onPressAction: flip()
    Accessible.onToggleAction: flip()
    Keys.onReturnPressed: flip()
    Keys.onEnterPressed: flip()
    Keys.onSpacePressed: flip()

    function flip() {
        if (!busy)
            changed(!value)
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.10)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
    }

    GradientBox {
        objectName: "onTrack"
        anchors.fill: parent
        radius: height / 2
        from: Theme.brandStart
        to: Theme.brandEnd
        opacity: root.value ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: Theme.toggleDuration; easing.type: Easing.OutCubic } }
    }

    Item {
        id: knobPlace
        objectName: "knob"
        x: root.knobX
        y: (root.height - height) / 2
        width: 16
        height: 16

        Behavior on x { NumberAnimation { duration: Theme.toggleDuration; easing.type: Easing.OutCubic } }

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            visible: !root.busy
            color: root.value ? Theme.white : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)

            Behavior on color { ColorAnimation { duration: Theme.toggleDuration } }
        }

        NSpinner {
            objectName: "spinner"
            anchors.fill: parent
            size: 16
            stroke: 2
            color: Theme.white
            visible: root.busy
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: root.busy ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: root.flip()
    }

    FocusRing {
        controlRadius: root.height / 2
    }
}
