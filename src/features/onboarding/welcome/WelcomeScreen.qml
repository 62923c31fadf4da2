import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.Onboarding

// The first page of a computer that belongs to no account: the mark, the tagline, a notice when
// another device removed this one or a contact recovery waits, and the two ways on. The owner
// hands in the StackView that the next pages are pushed on.
OnbScaffold {
    id: root

    property var stack: null
    // The program's settings, for the language switch; the window hands them in.
    property QtObject settings: null
    property WelcomeViewModel model: WelcomeViewModel { settings: root.settings }
    // From the session; a test may set them.
    property bool removedRemotely: OnbSession.removedRemotely
    property bool contactRecoveryPending: root.recheck >= 0 && OnbSession.contactRecoveryPending
    // The session does not announce a recovery that a page pushed from here has stored (that page
    // follows it itself), so the flag is read again whenever pages come off the stack.
    property int recheck: 0
    Connections {
        target: root.pageStack
        ignoreUnknownSignals: true
        function onDepthChanged() { root.recheck++ }
    }

    readonly property var pageStack: stack ? stack : C.StackView.view

    // Pushes a page component with its initial properties; returns the page, or null without a stack.
    function open(component, properties) {
        if (!pageStack)
            return null
        return pageStack.push(component, properties || {})
    }

    Column {
        spacing: 16

        NSegmented {
            objectName: "welcomeLanguage"
            visible: root.settings !== null
            anchors.right: parent.right
            segments: [{ value: "ru", label: "Русский" }, { value: "en", label: "English" }]
            value: root.model.locale
            Accessible.name: L10n.tr("Язык", "Language")
            onChanged: value => root.model.setLocale(value)
        }
        NorviMark {
            objectName: "mark"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 120
            vessel: "id"
        }
        NorviWordmark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 22
            suffix: "ID"
        }
        NText {
            objectName: "tagline"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.lead
            color: Theme.muted
            text: L10n.tr("Один аккаунт для всех продуктов Norvi. Без пароля: вход подтверждается на вашем устройстве.",
                          "One account for every Norvi product. No password: you confirm each sign-in on your own device.")
        }
        NNotice {
            objectName: "removedNotice"
            visible: root.removedRemotely
            width: parent.width
            icon: "phonelink_erase_rounded"
            title: L10n.tr("Это устройство удалено из аккаунта", "This device was removed from the account")
            message: L10n.tr("Это сделали с другого вашего устройства или из веб-кабинета. Войдите снова, если хотите вернуть его в аккаунт.",
                             "This was done from another of your devices or from the web account. Sign in again if you want to add it back.")
        }
        NNotice {
            objectName: "recoveryNotice"
            visible: root.contactRecoveryPending
            width: parent.width
            icon: "restore_rounded"
            title: L10n.tr("Идёт восстановление доступа", "Account recovery in progress")
            message: L10n.tr("Вы начали восстановление через доверенных контактов. Откройте его, чтобы увидеть код сверки и сколько осталось ждать.",
                             "You started recovery through trusted contacts. Open it to see the verification code and how long is left.")
            action: NButton {
                objectName: "continueRecoveryButton"
                kind: "ghost"
                compact: true
                label: L10n.tr("Продолжить", "Continue")
                action: () => root.open(contactRecoveryPage)
            }
        }
        Item { width: 1; height: 8 }
        OnbButton {
            objectName: "createButton"
            width: parent.width
            kind: "primary"
            label: L10n.tr("Создать Norvi ID", "Create Norvi ID")
            action: () => root.open(createPage)
        }
        OnbButton {
            objectName: "haveAccountButton"
            width: parent.width
            kind: "glass"
            label: L10n.tr("У меня есть Norvi ID", "I already have a Norvi ID")
            action: () => root.open(haveAccountPage, { stack: root.pageStack })
        }
    }

    Component {
        id: createPage
        CreateAccountScreen {}
    }
    Component {
        id: haveAccountPage
        HaveAccountScreen {}
    }
    Component {
        id: contactRecoveryPage
        ContactRecoveryScreen {}
    }
}
