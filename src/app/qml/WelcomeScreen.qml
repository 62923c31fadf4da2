import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.App

// The first page of a computer that belongs to no account: the mark, the tagline, a notice when
// another device removed this one or a contact recovery waits, and the two ways on. The pages
// behind the buttons come from the onboarding module; until one is there a button says so.
ObsidianBackground {
    id: root

    readonly property var session: IdApp.session
    readonly property bool removedRemotely: session ? session.removedRemotely : false
    readonly property bool recoveryPending: session ? session.contactRecoveryPending : false

    function push(name) {
        const url = "qrc:/qt/qml/Norvi/Onboarding/" + name + ".qml"
        const view = C.StackView.view
        if (view && IdApp.hasView(url))
            view.push(url)
        else
            Dialogs.showNToast(root, L10n.tr("Этот раздел появится в следующей версии.",
                                             "This part comes in the next version."))
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 40)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(parent.width - 48, 440)
            x: (parent.width - width) / 2
            y: Math.max(16, (parent.height - implicitHeight) / 2)
            spacing: 16

            NorviMark {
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
                visible: root.recoveryPending
                width: parent.width
                icon: "restore_rounded"
                title: L10n.tr("Идёт восстановление доступа", "Account recovery in progress")
                message: L10n.tr("Вы начали восстановление через доверенных контактов. Откройте его, чтобы увидеть код сверки и сколько осталось ждать.",
                                 "You started recovery through trusted contacts. Open it to see the verification code and how long is left.")
                action: NButton {
                    kind: "ghost"
                    compact: true
                    label: L10n.tr("Продолжить", "Continue")
                    action: () => root.push("ContactRecoveryScreen")
                }
            }
            Item { width: 1; height: 8 }
            NButton {
                objectName: "createButton"
                width: parent.width
                kind: "primary"
                label: L10n.tr("Создать Norvi ID", "Create Norvi ID")
                action: () => root.push("CreateAccountScreen")
            }
            NButton {
                objectName: "haveAccountButton"
                width: parent.width
                kind: "glass"
                label: L10n.tr("У меня есть Norvi ID", "I already have a Norvi ID")
                action: () => root.push("HaveAccountScreen")
            }
        }
    }
}
