import QtQuick
import QtQuick.Layouts
import Norvi.Ui
import Norvi.Hub

// The loaded part of the overview.
Column {
    id: root

    required property HubViewModel model

    NText {
        objectName: "greeting"
        width: parent.width
        text: root.model.greetingLine
        wrapMode: Text.Wrap
        font.pixelSize: 30
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }
    Item { width: 1; height: 4 }
    NText {
        objectName: "summary"
        width: parent.width
        text: root.model.summary
        wrapMode: Text.Wrap
        textStyle: Theme.bodySecondary
    }
    Item { width: 1; height: 24 }

    NNotice {
        objectName: "recoveryWarning"
        visible: root.model.recoveryRunning
        width: parent.width
        tone: "danger"
        title: L10n.tr("Кто-то восстанавливает доступ к вашему аккаунту",
                       "Someone is recovering access to your account")
        message: L10n.tr("Если это не вы, отмените восстановление.", "If this is not you, cancel the recovery.")
        action: NButton {
            objectName: "cancelRecovery"
            kind: "danger"
            compact: true
            busy: root.model.cancelling
            label: L10n.tr("Отменить", "Cancel")
            action: () => root.model.cancelRecovery()
        }
    }
    Item { width: 1; height: 16; visible: root.model.recoveryRunning }

    Repeater {
        model: root.model.assists
        delegate: Column {
            id: banner
            required property string key
            required property string title
            width: root.width
            NNotice {
                objectName: "assistBanner_" + parent.key
                width: parent.width
                tone: "wine"
                icon: "group_rounded"
                title: parent.title
                message: L10n.tr("Нужна ваша проверка, это займёт минуту.", "Your check is needed. It takes a minute.")
                action: NButton {
                    objectName: "openAssist"
                    kind: "glass"
                    compact: true
                    label: L10n.tr("Открыть", "Open")
                    action: () => root.model.openAssist(banner.key)
                }
            }
            Item { width: 1; height: 16 }
        }
    }

    ProtectionCard {
        objectName: "protectionCard"
        width: parent.width
        score: root.model.score
        line: root.model.protectionLine
        onOpened: root.model.openTab("protection")
    }
    Item { width: 1; height: 16 }

    GridLayout {
        objectName: "products"
        width: parent.width
        columns: 2
        columnSpacing: 14
        rowSpacing: 14

        Repeater {
            model: root.model.products
            delegate: ProductCard {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                onOpened: product => root.model.openProduct(product)
            }
        }
    }
}
