import QtQuick
import Norvi.Ui

// A full-width button of the normal height: an NButton stretched to the column.
NButton {
    Accessible.role: Accessible.Button
    Accessible.name: label
}
