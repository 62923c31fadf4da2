import QtQuick
import Norvi.Ui

// Text in one role of the type scale; the role sets font, colour and line height. An instance that
// sets its own font.pixelSize keeps the role's spacing in proportion, so the lines of a large
// heading never run into each other. A screen reader reads it as static text; a heading sets
// Accessible.role: Accessible.Heading on the instance, and text inside a control that names itself
// sets Accessible.ignored.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    property TextStyle textStyle: Theme.body

    font: textStyle.font
    color: textStyle.color
    lineHeightMode: Text.FixedHeight
    // The role's line height for the role's size; scaled when the instance names another size (a
    // font set in points, whose pixel size reads -1, keeps the role's).
    lineHeight: font.pixelSize > 0 && textStyle.size > 0
                ? Math.round(textStyle.lineHeight * font.pixelSize / textStyle.size) : textStyle.lineHeight
    textFormat: Text.PlainText
    renderType: Text.QtRendering
}
