import QtQuick
import Norvi.Ui

// A ring chart of a fraction (clamped to 0..1) with its child centred inside.
Item {
    id: root

    property real value: 0
    property real size: 52
    property real stroke: 5
    default property alias content: centre.data
    readonly property alias canvas: canvas

    implicitWidth: size
    implicitHeight: size

    RingCanvas {
        id: canvas
        anchors.fill: parent
        value: root.value
        stroke: root.stroke
    }
    Item {
        id: centre
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
