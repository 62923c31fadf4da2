import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.Onboarding

// The ways to add this computer to an account it already has: approval from another device, a
// pairing code from the web account, or recovery. Each card opens its page.
OnbScaffold {
    id: root

    property var stack: null
    readonly property var pageStack: stack ? stack : C.StackView.view

    back: true

    function open(component, properties) {
        if (pageStack)
            pageStack.push(component, properties || {})
    }

    // A page not in this version yet says what it will do.
    function openComing(title, subtitle) {
        open(comingPage, { title: title, subtitle: subtitle })
    }

    Column {
        spacing: 12

        OnbHeader {
            width: parent.width
            title: L10n.tr("Как вы хотите войти?", "How do you want to sign in?")
            subtitle: L10n.tr("Выберите удобный способ добавить это устройство в ваш аккаунт.",
                              "Pick the way that suits you to add this device to your account.")
        }
        Item { width: 1; height: 12 }
        OnbChoice {
            objectName: "approvalChoice"
            width: parent.width
            icon: "smartphone_rounded"
            title: L10n.tr("Подтвердить на другом устройстве", "Confirm on another device")
            subtitle: L10n.tr("Нажмите число на телефоне или компьютере, где вы уже вошли.",
                              "Tap the number on a phone or computer where you are already signed in.")
            action: () => root.open(signinPage, { stack: root.pageStack })
        }
        OnbChoice {
            objectName: "pairingChoice"
            width: parent.width
            icon: "qr_code_rounded"
            title: L10n.tr("Код из веб-кабинета", "Code from the web account")
            subtitle: L10n.tr("В кабинете откройте «Добавить устройство» и введите код.",
                              "In the web account open “Add device” and enter the code.")
            action: () => root.open(pairingPage)
        }
        OnbChoice {
            objectName: "recoveryChoice"
            width: parent.width
            icon: "key_rounded"
            title: L10n.tr("Восстановить доступ", "Recover access")
            subtitle: L10n.tr("Ключ восстановления или помощь доверенных контактов.",
                              "A recovery key or help from trusted contacts.")
            action: () => OnbRoutes.openRecovery(root.pageStack, "")
        }
    }

    Component {
        id: comingPage
        ComingScreen {}
    }
    Component {
        id: signinPage
        SigninApprovalScreen {}
    }
    Component {
        id: pairingPage
        PairingScreen {}
    }
}
