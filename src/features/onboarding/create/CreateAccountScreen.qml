import QtQuick
import Norvi.Ui
import Norvi.Onboarding

// A new account with this computer as its first device: the sign-in name (checked while it is
// typed), a display name and an optional e-mail address. Once the account exists the session
// turns signed in and the onboarding pages close.
OnbScaffold {
    id: root
    objectName: "createAccountScreen"

    property CreateAccountViewModel model: CreateAccountViewModel { session: OnbSession.session }

    back: true

    Column {
        spacing: 16

        OnbHeader {
            width: parent.width
            title: L10n.tr("Создать Norvi ID", "Create Norvi ID")
            subtitle: L10n.tr("Пароль не нужен. Устройство станет вашим ключом, а ключ восстановления вы получите на следующем шаге.",
                              "No password needed. This device becomes your key, and you will get a recovery key on the next step.")
        }
        Item { width: 1; height: 8 }

        OnbField {
            id: handleField
            objectName: "handleField"
            width: parent.width
            label: L10n.tr("Имя для входа", "Sign-in name")
            hint: "vera"
            autofocus: true
            inputEnabled: !root.model.busy
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin
                              | Qt.ImhSensitiveData
            enterKeyType: Qt.EnterKeyNext
            help: root.model.handleHelp
            helpColor: root.model.handleAvailable ? root.availableGreen : Theme.muted
            error: root.model.handleError
            suffix: Item {
                objectName: "handleMarker"
                implicitWidth: 24
                implicitHeight: 24
                visible: root.model.handleState === CreateAccountViewModel.Checking
                         || root.model.handleState === CreateAccountViewModel.Free

                NSpinner {
                    objectName: "checkingSpinner"
                    anchors.centerIn: parent
                    size: 16
                    visible: root.model.handleState === CreateAccountViewModel.Checking
                }
                NIcon {
                    objectName: "availableMark"
                    anchors.centerIn: parent
                    name: "check_circle_rounded"
                    size: 20
                    color: root.availableGreen
                    visible: root.model.handleState === CreateAccountViewModel.Free
                }
            }
            onTextChanged: root.model.handleText = text
            onSubmitted: nameField.input.forceActiveFocus()

            OnbFormatter {
                target: handleField.input
                allowed: Onb.handleInputChars
                maxLength: Onb.handleMaxLength
                lowercase: true
            }
        }

        OnbField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            label: L10n.tr("Как вас называть", "Display name")
            hint: L10n.tr("Вера", "Vera")
            maximumLength: 60
            capitalization: "words"
            inputEnabled: !root.model.busy
            enterKeyType: Qt.EnterKeyNext
            onTextChanged: root.model.displayName = text
            onSubmitted: emailField.input.forceActiveFocus()
        }

        OnbField {
            id: emailField
            objectName: "emailField"
            width: parent.width
            label: L10n.tr("Электронная почта (необязательно)", "Email (optional)")
            hint: "vera@example.com"
            inputEnabled: !root.model.busy
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            enterKeyType: Qt.EnterKeyDone
            help: L10n.tr("Только для связи. Для входа почта не используется.",
                          "For contact only. Email is not used to sign in.")
            error: root.model.emailError
            onTextChanged: root.model.email = text
            onSubmitted: root.model.submit()
        }

        NNotice {
            objectName: "errorNotice"
            width: parent.width
            visible: root.model.error !== ""
            tone: "danger"
            message: root.model.error
        }

        // The account exists but this computer holds no key to it: the recovery key is the only
        // way back in, so it stays here, selectable, until the page is left.
        TextEdit {
            objectName: "unsavedRecoveryKey"
            width: parent.width
            visible: root.model.unsavedRecoveryKey !== ""
            text: root.model.unsavedRecoveryKey
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            activeFocusOnTab: true
            wrapMode: TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            font.family: Theme.mono.font.family
            font.pixelSize: 18
            color: Theme.text
            selectionColor: Theme.selection
            Accessible.role: Accessible.StaticText
            Accessible.name: L10n.tr("Ключ восстановления", "Recovery key")
            Accessible.description: text
        }

        Item { width: 1; height: 4 }
        OnbButton {
            objectName: "createButton"
            width: parent.width
            kind: "primary"
            label: L10n.tr("Создать аккаунт", "Create account")
            busy: root.model.busy
            action: root.model.canSubmit || root.model.busy ? () => root.model.submit() : null
        }
    }

    readonly property color availableGreen: "#4ADE80"
}
