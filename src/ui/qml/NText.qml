import QtQuick
import Norvi.Ui

// Text in one role of the type scale; the role sets font, colour and line height. A screen reader
// reads it as static text; a heading sets Accessible.role: Accessible.Heading on the instance, and
// text inside a control that names itself sets Accessible.ignored.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    property TextStyle textStyle: Theme.body

    font: textStyle.font
    color: textStyle.color
    lineHeightMode: Text.FixedHeight
    lineHeight: textStyle.lineHeight
    textFormat: Text.PlainText
    renderType: Text.QtRendering
}
