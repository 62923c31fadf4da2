import QtQuick
import Norvi.Ui

// The dark wine backdrop of every full-window page, with its content on top. Glass panels inside
// blur its painted layer.
Item {
    id: root

    default property alias content: holder.data
    readonly property Item glassBackdrop: layer

    ObsidianLayer {
        id: layer
        anchors.fill: parent
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
