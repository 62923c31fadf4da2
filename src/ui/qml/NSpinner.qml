import QtQuick
import Norvi.Ui

// A turning three-quarter ring.
Item {
    id: root

    property real size: 24
    property color color: Theme.progress
    property real stroke: Math.max(2, size / 9)

    implicitWidth: size
    implicitHeight: size

    SpinnerArc {
        anchors.fill: parent
        color: root.color
        stroke: root.stroke

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
