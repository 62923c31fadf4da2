import QtQuick
import Norvi.Ui

// The green dot before "online" or "this device".
Rectangle {
    implicitWidth: 7
    implicitHeight: 7
    radius: width / 2
    color: Theme.ok
}
