import QtQuick
import Norvi.Ui

// "NORVI" in semi-bold, a space and the suffix in light weight, widely spaced.
Row {
    id: root

    property real size: 15
    property string suffix: "ID"

    // Read as the product's name, not as two words in capitals.
    Accessible.role: Accessible.StaticText
    Accessible.name: suffix !== "" ? "Norvi " + suffix : "Norvi"

    // Letter spacing already follows the last letter of "NORVI"; add the width of a space.
    spacing: space.advanceWidth

    TextMetrics {
        id: space
        text: " "
        font.family: Theme.fontFamily
        font.pixelSize: root.size
        font.weight: Font.DemiBold
    }

    Text {
        Accessible.ignored: true
        text: "NORVI"
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: root.size
        font.weight: Font.DemiBold
        font.letterSpacing: root.size * 0.14
        lineHeightMode: Text.FixedHeight
        lineHeight: root.size
        color: Theme.text
    }
    Text {
        Accessible.ignored: true
        text: root.suffix
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: root.size
        font.weight: Font.Light
        font.letterSpacing: root.size * 0.14
        lineHeightMode: Text.FixedHeight
        lineHeight: root.size
        color: Theme.text
    }
}
