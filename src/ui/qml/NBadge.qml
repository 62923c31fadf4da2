import QtQuick
import Norvi.Ui

// A small status pill in the accent colour of its tone.
Rectangle {
    id: root

    property string label
    // neutral, wine, ok, warning or danger
    property string tone: "neutral"
    property string icon: ""

    readonly property color accent: {
        const c = Theme.toneColor(tone)
        return tone === "neutral" ? Qt.rgba(c.r, c.g, c.b, 0.8) : c
    }

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 22
    radius: height / 2
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.14)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        NIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 12
            color: root.accent
            visible: root.icon !== ""
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: root.accent
        }
    }
}
