import QtQuick
import Norvi.Ui

// Text in one role of the type scale; the role sets font, colour and line height.
Text {
    property TextStyle textStyle: Theme.body

    font: textStyle.font
    color: textStyle.color
    lineHeightMode: Text.FixedHeight
    lineHeight: textStyle.lineHeight
    textFormat: Text.PlainText
    renderType: Text.QtRendering
}
