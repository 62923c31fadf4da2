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
    // Right-aligned with Cancel on the left, stacked when the two do not fit on one line. The
    // buttons are listed in reading order, which is also the order Tab visits them in.
    Grid {
        readonly property bool fits: cancelButton.implicitWidth + spacing + confirmButton.implicitWidth <= root.width

        x: root.width - width
        columns: fits ? 2 : 1
        spacing: 8
        horizontalItemAlignment: Grid.AlignRight

        NButton {
            id: cancelButton
            objectName: "cancelButton"
            label: L10n.tr("Отмена", "Cancel")
            kind: "ghost"
            action: () => root.dialog.close(false)
        }
        NButton {
            id: confirmButton
            objectName: "confirmButton"
            label: root.dialog.actionLabel
            kind: root.dialog.danger ? "danger" : "primary"
            action: () => root.dialog.close(true)
        }
    }
}
