import QtQuick
import Norvi.Ui
import Norvi.Aliases

// The loaded part of the aliases tab.
Column {
    id: root

    required property AliasesViewModel model
    readonly property bool empty: model.count === 0

    spacing: 16

    NNotice {
        objectName: "forwardingNotice"
        visible: !root.model.forwarding
        width: parent.width
        tone: "neutral"
        message: L10n.tr("Пересылка писем на псевдонимы включится, когда будет подключён почтовый домен Norvi. Адреса уже можно создавать и раздавать.",
                         "Forwarding of mail sent to aliases will start once the Norvi mail domain is connected. You can already create addresses and hand them out.")
    }

    AliasCreateButton {
        visible: !root.empty
        model: root.model
    }

    Repeater {
        model: root.model.items
        delegate: AliasCard {
            width: root.width
            onToggled: root.model.toggle(key)
            onCopied: root.model.copy(key)
            onRenamed: root.model.rename(key)
            onDeleted: root.model.remove(key)
        }
    }

    NEmptyState {
        objectName: "aliasesEmpty"
        visible: root.empty
        width: parent.width
        height: visible ? implicitHeight + 48 : 0
        icon: "alternate_email_rounded"
        title: L10n.tr("Псевдонимов пока нет", "No aliases yet")
        message: L10n.tr("Создайте адрес и укажите его при регистрации в сервисе: ваш настоящий адрес останется скрытым.",
                         "Create an address and use it when signing up for a service: your real address stays hidden.")
        action: AliasCreateButton { model: root.model }
    }
}
