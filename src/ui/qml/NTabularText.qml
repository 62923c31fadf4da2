import QtQuick
import Norvi.Ui

// Text whose digits all take the same width, so codes, countdowns and scores do not jitter as
// they change. (Qt 6.4 cannot switch on the font's tabular figures, so each digit gets a cell
// as wide as the widest digit.)
Row {
    id: root

    property string text
    property TextStyle textStyle: Theme.body
    // The style's font unless a view sets its own. Setting one part (font.pixelSize: 96) replaces
    // the whole font, so such a view names the family as well.
    property font font: textStyle.font
    property color color: textStyle.color

    // Read as one text, not digit by digit. A countdown changes its name every second without
    // taking the focus, so a screen reader reads it when asked and does not announce each tick.
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    readonly property real digitWidth: Math.max(d0.advanceWidth, d1.advanceWidth, d2.advanceWidth,
                                                d3.advanceWidth, d4.advanceWidth, d5.advanceWidth,
                                                d6.advanceWidth, d7.advanceWidth, d8.advanceWidth,
                                                d9.advanceWidth)

    TextMetrics { id: d0; font: root.font; text: "0" }
    TextMetrics { id: d1; font: root.font; text: "1" }
    TextMetrics { id: d2; font: root.font; text: "2" }
    TextMetrics { id: d3; font: root.font; text: "3" }
    TextMetrics { id: d4; font: root.font; text: "4" }
    TextMetrics { id: d5; font: root.font; text: "5" }
    TextMetrics { id: d6; font: root.font; text: "6" }
    TextMetrics { id: d7; font: root.font; text: "7" }
    TextMetrics { id: d8; font: root.font; text: "8" }
    TextMetrics { id: d9; font: root.font; text: "9" }

    Repeater {
        model: Array.from(root.text)

        delegate: Text {
            required property string modelData
            readonly property bool digit: modelData >= "0" && modelData <= "9"

            width: digit ? root.digitWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            textFormat: Text.PlainText
            Accessible.ignored: true
            font: root.font
            color: root.color
        }
    }
}
