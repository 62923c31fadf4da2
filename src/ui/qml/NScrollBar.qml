import QtQuick
import QtQuick.Templates as T
import Norvi.Ui

// The themed vertical scroll bar: a thin rounded thumb, shown only while there is something to scroll.
T.ScrollBar {
    id: bar

    orientation: Qt.Vertical
    padding: 2
    implicitWidth: Theme.scrollBarThickness + leftPadding + rightPadding
    implicitHeight: 100
    visible: size < 1 && policy !== T.ScrollBar.AlwaysOff
    minimumSize: 0.08

    contentItem: Rectangle {
        implicitWidth: Theme.scrollBarThickness
        radius: Theme.scrollBarRadius
        color: Theme.scrollBarThumb
        opacity: bar.active || bar.hovered ? 1 : 0.6

        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
    }
}
