import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import Norvi.Ui
import Norvi.Onboarding

// A freshly issued recovery key, shown once. The user copies it or saves it as a PDF sheet and goes
// on only after typing its last four characters. There is no back control.
OnbScaffold {
    id: root

    // The screen's logic. The owner hands in one with its on-done action and services; a screen
    // without one makes its own over the system's services.
    property RecoveryKeyViewModel model: RecoveryKeyViewModel {}

    // The groups in as few lines as fit the panel, shared out evenly (six groups: three and three
    // rather than five and one), each line centred.
    readonly property int groupsPerLine: {
        const fit = Math.max(1, Math.floor((keyLines.width + 24) / (groupMetrics.advanceWidth + 24)))
        const lines = Math.max(1, Math.ceil(model.groups.length / fit))
        return Math.max(1, Math.ceil(model.groups.length / lines))
    }
    readonly property var groupLines: {
        const lines = []
        const groups = model.groups
        for (let i = 0; i < groups.length; i += groupsPerLine)
            lines.push(groups.slice(i, i + groupsPerLine))
        return lines
    }

    Component.onCompleted: {
        if (!model.dialogHost)
            model.dialogHost = Ui.hostOf(root)
    }

    // Where the PDF goes: the platform's save dialog, opened where the model says.
    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: L10n.tr("Сохранить ключ восстановления", "Save the recovery key")
        // The window the screen is in once it is shown (a screen made before it is put in a window
        // gives the dialog none of its own).
        parentWindow: root.Window.window
        fileMode: FileDialog.SaveFile
        acceptLabel: L10n.tr("Сохранить", "Save")
        rejectLabel: L10n.tr("Отмена", "Cancel")
        defaultSuffix: "pdf"
        nameFilters: [L10n.tr("Документы PDF (*.pdf)", "PDF documents (*.pdf)")]
        onAccepted: root.model.choosePath(selectedFile)
        onRejected: root.model.cancelPathChoice()
    }
    Connections {
        target: root.model
        function onSavePathWanted(folder, fileName) {
            if (folder.toString() !== "")
                saveDialog.currentFolder = folder
            saveDialog.selectedFile = folder.toString() !== "" ? folder + "/" + fileName : fileName
            saveDialog.open()
        }
    }
    Component.onDestruction: root.model.cancelPathChoice()

    TextMetrics {
        id: groupMetrics
        font: root.groupFont
        text: "WWWW"
    }
    // The face of the key: monospace, 20 semibold, letter spacing 2; the check field's spaced wider.
    readonly property font groupFont: KeyFace.derive(Theme.mono.font, 20, Font.DemiBold, 2)
    readonly property font checkFont: KeyFace.derive(Theme.mono.font, 20, Font.DemiBold, 4)

    OnbHeader {
        overline: L10n.tr("Один раз", "Shown once")
        title: L10n.tr("Ключ восстановления", "Recovery key")
        subtitle: L10n.tr("Если вы потеряете все устройства, этот ключ вернёт доступ к аккаунту без них. "
                          + "Сохраните его там, где его не найдут посторонние.",
                          "If you lose all your devices, this key brings your account back without them. "
                          + "Keep it where no one else can find it.")
    }

    Item { width: 1; height: 24 }

    GlassPanel {
        id: keyPanel
        objectName: "keyPanel"
        radius: 24
        padding: 24
        implicitHeight: keyColumn.implicitHeight + 2 * padding
        Accessible.role: Accessible.StaticText
        Accessible.name: L10n.tr("Ключ восстановления: ", "Recovery key: ") + root.model.groups.join(", ")

        Column {
            id: keyColumn
            width: keyPanel.width - 2 * keyPanel.padding
            spacing: 16

            Column {
                id: keyLines
                width: parent.width
                spacing: 12

                Repeater {
                    model: root.groupLines

                    delegate: Row {
                        required property var modelData
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 24

                        Repeater {
                            model: parent.modelData

                            delegate: Text {
                                required property string modelData
                                objectName: "keyGroup"
                                text: modelData
                                font: root.groupFont
                                color: Theme.text
                                textFormat: Text.PlainText
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
            NText {
                objectName: "signinName"
                width: parent.width
                visible: root.model.handle !== ""
                horizontalAlignment: Text.AlignHCenter
                text: L10n.tr("Имя для входа: ", "Sign-in name: ") + root.model.handle
                textStyle: Theme.bodySecondary
                wrapMode: Text.Wrap
            }
        }
    }

    Item { width: 1; height: 16 }

    OnbButton {
        objectName: "copyButton"
        label: L10n.tr("Копировать", "Copy")
        kind: "glass"
        icon: "content_copy_rounded"
        action: () => root.model.copy()
    }

    Item { width: 1; height: 10 }

    OnbButton {
        objectName: "pdfButton"
        label: L10n.tr("Сохранить PDF", "Save PDF")
        kind: "glass"
        icon: "picture_as_pdf_rounded"
        busy: root.model.saving
        action: () => root.model.savePdf()
    }

    Item { width: 1; height: 16; visible: root.model.info !== "" || root.model.error !== "" }

    NNotice {
        id: info
        objectName: "info"
        visible: root.model.info !== "" && root.model.error === ""
        tone: "neutral"
        icon: "info_outline_rounded"
        message: root.model.info
    }
    // A failed save is said here, beside the button, never in a toast over the page's buttons.
    NNotice {
        objectName: "saveError"
        visible: root.model.error !== ""
        tone: "danger"
        message: root.model.error
    }

    Item { width: 1; height: 16 }

    NText {
        text: L10n.tr("Не делайте снимок экрана и не отправляйте ключ в мессенджер.",
                      "Do not take a screenshot or send the key in a messenger.")
        textStyle: Theme.caption
        wrapMode: Text.Wrap
    }

    Item { width: 1; height: 24 }

    OnbField {
        id: check
        objectName: "checkField"
        label: L10n.tr("Проверка: введите последние 4 символа ключа", "Check: enter the last 4 characters of the key")
        hint: "····"
        maximumLength: 5
        capitalization: "characters"
        // A visible-password keyboard: no suggestions and nothing learnt from what is typed.
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhPreferUppercase
        horizontalAlignment: TextInput.AlignHCenter
        font: root.checkFont
        autofocus: false
        enterKeyType: Qt.EnterKeyDone
        onEdited: text => root.model.checkText = text
        onSubmitted: root.model.done()
    }

    Item { width: 1; height: 24 }

    OnbButton {
        objectName: "doneButton"
        label: L10n.tr("Я записал(а) ключ", "I have saved the key")
        kind: "primary"
        busy: root.model.busy
        action: root.model.confirmed ? () => root.model.done() : null
    }
}
