import QtQuick
import Norvi.Ui

// "This is not me — block": a faint red button, inert at half strength while a decision runs.
Item {
    id: root

    property string label
    property bool busy: false

    signal clicked()

    implicitHeight: 52
    implicitWidth: text.implicitWidth + 40
    opacity: busy ? 0.5 : 1

    // Stays on while it holds the focus: Qt cannot take it back from the focused item.
    activeFocusOnTab: !busy || activeFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
    Keys.onSpacePressed: root.activate()

    function activate() {
        if (!busy)
            clicked()
    }

    Behavior on opacity { NumberAnimation { duration: Theme.fast } }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: mouse.containsMouse && !root.busy ? "#24FF4D6D" : "#14FF4D6D"
        border.width: 1
        border.color: "#80FF4D6D"

        Behavior on color { ColorAnimation { duration: Theme.fast } }
    }

    Text {
        id: text
        Accessible.ignored: true
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 32)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: root.label
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: "#FFFF8098"
        renderType: Text.QtRendering
    }

    MouseArea {
        id: mouse
        objectName: "reportArea"
        anchors.fill: parent
        enabled: !root.busy
        hoverEnabled: true
        cursorShape: root.busy ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: root.activate()
    }

    FocusRing {
        controlRadius: 16
    }
}
