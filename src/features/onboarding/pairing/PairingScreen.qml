import QtQuick
import Norvi.Ui
import Norvi.Onboarding

// Adds this computer to an account with the one-time code that the web account shows under
// "Add device", typed or pasted. Once the code is claimed the session turns signed in and the
// onboarding pages close. A code that came with a link is marked, and the account it joins is
// shown and confirmed before it is claimed.
OnbScaffold {
    id: root
    objectName: "pairingScreen"

    property PairingViewModel model: PairingViewModel { session: OnbSession.session }

    back: true
    property bool wasConfirming: false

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
            inputEnabled: !root.model.busy && root.model.phase !== PairingViewModel.Confirming
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhPreferUppercase | Qt.ImhSensitiveData
            enterKeyType: Qt.EnterKeyDone
            horizontalAlignment: TextInput.AlignHCenter
            font.family: Theme.mono.font.family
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
                action: root.model.busy || root.model.phase === PairingViewModel.Confirming
                        ? null : () => root.model.paste()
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
        // A paste puts the code into the field from the model's side. The focus follows the
        // step: to the confirmation while an account is shown, back to the field after it.
        Connections {
            target: root.model
            function onChanged() {
                if (codeField.text !== root.model.codeText)
                    codeField.text = root.model.codeText
                const confirming = root.model.phase === PairingViewModel.Confirming
                if (confirming && !confirmButton.activeFocus)
                    confirmButton.forceActiveFocus()
                else if (!confirming && root.wasConfirming)
                    codeField.input.forceActiveFocus()
                root.wasConfirming = confirming
            }
        }

        NNotice {
            objectName: "linkNotice"
            width: parent.width
            visible: root.model.linkNotice !== ""
            tone: "warning"
            icon: "link_rounded"
            message: root.model.linkNotice
        }
        // The account the code joins, as the service names it; read out when it appears.
        NNotice {
            objectName: "accountNotice"
            width: parent.width
            visible: root.model.phase === PairingViewModel.Confirming
            tone: "neutral"
            icon: "person_rounded"
            title: L10n.tr("Код добавит этот компьютер в аккаунт", "This code adds this computer to the account")
            message: root.model.accountName + " · @" + root.model.accountHandle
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
            visible: root.model.phase !== PairingViewModel.Confirming
            kind: "primary"
            label: root.model.fromLink ? L10n.tr("Проверить аккаунт", "Check the account")
                                       : L10n.tr("Войти", "Sign in")
            busy: root.model.busy
            action: root.model.complete || root.model.busy ? () => root.model.submit() : null
        }
        OnbButton {
            id: confirmButton
            objectName: "confirmButton"
            width: parent.width
            visible: root.model.phase === PairingViewModel.Confirming
            kind: "primary"
            label: L10n.tr("Да, это мой аккаунт — войти", "Yes, it is my account — sign in")
            action: () => root.model.confirm()
        }
        OnbButton {
            objectName: "rejectButton"
            width: parent.width
            visible: root.model.phase === PairingViewModel.Confirming
            kind: "glass"
            label: L10n.tr("Это не мой аккаунт", "This is not my account")
            action: () => root.model.reject()
        }
    }
}
