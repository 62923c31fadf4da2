import QtQuick
import Norvi.Ui
import Norvi.Account

// The profile editor in its dialog: the name, the e-mail and the account's language. Closes with
// true once the service took the change; Cancel closes with false. The logic is
// ProfileEditorModel's.
Column {
    id: root
    objectName: "profileEditor"

    required property QtObject session
    property var dialog
    property ProfileEditorModel model: ProfileEditorModel { session: root.session }

    spacing: 8

    function save() {
        if (root.model.canSave)
            root.model.save()
    }
    NPage { page: root; model: root.model; start: false }

    Connections {
        target: root.model
        function onSaved() {
            if (root.dialog)
                root.dialog.close(true)
        }
    }

    NText {
        width: parent.width
        text: L10n.tr("Профиль", "Profile")
        textStyle: Theme.sectionTitle
        Accessible.role: Accessible.Heading
    }
    Item { width: 1; height: 6 }

    NOverline { label: L10n.tr("Имя", "Name"); Accessible.ignored: true }
    NTextField {
        id: nameField
        objectName: "nameField"
        width: parent.width
        text: root.model.name
        inputMethodHints: Qt.ImhNone
        focus: true
        Accessible.name: L10n.tr("Имя", "Name")
        onTextEdited: root.model.name = text
        onAccepted: root.save()
        Component.onCompleted: forceActiveFocus()
    }
    Item { width: 1; height: 4 }

    NOverline { label: "Email"; Accessible.ignored: true }
    NTextField {
        id: emailField
        objectName: "emailField"
        width: parent.width
        text: root.model.email
        placeholderText: L10n.tr("Необязательно", "Optional")
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        Accessible.name: "Email"
        Accessible.description: L10n.tr("Необязательно", "Optional")
        onTextEdited: root.model.email = text
        onAccepted: root.save()
    }
    Item { width: 1; height: 4 }

    NOverline { label: L10n.tr("Язык", "Language"); Accessible.ignored: true }
    NSegmented {
        objectName: "languageChoice"
        segments: [{ value: "ru", label: "Русский" }, { value: "en", label: "English" }]
        value: root.model.locale
        onChanged: value => root.model.locale = value
    }
    Item { width: 1; height: 10 }

    Row {
        x: parent.width - width
        spacing: 8
        NButton {
            objectName: "cancelButton"
            kind: "ghost"
            label: L10n.tr("Отмена", "Cancel")
            action: () => { if (root.dialog) root.dialog.close(false) }
        }
        NButton {
            objectName: "saveButton"
            kind: "primary"
            label: L10n.tr("Сохранить", "Save")
            busy: root.model.busy
            action: root.model.canSave ? () => root.save() : null
        }
    }
}
