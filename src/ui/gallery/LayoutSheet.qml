import QtQuick
import Norvi.Ui

// The layout and list elements, as a tab page would use them.
Item {
    id: sheet

    readonly property int layout: Ui.layoutOf(Window.width)
    implicitHeight: scroll.contentHeight

    function noop() {}

    TabScroll {
        id: scroll
        anchors.fill: parent

        TabTitle {
            title: L10n.tr("Обзор", "Overview")
            subtitle: L10n.tr("Раскладка: ", "Layout: ") + ["phone", "tablet", "desktop"][sheet.layout]
        }

        SectionLabel { text: L10n.tr("Защита", "Protection") }
        RowGroup {
            ListRow {
                leading: ProtectionRing {
                    value: 0.72
                    NTabularText { text: "72"; textStyle: Theme.bodyStrong }
                }
                title: L10n.tr("Защита аккаунта", "Account protection")
                subtitle: Sub { text: L10n.tr("Добавьте второе устройство, чтобы дойти до 100", "Add a second device to reach 100") }
                trailing: NIcon { name: "chevron_right_rounded"; color: Theme.muted }
                action: sheet.noop
            }
            ListRow {
                leading: NIconTile { icon: "key_outlined"; color: Theme.ok }
                title: L10n.tr("Ключ восстановления", "Recovery key")
                subtitle: Sub { text: L10n.tr("Сохранён 5 мар", "Saved Mar 5") }
                trailing: NBadge { label: L10n.tr("Готово", "Done"); tone: "ok" }
            }
            ListRow {
                leading: NIconTile { icon: "shield_outlined"; color: Theme.warning }
                title: L10n.tr("Доверенные контакты", "Trusted contacts")
                subtitle: Sub { text: L10n.tr("Никого не добавлено", "Nobody added yet") }
                trailing: NToggle { value: false }
            }
        }

        SectionLabel { text: L10n.tr("Продукты", "Products") }
        RowGroup {
            Repeater {
                model: ["mail", "vpn", "notes", "tweak"]
                ListRow {
                    required property string modelData
                    leading: NProductIcon { product: modelData; size: 40 }
                    title: Ui.nameOf(modelData)
                    subtitle: Sub { text: L10n.tr("Вход через Norvi ID", "Signs in with Norvi ID") }
                    trailing: NIconButton { icon: "open_in_new_rounded"; tooltip: L10n.tr("Открыть", "Open"); action: sheet.noop }
                }
            }
        }

        SectionLabel { text: L10n.tr("Люди", "People") }
        RowGroup {
            ListRow {
                leading: NAvatar { name: "Anna Petrova"; seed: "anna"; size: 40 }
                title: "Anna Petrova"
                subtitle: Row {
                    spacing: 6
                    StatusDot { anchors.verticalCenter: parent.verticalCenter }
                    Sub { text: "@anna · " + L10n.tr("в сети", "online") }
                }
            }
            ListRow {
                leading: NAvatar { name: "мария иванова"; seed: "maria"; size: 40 }
                title: "Мария Иванова"
                subtitle: Sub { text: "@maria" }
                titleColor: Theme.danger
                trailing: NBadge { label: L10n.tr("Удаление", "Removing"); tone: "danger" }
            }
            ListRow {
                leading: NAvatar { name: ""; size: 40 }
                title: L10n.tr("Без имени", "No name")
                subtitle: Sub { text: L10n.tr("Приглашение отправлено", "Invitation sent") }
            }
        }

        SectionLabel { text: L10n.tr("Подробности", "Details") }
        Column {
            spacing: 10
            InfoRow { width: parent.width; icon: "laptop_rounded"; text: "Firefox · Windows 11" }
            InfoRow { width: parent.width; icon: "place_rounded"; text: L10n.tr("Берлин, Германия", "Berlin, Germany") }
            InfoRow { width: parent.width; icon: "schedule_rounded"; text: L10n.tr("Сегодня, 09:41", "Today, 09:41") }
        }

        SectionLabel { text: L10n.tr("Кольца", "Rings") }
        Flow {
            spacing: 16
            ProtectionRing { value: 0; size: 52; stroke: 5 }
            ProtectionRing { value: 0.25; size: 52; stroke: 5 }
            ProtectionRing { value: 1.3; size: 52; stroke: 5 }
            ProtectionRing {
                value: 0.86
                size: 152
                stroke: 9
                Column {
                    NTabularText { anchors.horizontalCenter: parent.horizontalCenter; text: "86"; textStyle: Theme.pageTitle }
                    NOverline { anchors.horizontalCenter: parent.horizontalCenter; label: L10n.tr("из 100", "of 100") }
                }
            }
            NIconTile { icon: "devices_outlined" }
            NIconTile { icon: "laptop_rounded"; highlighted: true }
            NAvatar { name: "Lee"; seed: "lee"; size: 52 }
            NAvatar { name: "Zoë Ångström"; size: 52 }
        }
    }
}
