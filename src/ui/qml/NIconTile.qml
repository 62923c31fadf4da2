import QtQuick
import Norvi.Ui

// A rounded square with an icon at half its size. Highlighted (this device's row, say) it turns
// wine with a soft glow. `color` colours the icon, e.g. green for done.
Item {
    id: root

    property string icon
    property bool highlighted: false
    property real size: 40
    property color color: "transparent"

    readonly property color iconColor: color.a > 0 ? color : highlighted ? Theme.white : Theme.text

    implicitWidth: size
    implicitHeight: size

    RoundedGlow {
        anchors.fill: tile
        visible: root.highlighted
        glowRadius: 10
        spread: 0.1
        cornerRadius: tile.radius + glowRadius
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.35)
    }
    Rectangle {
        id: tile
        anchors.fill: parent
        radius: 12
        color: root.highlighted ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.30)
                                : Qt.rgba(1, 1, 1, 0.05)
        border.width: 1
        border.color: root.highlighted ? Qt.rgba(Theme.wine.r, Theme.wine.g, Theme.wine.b, 0.55)
                                       : Qt.rgba(1, 1, 1, 0.08)
    }
    NIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.size / 2
        color: root.iconColor
    }
}
