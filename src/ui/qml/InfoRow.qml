import QtQuick
import Norvi.Ui

// A detail line: a dimmed icon, then the text taking the rest of the row.
Item {
    id: root

    property string icon
    property string text

    implicitWidth: 18 + 12 + label.implicitWidth
    implicitHeight: Math.max(18, label.implicitHeight)

    NIcon {
        id: glyph
        y: Math.max(0, (Math.min(label.lineHeight, root.height) - height) / 2)
        name: root.icon
        size: 18
        color: Theme.muted
    }
    NText {
        id: label
        x: 30
        width: root.width - x
        text: root.text
        wrapMode: Text.Wrap
    }
}
