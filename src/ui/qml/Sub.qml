import QtQuick
import Norvi.Ui

// The secondary line of a row.
NText {
    textStyle: Theme.caption
    wrapMode: Text.Wrap
}
