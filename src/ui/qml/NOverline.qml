import QtQuick
import Norvi.Ui

// A small upper-case heading.
NText {
    property string label

    text: label.toUpperCase()
    textStyle: Theme.overline
}
