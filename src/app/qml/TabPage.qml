import QtQuick
import Norvi.Ui

// A tab whose page is still to come: its title and a line that says so.
Item {
    id: root

    property string title
    property real bottomInset: 0

    Column {
        x: 24
        y: 32
        width: parent.width - 48
        spacing: 8

        NText {
            objectName: "pageTitle"
            width: parent.width
            textStyle: Theme.pageTitle
            text: root.title
            Accessible.role: Accessible.Heading
            elide: Text.ElideRight
        }
        NText {
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            text: L10n.tr("Этот раздел появится в следующей версии.", "This part comes in the next version.")
        }
    }
}
