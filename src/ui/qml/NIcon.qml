import QtQuick
import Norvi.Ui

// A Material icon by name: "shield_outlined", "cloud_off_rounded", "refresh". The glyph is a
// ligature of the icon's name, which a screen reader must not read out: what an icon means is
// said by the control or text beside it.
Text {
    Accessible.ignored: true

    property string name
    property real size: Theme.iconSize

    text: Ui.iconLigature(name)
    font.family: Ui.iconFamily(name)
    font.pixelSize: size
    color: Theme.text
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    renderType: Text.QtRendering
}
