import QtQuick
import Norvi.Ui

// Asks for one line of text. The action is enabled only while the trimmed text passes the
// prompt's validation; Enter submits the same way and does nothing while the text is invalid.
Column {
    id: root

    property DialogRequest dialog
    readonly property bool valid: dialog.isValid(field.text)
    readonly property alias field: field

    spacing: 14

    NText {
        width: root.width
        text: root.dialog.title
        Accessible.role: Accessible.Heading
        textStyle: Theme.sectionTitle
        wrapMode: Text.Wrap
    }
    NText {
        width: root.width
        visible: root.dialog.message !== ""
        text: root.dialog.message
        textStyle: Theme.bodySecondary
        wrapMode: Text.Wrap
    }
    NTextField {
        id: field
        objectName: "promptField"
        width: root.width
        text: root.dialog.initial
        placeholderText: root.dialog.hint
        capitalization: root.dialog.capitalization
        focus: true
        Accessible.name: root.dialog.title
        Accessible.description: root.dialog.error
        readOnly: root.dialog.busy
        onAccepted: root.dialog.submit(text)
        onTextChanged: root.dialog.clearError()
        Component.onCompleted: forceActiveFocus()
    }
    // Why the text was refused; the prompt stays open for another try.
    NText {
        objectName: "promptError"
        width: root.width
        visible: root.dialog.error !== ""
        text: root.dialog.error
        textStyle: Theme.caption
        color: Theme.danger
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Item { width: 1; height: 2 }
    // As in a confirmation: Cancel on the left, both in reading order for Tab.
    Grid {
        readonly property bool fits: cancelButton.implicitWidth + spacing + actionButton.implicitWidth <= root.width

        x: root.width - width
        columns: fits ? 2 : 1
        spacing: 8
        horizontalItemAlignment: Grid.AlignRight

        NButton {
            id: cancelButton
            objectName: "cancelButton"
            label: L10n.tr("Отмена", "Cancel")
            kind: "ghost"
            action: () => root.dialog.dismiss()
        }
        NButton {
            id: actionButton
            objectName: "actionButton"
            label: root.dialog.actionLabel
            kind: root.dialog.danger ? "danger" : "primary"
            busy: root.dialog.busy
            action: root.valid ? () => root.dialog.submit(field.text) : null
        }
    }
}
