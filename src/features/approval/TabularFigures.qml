import QtQuick

// Text in any font whose digits all take the width of the widest one, so a number keeps its place
// as it changes and the numbers in a row line up. (Qt 6.4 cannot switch on a font's own tabular
// figures.)
Row {
    id: root

    property string text
    property font font
    property color color

    readonly property real digitWidth: {
        let widest = 0
        for (let i = 0; i < digits.count; ++i)
            widest = Math.max(widest, digits.itemAt(i).advanceWidth)
        return widest
    }

    Repeater {
        id: digits
        model: 10
        delegate: Item {
            required property int index
            readonly property real advanceWidth: metrics.advanceWidth
            TextMetrics { id: metrics; font: root.font; text: String(index) }
        }
    }

    Repeater {
        model: Array.from(root.text)

        delegate: Text {
            required property string modelData
            readonly property bool digit: modelData >= "0" && modelData <= "9"

            width: digit ? root.digitWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            textFormat: Text.PlainText
            font: root.font
            color: root.color
            renderType: Text.QtRendering
        }
    }
}
