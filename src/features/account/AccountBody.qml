import QtQuick
import Norvi.Ui
import Norvi.Account

// The loaded part of the account tab, top to bottom.
Column {
    id: root

    required property AccountViewModel model
    required property ComputerSettingsViewModel computer

    signal editWanted()

    spacing: 0

    ProfileCard {
        width: parent.width
        model: root.model
        onEditWanted: root.editWanted()
    }

    SectionLabel { text: L10n.tr("Аккаунт", "Account") }
    RowGroup {
        width: parent.width
        ListRow {
            objectName: "securityRow"
            leading: NIconTile { icon: "shield_outlined"; size: 40 }
            title: L10n.tr("Безопасность", "Security")
            subtitle: Sub { text: L10n.tr("Способы входа, восстановление, устройства", "Sign-in methods, recovery, devices") }
            trailing: NIcon { name: "chevron_right_rounded"; color: Theme.muted; Accessible.ignored: true }
            action: () => root.model.openSecurity()
        }
        ListRow {
            objectName: "contactsRow"
            leading: NIconTile { icon: "group_outlined"; size: 40 }
            title: L10n.tr("Доверенные контакты", "Trusted contacts")
            subtitle: Sub { text: L10n.tr("Люди, которые помогут вернуть вход", "People who can help you regain access") }
            trailing: NIcon { name: "chevron_right_rounded"; color: Theme.muted; Accessible.ignored: true }
            action: () => root.model.openContacts()
        }
    }

    SectionLabel { text: L10n.tr("Подключённые приложения", "Connected apps") }
    GlassPanel {
        objectName: "noApps"
        visible: root.model.apps.count === 0
        width: parent.width
        padding: 16
        implicitHeight: visible ? noAppsText.implicitHeight + 32 : 0
        NText {
            id: noAppsText
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            text: L10n.tr("Пока ни одно приложение не подключено.", "No apps are connected yet.")
        }
    }
    RowGroup {
        objectName: "appsGroup"
        visible: root.model.apps.count > 0
        width: parent.width
        Repeater {
            model: root.model.apps
            delegate: ListRow {
                id: appRow
                required property string key
                required property string name
                required property string product
                required property string usedLine
                objectName: "app_" + key
                leading: product !== "" ? productIcon.createObject(appRow, { product: product })
                                        : genericIcon.createObject(appRow)
                title: name
                subtitle: Sub { text: appRow.usedLine }
                trailing: NButton {
                    objectName: "disconnect"
                    kind: "ghost"
                    compact: true
                    label: L10n.tr("Отключить", "Disconnect")
                    action: () => root.model.disconnectApp(appRow.key)
                }
            }
        }
    }
    Component {
        id: productIcon
        NProductIcon { size: 40 }
    }
    Component {
        id: genericIcon
        NIconTile { icon: "apps_rounded"; size: 40 }
    }

    ComputerSettingsSection {
        width: parent.width
        model: root.computer
    }

    SupportSection {
        width: parent.width
        model: root.model
    }

    SectionLabel { text: L10n.tr("О приложении", "About") }
    RowGroup {
        width: parent.width
        ListRow {
            objectName: "versionRow"
            leading: NorviMark { size: 40; vessel: "id" }
            title: "Norvi ID"
            subtitle: Sub { objectName: "versionLine"; text: root.model.versionLine }
            Accessible.name: title + ", " + root.model.versionLine
        }
    }

    Item { width: 1; height: 24 }
    NButton {
        objectName: "signOutButton"
        width: parent.width
        kind: "glass"
        icon: "logout_rounded"
        label: L10n.tr("Выйти на этом устройстве", "Sign out on this device")
        busy: root.model.exit === AccountViewModel.SigningOut
        action: root.model.exit === AccountViewModel.None ? () => root.model.signOut() : null
    }
    Item { width: 1; height: 12 }
    NButton {
        objectName: "deleteButton"
        width: parent.width
        kind: "danger"
        icon: "delete_outline_rounded"
        label: L10n.tr("Удалить аккаунт", "Delete account")
        busy: root.model.exit === AccountViewModel.Deleting
        action: root.model.exit === AccountViewModel.None ? () => root.model.deleteAccount() : null
    }
}
