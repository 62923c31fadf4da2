import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.Onboarding

// Recover access without any of the account's devices: the sign-in name, then the recovery key
// (this computer joins at once) or trusted contacts (the contact recovery page takes over). A
// pusher that knows the name hands it in as `handle`.
OnbScaffold {
    id: root
    objectName: "recoveryScreen"

    // The sign-in name the page opens with.
    property string handle: ""
    property RecoveryViewModel model: RecoveryViewModel { session: OnbSession.session }
    property var stack: null
    readonly property var pageStack: stack ? stack : C.StackView.view

    back: true

    Component.onCompleted: {
        handleField.text = root.handle
        root.model.handleText = root.handle
    }

    Connections {
        target: root.model
        function onContactsRequested(handle) {
            if (root.pageStack)
                root.pageStack.push(contactPage, { handle: handle })
        }
        function onKeyTextReplaced(text) { keyField.text = text }
    }

    // The face of a key: monospace 16 with letter spacing 1, smaller where a whole key would not
    // fit the field (a 380 px window), so that no group scrolls out of view.
    readonly property font keyFont: KeyFace.derive(Theme.mono.font, keySize, Font.Normal, 1)
    readonly property string fullKey: "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"
    readonly property int keySize: {
        const input = keyField.input
        // The caret's width beside the last character.
        const room = input.width - input.leftPadding - input.rightPadding - 4
        const spacing = root.fullKey.length // one pixel per character
        const at16 = root.keyMetrics.advanceWidth - spacing
        if (room <= 0 || at16 <= 0)
            return 16
        return Math.max(11, Math.min(16, Math.floor(16 * (room - spacing) / at16)))
    }
    readonly property TextMetrics keyMetrics: TextMetrics {
        font: KeyFace.derive(Theme.mono.font, 16, Font.Normal, 1)
        text: root.fullKey
    }

    Column {
        spacing: 16

        OnbHeader {
            width: parent.width
            title: L10n.tr("Восстановить доступ", "Recover access")
            subtitle: L10n.tr("Если нет ни одного вашего устройства, войти можно по ключу восстановления или с помощью доверенных контактов.",
                              "If none of your devices is at hand, you can sign in with a recovery key or with the help of trusted contacts.")
        }
        Item { width: 1; height: 8 }

        OnbField {
            id: handleField
            objectName: "handleField"
            width: parent.width
            label: L10n.tr("Имя для входа", "Sign-in name")
            hint: "vera"
            inputEnabled: !root.model.busy
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin
                              | Qt.ImhSensitiveData
            enterKeyType: Qt.EnterKeyNext
            error: root.model.handleError
            onTextChanged: root.model.handleText = text
            onSubmitted: {
                if (root.model.mode === RecoveryViewModel.Key)
                    keyField.input.forceActiveFocus()
            }

            OnbFormatter {
                target: handleField.input
                allowed: Onb.handleInputChars
                maxLength: Onb.handleMaxLength
                lowercase: true
            }
        }

        NSegmented {
            objectName: "modeSegments"
            segments: [
                { value: RecoveryViewModel.Key, label: L10n.tr("Ключ", "Key") },
                { value: RecoveryViewModel.Contacts, label: L10n.tr("Контакты", "Contacts") }
            ]
            value: root.model.mode
            onChanged: value => root.model.mode = value
        }

        // The recovery key.
        Column {
            objectName: "keyMode"
            width: parent.width
            spacing: 16
            visible: root.model.mode === RecoveryViewModel.Key

            OnbField {
                id: keyField
                objectName: "keyField"
                width: parent.width
                label: L10n.tr("Ключ восстановления", "Recovery key")
                hint: "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"
                help: L10n.tr("24 знака группами по 4. Можно вставить из буфера.",
                              "24 characters in groups of 4. You can paste it from the clipboard.")
                capitalization: "characters"
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhPreferUppercase
                font: root.keyFont
                inputEnabled: !root.model.busy
                enterKeyType: Qt.EnterKeyDone
                onTextChanged: root.model.keyText = text
                onSubmitted: root.model.useKey()
                suffix: NIconButton {
                    objectName: "pasteButton"
                    icon: "content_paste_rounded"
                    size: 34
                    tooltip: L10n.tr("Вставить", "Paste")
                    action: root.model.busy ? null : () => root.model.paste()
                }

                KeyFormatter { target: keyField.input }
            }

            NNotice {
                objectName: "errorNotice"
                width: parent.width
                visible: root.model.error !== ""
                tone: "danger"
                message: root.model.error
            }

            OnbButton {
                objectName: "useKeyButton"
                width: parent.width
                kind: "primary"
                label: L10n.tr("Войти по ключу", "Sign in with the key")
                busy: root.model.busy
                action: root.model.keyComplete || root.model.busy ? () => root.model.useKey() : null
            }
        }

        // Trusted contacts.
        Column {
            objectName: "contactsMode"
            width: parent.width
            spacing: 16
            visible: root.model.mode === RecoveryViewModel.Contacts

            NNotice {
                objectName: "howNotice"
                width: parent.width
                icon: "people_rounded"
                title: L10n.tr("Как это работает", "How it works")
                message: L10n.tr("Вы получите код сверки и продиктуете его по телефону доверенным контактам. Когда двое из них подтвердят, начнётся ожидание 24 часа: в это время владелец может отменить восстановление на любом своём устройстве.",
                                 "You will get a check code and read it out by phone to your trusted contacts. Once two of them confirm, a 24-hour wait begins: during it the owner can cancel the recovery on any of their devices.")
            }

            // The service refuses a new recovery while one runs: the one already started here
            // comes first.
            NNotice {
                objectName: "runningNotice"
                width: parent.width
                visible: root.model.recoveryInProgress
                icon: "restore_rounded"
                title: L10n.tr("Восстановление уже идёт", "A recovery is already running")
                message: L10n.tr("С этого компьютера уже начато восстановление через контакты. Продолжите его: новое не начнётся, пока идёт это.",
                                 "A recovery through contacts was already started on this computer. Continue it: a new one cannot start while it runs.")
            }
            OnbButton {
                objectName: "continueRecoveryButton"
                width: parent.width
                visible: root.model.recoveryInProgress
                kind: "primary"
                label: L10n.tr("Продолжить восстановление", "Continue the recovery")
                action: () => root.model.continueContacts()
            }

            OnbButton {
                objectName: "checkCodeButton"
                width: parent.width
                kind: root.model.recoveryInProgress ? "glass" : "primary"
                label: L10n.tr("Получить код сверки", "Get a check code")
                action: () => root.model.startContacts()
            }
        }
    }

    Component {
        id: contactPage
        ContactRecoveryScreen {}
    }
}
