import QtQuick
import Norvi.Ui
import Norvi.Security

// The loaded part of the security page, top to bottom: sign-in methods, access recovery, devices
// and web sessions, and signing out everywhere else.
Column {
    id: root

    required property SecurityViewModel model

    SectionLabel { width: parent.width; text: L10n.tr("Способы входа", "Sign-in methods") }
    RowGroup {
        width: parent.width
        objectName: "methods"
        ListRow {
            objectName: "passkeysRow"
            leading: NIconTile { icon: "key_outlined" }
            title: L10n.tr("Ключи доступа", "Passkeys")
            subtitle: Sub { text: root.model.passkeysLine }
            trailing: NText {
                text: String(root.model.passkeyCount)
                font.pixelSize: 17
                color: Theme.textSecondary
                Accessible.ignored: true
            }
        }
        Repeater {
            model: root.model.passkeys
            delegate: ListRow {
                id: passkeyRow
                required property string key
                required property string name
                required property string usedText
                objectName: "passkey_" + key
                leading: Item {
                    implicitWidth: 40
                    implicitHeight: 24
                    NIcon {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: "fingerprint_rounded"
                        size: 22
                        color: Theme.textSecondary
                    }
                }
                title: name
                subtitle: Sub { text: passkeyRow.usedText }
                trailing: Row {
                    spacing: 4
                    NIconButton {
                        objectName: "renamePasskey"
                        size: 34
                        icon: "edit_outlined"
                        tooltip: L10n.tr("Переименовать", "Rename")
                        action: () => root.model.renamePasskey(passkeyRow.key)
                    }
                    NIconButton {
                        objectName: "removePasskey"
                        size: 34
                        icon: "delete_outline_rounded"
                        color: Theme.danger
                        tooltip: L10n.tr("Удалить", "Delete")
                        action: () => root.model.removePasskey(passkeyRow.key)
                    }
                }
            }
        }
        ListRow {
            leading: NIconTile { icon: "phone_iphone_rounded" }
            title: L10n.tr("Подтверждение на телефоне", "Approval on your phone")
            subtitle: Sub {
                text: L10n.tr("Число на экране входа подтверждается на вашем устройстве",
                              "The number on the sign-in screen is confirmed on your device")
            }
            trailing: NBadge {
                label: root.model.approvalOn ? L10n.tr("Включено", "On") : L10n.tr("Выключено", "Off")
                tone: root.model.approvalOn ? "ok" : "neutral"
            }
        }
        ListRow {
            leading: NIconTile { icon: "lock_outlined" }
            title: L10n.tr("Пароль", "Password")
            subtitle: Sub {
                text: L10n.tr("Не используется: пароль нельзя украсть или подобрать",
                              "Not used: there is no password to steal or guess")
            }
            trailing: NBadge { label: L10n.tr("Не используется", "Not used"); tone: "neutral" }
        }
    }

    SectionLabel { width: parent.width; text: L10n.tr("Восстановление доступа", "Access recovery") }
    RowGroup {
        width: parent.width
        objectName: "recovery"
        ListRow {
            objectName: "keyRow"
            leading: NIconTile {
                icon: root.model.keySaved ? "check_circle_outline_rounded" : "warning_amber_rounded"
                color: root.model.keySaved ? "#4ADE80" : "#F5B85B"
            }
            title: root.model.keyTitle
            subtitle: Sub { text: root.model.keyLine }
            trailing: NButton {
                objectName: "newKeyButton"
                kind: "glass"
                compact: true
                label: L10n.tr("Новый ключ", "New key")
                action: () => root.model.newRecoveryKey()
            }
        }
        ListRow {
            objectName: "contactsRow"
            leading: NIconTile { icon: "group_outlined" }
            title: L10n.tr("Доверенные контакты", "Trusted contacts")
            subtitle: Sub { text: root.model.contactsLine }
            trailing: ContactAvatars {
                avatars: root.model.avatars
                action: () => root.model.openContacts()
            }
            action: () => root.model.openContacts()
        }
    }

    SectionLabel { width: parent.width; text: root.model.devicesLabel }
    RowGroup {
        width: parent.width
        objectName: "devices"
        Repeater {
            model: root.model.devices
            delegate: ListRow {
                id: deviceRow
                required property string key
                required property string name
                required property bool desktop
                required property bool current
                required property bool online
                required property string status
                required property bool removable
                objectName: "device_" + key
                leading: NIconTile {
                    icon: deviceRow.desktop ? "desktop_windows_outlined" : "smartphone_outlined"
                    highlighted: deviceRow.current
                }
                title: name
                subtitle: Row {
                    spacing: 6
                    StatusDot {
                        visible: deviceRow.current || deviceRow.online
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Sub {
                        width: Math.min(implicitWidth, deviceRow.width - 200)
                        text: deviceRow.status
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                }
                trailing: Row {
                    spacing: 4
                    NIconButton {
                        objectName: "renameDevice"
                        size: 34
                        icon: "edit_outlined"
                        tooltip: L10n.tr("Переименовать", "Rename")
                        action: () => root.model.renameDevice(deviceRow.key)
                    }
                    NIconButton {
                        objectName: "removeDevice"
                        visible: deviceRow.removable
                        size: 34
                        icon: "delete_outline_rounded"
                        color: Theme.danger
                        tooltip: L10n.tr("Удалить", "Remove")
                        action: () => root.model.removeDevice(deviceRow.key)
                    }
                }
            }
        }
        ListRow {
            objectName: "addDevice"
            leading: NIconTile { icon: "add_rounded" }
            title: L10n.tr("Добавить устройство", "Add a device")
            subtitle: Sub {
                text: L10n.tr("Телефон или другой компьютер, по коду или QR-коду",
                              "A phone or another computer, by a code or a QR code")
            }
            trailing: NIcon { name: "chevron_right_rounded"; size: 22; color: Theme.textSecondary }
            action: () => root.model.addDevice()
        }
    }

    SectionLabel {
        visible: root.model.sessions.count > 0
        width: parent.width
        text: root.model.sessionsLabel
    }
    RowGroup {
        width: parent.width
        objectName: "sessions"
        visible: root.model.sessions.count > 0
        Repeater {
            model: root.model.sessions
            delegate: ListRow {
                id: sessionRow
                required property string key
                required property string browser
                required property string detail
                required property bool current
                objectName: "session_" + key
                leading: NIconTile { icon: "language_rounded" }
                title: browser
                subtitle: Sub { text: sessionRow.detail }
                trailing: NIconButton {
                    objectName: "endSession"
                    size: 34
                    icon: "delete_outline_rounded"
                    color: Theme.danger
                    tooltip: L10n.tr("Завершить сеанс", "End session")
                    action: () => root.model.endSession(sessionRow.key)
                }
            }
        }
    }

    Item { width: 1; height: 24 }
    NButton {
        objectName: "revokeOthers"
        width: parent.width
        kind: "danger"
        icon: "logout_rounded"
        label: L10n.tr("Выйти на всех других устройствах", "Sign out on all other devices")
        action: () => root.model.revokeOthers()
    }
    Item { width: 1; height: 24 }
}
