import QtQuick
import Norvi.Ui
import Norvi.Onboarding

// Adds this computer to an account with the one-time code that the web account shows under
// "Add device", typed or pasted. Once the code is claimed the session turns signed in and the
// onboarding pages close.
OnbScaffold {
    id: root
    objectName: "pairingScreen"

    property PairingViewModel model: PairingViewModel { session: OnbSession.session }

    back: true

    Column {
        spacing: 16

        OnbHeader {
            width: parent.width
            title: L10n.tr("Код из веб-кабинета", "Code from the web account")
            subtitle: L10n.tr("Войдите в кабинет Norvi ID в браузере, откройте «Добавить устройство» и введите показанный код.",
                              "Sign in to the Norvi ID web account in a browser, open “Add device” and enter the code shown there.")
        }
        Item { width: 1; height: 8 }

        OnbField {
            id: codeField
            objectName: "codeField"
            width: parent.width
            label: L10n.tr("Код устройства", "Device code")
            hint: "XXXX-XXXX"
            autofocus: true
            capitalization: "characters"
            inputEnabled: !root.model.busy
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhPreferUppercase | Qt.ImhSensitiveData
            enterKeyType: Qt.EnterKeyDone
            horizontalAlignment: TextInput.AlignHCenter
            font.family: Theme.fontFamily
            font.pixelSize: 26
            font.weight: Font.DemiBold
            font.letterSpacing: 3
            onTextChanged: root.model.codeText = text
            onSubmitted: root.model.submit()
            suffix: NIconButton {
                objectName: "pasteButton"
                icon: "content_paste_rounded"
                size: 34
                tooltip: L10n.tr("Вставить", "Paste")
                action: root.model.busy ? null : () => root.model.paste()
            }

            PairingFormatter {
                target: codeField.input
            }
            // The code stands in the middle of the field, not of what the paste button leaves.
            Binding {
                target: codeField.input
                property: "leftPadding"
                value: codeField.input.rightPadding
            }
        }
        // A paste puts the code into the field from the model's side.
        Connections {
            target: root.model
            function onChanged() {
                if (codeField.text !== root.model.codeText)
                    codeField.text = root.model.codeText
            }
        }

        NNotice {
            objectName: "errorNotice"
            width: parent.width
            visible: root.model.error !== ""
            tone: "danger"
            message: root.model.error
        }
        Item { width: 1; height: 4 }
        OnbButton {
            objectName: "signInButton"
            width: parent.width
            kind: "primary"
            label: L10n.tr("Войти", "Sign in")
            busy: root.model.busy
            action: root.model.complete || root.model.busy ? () => root.model.submit() : null
        }
    }
}
