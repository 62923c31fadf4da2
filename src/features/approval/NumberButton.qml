import QtQuick
import Norvi.Ui

// One of the offered numbers. While a decision runs it is inert, and every number but the one
// being sent fades to half strength; the picked one glows in the accent. Tab reaches it and Enter
// or Space picks it, but it never takes the focus by itself, so no stray key decides a request.
Item {
    id: root

    property int number
    property bool busy: false
    property bool picked: false

    signal clicked()

    implicitHeight: 64
    opacity: busy && !picked ? 0.5 : 1

    // Stays on while it holds the focus: Qt cannot take it back from the focused item.
    activeFocusOnTab: !busy || activeFocus
    Accessible.role: Accessible.Button
    Accessible.name: String(number)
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

    RoundedGlow {
        objectName: "pickedShadow"
        anchors.fill: face
        anchors.topMargin: 10
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        glowRadius: 16
        spread: 0.1
        cornerRadius: face.radius + glowRadius
        color: "#66C21E4A"
        opacity: root.picked ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 18
        color: mouse.containsMouse && !root.busy ? "#1AFFFFFF" : "#0FFFFFFF"
        border.width: 1
        border.color: "#1FFFFFFF"
        opacity: root.picked ? 0 : 1

        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        Behavior on color { ColorAnimation { duration: Theme.fast } }
    }

    GradientBox {
        objectName: "pickedFill"
        anchors.fill: parent
        radius: 18
        from: "#80C21E4A"
        to: "#806B0A22"
        borderColor: "#B3C21E4A"
        borderWidth: 1
        opacity: root.picked ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
    }

    NTabularText {
        Accessible.ignored: true
        anchors.centerIn: parent
        text: String(root.number)
        font.family: Theme.fontFamily
        font.pixelSize: 26
        font.weight: Font.DemiBold
        color: Theme.text
    }

    MouseArea {
        id: mouse
        objectName: "numberArea"
        anchors.fill: parent
        enabled: !root.busy
        hoverEnabled: true
        cursorShape: root.busy ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: root.activate()
    }

    FocusRing {
        controlRadius: face.radius
    }
}
