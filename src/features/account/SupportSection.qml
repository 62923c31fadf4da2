import QtQuick
import Norvi.Ui
import Norvi.Account

// Donations and thanks to the sponsors. The page opened follows the language of the moment of
// the click.
Column {
    id: root

    required property AccountViewModel model
    // The sponsors, in the order they are thanked.
    readonly property var sponsors: ["Mira Solberg"]

    SectionLabel { text: L10n.tr("Поддержать Norvi", "Support Norvi") }
    GlassPanel {
        width: parent.width
        padding: 16
        implicitHeight: supportColumn.implicitHeight + 32
        Column {
            id: supportColumn
            width: parent.width
            spacing: 12
            NText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: Theme.bodySecondary
                text: L10n.tr("Norvi — небольшой независимый проект. Пожертвования помогают выпускать обновления и новые программы.",
                              "Norvi is a small independent project. Donations help us ship updates and new apps.")
            }
            NButton {
                objectName: "donateButton"
                kind: "glass"
                icon: "favorite_border_rounded"
                label: L10n.tr("Поддержать", "Donate")
                action: () => root.model.openSupport()
            }
        }
    }

    SectionLabel { text: L10n.tr("Благодарности", "Thanks") }
    GlassPanel {
        width: parent.width
        padding: 16
        implicitHeight: thanks.implicitHeight + 32
        NText {
            id: thanks
            objectName: "thanksLine"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            color: Theme.textSecondary
            text: "<b><font color=\"" + Theme.text + "\">" + root.sponsors.join(", ") + "</font></b> — "
                  + L10n.tr("первый спонсор Norvi. Спасибо за поддержку!",
                            "the first Norvi sponsor. Thank you for your support!")
            Accessible.name: root.sponsors.join(", ") + " — "
                             + L10n.tr("первый спонсор Norvi. Спасибо за поддержку!",
                                       "the first Norvi sponsor. Thank you for your support!")
        }
    }
}
