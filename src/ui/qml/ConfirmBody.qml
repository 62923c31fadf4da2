import QtQuick
import Norvi.Ui

// A yes/no question: heading with icon, message, and Cancel beside the confirm button.
Column {
    id: root

    property DialogRequest dialog

    spacing: 14

    Row {
        width: root.width
        spacing: 12

        NIcon {
            objectName: "headingIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: root.dialog.danger ? "warning_amber_rounded" : "help_outline_rounded"
            size: 22
            color: root.dialog.danger ? Theme.danger : Theme.wine
        }
        NText {
            width: parent.width - 22 - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: root.dialog.title
            Accessible.role: Accessible.Heading
            textStyle: Theme.sectionTitle
            wrapMode: Text.Wrap
        }
    }
    NText {
        width: root.width
        text: root.dialog.message
        textStyle: Theme.bodySecondary
        wrapMode: Text.Wrap
        visible: text !== ""
    }
    Item { width: 1; height: 4 }
    // Right-aligned, stacked when the two do not fit on one line.
    Flow {
        width: root.width
        spacing: 8
        layoutDirection: Qt.RightToLeft

        NButton {
            objectName: "confirmButton"
            label: root.dialog.actionLabel
            kind: root.dialog.danger ? "danger" : "primary"
            action: () => root.dialog.close(true)
        }
        NButton {
            objectName: "cancelButton"
            label: L10n.tr("Отмена", "Cancel")
            kind: "ghost"
            action: () => root.dialog.close(false)
        }
    }
}
