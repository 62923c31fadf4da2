import QtQuick
import Norvi.Ui

// The keyboard focus mark of a control: a ring in the theme's focus colour a little outside the
// control's shape, shown only while `target` holds the active focus. A click never gives our
// controls the focus, so the ring appears only for keyboard users.
Rectangle {
    property Item target: parent
    // The control's own corner radius; the ring follows it at its distance.
    property real controlRadius: 14
    property real gap: 3

    x: -gap
    y: -gap
    width: target ? target.width + 2 * gap : 0
    height: target ? target.height + 2 * gap : 0
    radius: controlRadius + gap
    color: "transparent"
    border.width: 2
    border.color: Theme.inputFocusBorder
    visible: target !== null && target.activeFocus
    Accessible.ignored: true
}
