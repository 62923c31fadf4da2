import QtQuick
import Norvi.Ui

// A linear progress bar: `value` from 0 to 1, or undefined for an indeterminate bar. Screens
// set a height of 4, the default.
Rectangle {
    id: root

    property var value: undefined

    readonly property bool indeterminate: value === undefined || value === null
    readonly property real fraction: indeterminate ? 0 : Math.max(0, Math.min(1, Number(value) || 0))

    implicitWidth: 200
    implicitHeight: 4
    radius: height / 2
    color: Theme.progressTrack
    clip: true

    Rectangle {
        objectName: "bar"
        height: parent.height
        radius: height / 2
        color: Theme.progress
        width: root.indeterminate ? root.width * 0.35 : root.width * root.fraction
        x: 0

        Behavior on width {
            enabled: !root.indeterminate
            NumberAnimation { duration: Theme.fast }
        }

        NumberAnimation on x {
            running: root.indeterminate && root.visible
            from: -root.width * 0.35
            to: root.width
            duration: 1200
            loops: Animation.Infinite
            easing.type: Easing.InOutQuad
        }
    }
}
