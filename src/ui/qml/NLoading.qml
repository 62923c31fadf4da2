import QtQuick
import Norvi.Ui

// A 24 px spinner centred in the space it is given.
Item {
    implicitWidth: 24
    implicitHeight: 24

    NSpinner {
        anchors.centerIn: parent
        size: 24
        stroke: 2.5
    }
}
