import QtQuick
import Norvi.Ui

// A page opened over the shell whose content comes in a later version: its title, a line that
// says so, and the way back.
SubScreen {
    id: root
    objectName: "comingPage"

    NText {
        width: parent.width
        wrapMode: Text.Wrap
        textStyle: Theme.bodySecondary
        text: L10n.tr("Этот раздел появится в следующей версии.", "This part comes in the next version.")
    }
}
