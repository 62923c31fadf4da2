import QtQuick
import Norvi.Ui

// A round avatar with the initials of `name`. Its colours come from `seed` (the handle) when
// given, so a person keeps them when the display name changes.
Item {
    id: root

    property string name
    property string seed: ""
    property real size: 40

    readonly property int colorIndex: Ui.avatarColorIndex(name, seed)
    readonly property var colors: Ui.avatarGradient(colorIndex)
    readonly property string initials: Ui.initials(name)

    implicitWidth: size
    implicitHeight: size

    GradientBox {
        anchors.fill: parent
        radius: width / 2
        from: root.colors[0]
        to: root.colors[1]
        borderColor: Qt.rgba(1, 1, 1, 0.22)
        borderWidth: 1
    }
    Text {
        anchors.centerIn: parent
        text: root.initials
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(1, Math.round(root.size * 0.36))
        font.weight: Font.DemiBold
        color: Theme.white
    }
}
