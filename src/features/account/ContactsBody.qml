import QtQuick
import Norvi.Ui
import Norvi.Account

// The loaded part of the trusted contacts page.
Column {
    id: root

    required property ContactsViewModel model

    NNotice {
        objectName: "thresholdNotice"
        width: parent.width
        tone: "neutral"
        message: root.model.notice
    }

    SectionLabel { objectName: "mineLabel"; text: root.model.mineLabel }
    GlassPanel {
        objectName: "noContacts"
        visible: root.model.mine.count === 0
        width: parent.width
        padding: 16
        implicitHeight: visible ? noContactsText.implicitHeight + 32 : 0
        NText {
            id: noContactsText
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            text: L10n.tr("Контактов пока нет. Пригласите людей, которым доверяете.",
                          "No contacts yet. Invite people you trust.")
        }
    }
    RowGroup {
        objectName: "mineGroup"
        visible: root.model.mine.count > 0
        width: parent.width
        Repeater {
            model: root.model.mine
            delegate: ListRow {
                id: contactRow
                required property string key
                required property bool active
                required property string label
                required property string handleLine
                required property string avatarName
                required property string seed
                objectName: "contact_" + key
                // One tile that shows the avatar once the invitation is accepted: an item made per
                // state would stay behind the next one.
                leading: Item {
                    implicitWidth: 40
                    implicitHeight: 40
                    NAvatar {
                        objectName: "avatar"
                        visible: contactRow.active
                        size: 40
                        name: contactRow.avatarName
                        seed: contactRow.seed
                    }
                    NIconTile {
                        objectName: "pendingTile"
                        visible: !contactRow.active
                        icon: "hourglass_empty_rounded"
                        size: 40
                    }
                }
                title: label
                subtitle: Sub { text: contactRow.handleLine }
                trailing: Row {
                    spacing: 8
                    NBadge {
                        visible: contactRow.active
                        anchors.verticalCenter: parent.verticalCenter
                        label: L10n.tr("Активен", "Active")
                        tone: "ok"
                    }
                    NIconButton {
                        objectName: "remove"
                        size: 34
                        icon: "delete_outline_rounded"
                        color: "#FFFF4D6D"
                        tooltip: L10n.tr("Удалить", "Remove")
                        action: () => root.model.remove(contactRow.key)
                    }
                }
            }
        }
    }

    Item { width: 1; height: 14 }
    NButton {
        objectName: "inviteButton"
        kind: "primary"
        icon: "person_add_alt_outlined"
        label: L10n.tr("Пригласить", "Invite")
        busy: root.model.inviting
        tooltip: root.model.limitText
        action: root.model.atLimit ? null : () => root.model.inviteContact()
    }

    SectionLabel { text: L10n.tr("Я помогаю", "I help") }
    GlassPanel {
        objectName: "noHelping"
        visible: root.model.helping.count === 0
        width: parent.width
        padding: 16
        implicitHeight: visible ? noHelpingText.implicitHeight + 32 : 0
        NText {
            id: noHelpingText
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            text: L10n.tr("Вы пока никому не помогаете. Если вас пригласили, введите код приглашения.",
                          "You are not helping anyone yet. If you were invited, enter the invitation code.")
        }
    }
    RowGroup {
        objectName: "helpingGroup"
        visible: root.model.helping.count > 0
        width: parent.width
        Repeater {
            model: root.model.helping
            delegate: ListRow {
                id: helpingRow
                required property string key
                required property string name
                required property string seed
                required property string sinceLine
                objectName: "helping_" + key
                leading: NAvatar { size: 40; name: helpingRow.name; seed: helpingRow.seed }
                title: name
                subtitle: Sub { text: helpingRow.sinceLine }
                trailing: NIconButton {
                    objectName: "stopHelping"
                    size: 34
                    icon: "close_rounded"
                    tooltip: L10n.tr("Перестать помогать", "Stop helping")
                    action: () => root.model.remove(helpingRow.key)
                }
            }
        }
    }

    Item { width: 1; height: 14 }
    NButton {
        objectName: "acceptButton"
        kind: "glass"
        icon: "vpn_key_outlined"
        label: L10n.tr("Принять приглашение", "Accept an invitation")
        action: () => root.model.accept()
    }
}
