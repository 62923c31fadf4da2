import QtQuick
import Norvi.Ui
import Norvi.Account

// This computer's settings on the account tab; the logic is ComputerSettingsViewModel's.
Column {
    id: root

    required property ComputerSettingsViewModel model

    SectionLabel { text: L10n.tr("Настройки приложения", "App settings") }
    RowGroup {
        width: parent.width
        ListRow {
            id: languageRow
            objectName: "languageRow"
            title: root.model.languageTitle
            trailing: NSegmented {
                objectName: "appLanguage"
                segments: [{ value: "ru", label: "Русский" }, { value: "en", label: "English" }]
                value: root.model.locale
                Accessible.name: languageRow.title
                onChanged: value => root.model.setLocale(value)
            }
        }
        ListRow {
            id: startRow
            objectName: "startRow"
            title: root.model.startTitle
            subtitle: Sub { text: root.model.startSubtitle }
            trailing: NToggle {
                objectName: "startToggle"
                value: root.model.startWithSystem
                Accessible.name: startRow.title
                Accessible.description: root.model.startSubtitle
                onChanged: value => root.model.setStartWithSystem(value)
            }
        }
        ListRow {
            id: confirmRow
            objectName: "confirmRow"
            title: root.model.confirmTitle
            subtitle: Sub { text: root.model.confirmSubtitle }
            trailing: NToggle {
                objectName: "confirmToggle"
                value: root.model.confirmShown
                enabled: root.model.verification === ComputerSettingsViewModel.Available
                opacity: enabled ? 1 : 0.5
                Accessible.name: confirmRow.title
                Accessible.description: root.model.confirmSubtitle
                onChanged: value => root.model.setConfirm(value)
            }
        }
    }
}
