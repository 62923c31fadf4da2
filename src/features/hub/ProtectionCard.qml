import QtQuick
import Norvi.Ui

// The protection score as a ring with the devices, aliases and recovery key in one line; the whole
// card is one button that leads to the protection tab.
GlassPanel {
    id: root

    property int score: 0
    property string line
    readonly property string title: L10n.tr("Защита Norvi", "Norvi protection")
    signal opened()

    radius: 22
    padding: 16
    implicitHeight: content.implicitHeight + 32

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + score + "%. " + line
    Accessible.focusable: true
    Accessible.onPressAction: root.opened()
    Keys.onReturnPressed: root.opened()
    Keys.onEnterPressed: root.opened()
    Keys.onSpacePressed: root.opened()

    Row {
        id: content
        width: parent.width
        spacing: 14

        ProtectionRing {
            id: ring
            size: 52
            stroke: 5
            value: root.score / 100
            // The ring centres its content; an anchor here would size the centre by itself.
            NTabularText {
                text: String(root.score)
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                Accessible.ignored: true
            }
        }
        Column {
            width: content.width - ring.width - chevron.width - 14 - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            NText {
                width: parent.width
                text: root.title
                textStyle: Theme.bodyStrong
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            NText {
                objectName: "protectionLine"
                width: parent.width
                text: root.line
                wrapMode: Text.Wrap
                textStyle: Theme.caption
                color: Theme.textSecondary
                Accessible.ignored: true
            }
        }
        Item { width: 8 - content.spacing; height: 1 }
        NIcon {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right_rounded"
            size: 22
            color: Theme.textSecondary
        }
    }

    MouseArea {
        x: -root.padding
        y: -root.padding
        width: root.width
        height: root.height
        cursorShape: Qt.PointingHandCursor
        onClicked: root.opened()
    }
    FocusRing { target: root; x: -gap - root.padding; y: -gap - root.padding; controlRadius: root.radius }
}
