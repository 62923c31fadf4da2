import QtQuick
import Norvi.Ui

// A large card that leads somewhere: an icon tile, a title over a muted subtitle, and a chevron.
// The whole card is one button named by its title.
GlassPanel {
    id: root

    property string icon
    property string title
    property string subtitle: ""
    property var action: null

    readonly property bool active: typeof action === "function"

    padding: 16
    radius: 22
    implicitHeight: Math.max(44, texts.implicitHeight) + 2 * padding
    tint: mouse.containsMouse && active ? Qt.lighter(Theme.glassTint, 1.6) : Theme.glassTint

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.focusable: true
    Accessible.onPressAction: root.activate()
    activeFocusOnTab: true
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
    Keys.onSpacePressed: root.activate()

    function activate() {
        if (active)
            action()
    }

    Item {
        anchors.fill: parent

        NIconTile {
            id: tile
            anchors.verticalCenter: parent.verticalCenter
            size: 44
            icon: root.icon
        }
        Column {
            id: texts
            anchors.left: tile.right
            anchors.leftMargin: 14
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            NText {
                objectName: "choiceTitle"
                Accessible.ignored: true
                width: parent.width
                text: root.title
                textStyle: Theme.bodyStrong
                wrapMode: Text.Wrap
            }
            NText {
                width: parent.width
                visible: root.subtitle !== ""
                Accessible.ignored: true
                text: root.subtitle
                textStyle: Theme.caption
                wrapMode: Text.Wrap
            }
        }
        NIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right_rounded"
            size: 22
            color: Theme.muted
        }
    }

    FocusRing {
        x: -root.padding - gap
        y: -root.padding - gap
        controlRadius: root.radius
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        anchors.margins: -root.padding
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }
}
