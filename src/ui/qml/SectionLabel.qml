import QtQuick
import Norvi.Ui

// A section heading above a group, with more room above it than below.
Item {
    id: root

    property string text

    implicitWidth: overline.implicitWidth
    implicitHeight: 24 + overline.implicitHeight + 8

    NOverline {
        id: overline
        y: 24
        width: root.width
        label: root.text
        Accessible.role: Accessible.Heading
        elide: Text.ElideRight
    }
}
