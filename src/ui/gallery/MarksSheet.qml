import QtQuick
import Norvi.Ui

// The brand mark in every vessel and size class, the wordmark and the glass panels.
Item {
    id: sheet

    readonly property real side: Ui.layoutOf(Window.width) === NLayout.Phone ? 20 : 32
    implicitHeight: column.implicitHeight + 2 * side

    Column {
        id: column
        x: sheet.side
        y: sheet.side
        width: sheet.width - 2 * sheet.side
        spacing: 14

        TabTitle { width: parent.width; title: L10n.tr("Знак и фон", "Mark and backdrop") }

        Repeater {
            model: ["id", "mail", "vpn", "notes", "tweak", "none"]
            Row {
                required property string modelData
                spacing: 14
                NText {
                    width: 50
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    textStyle: Theme.caption
                }
                Repeater {
                    model: [20, 32, 33, 47, 48, 72, 120]
                    NorviMark {
                        required property int modelData
                        anchors.verticalCenter: parent.verticalCenter
                        size: modelData
                        vessel: parent.modelData
                    }
                }
            }
        }

        Row {
            spacing: 24
            NorviMark { size: 32; vessel: "id"; anchors.verticalCenter: parent.verticalCenter }
            NorviWordmark { size: 22; anchors.verticalCenter: parent.verticalCenter }
            NorviWordmark { size: 15; anchors.verticalCenter: parent.verticalCenter }
            NorviWordmark { size: 14; anchors.verticalCenter: parent.verticalCenter }
        }

        Flow {
            width: parent.width
            spacing: 16
            GlassPanel {
                width: 200
                height: 110
                padding: 16
                radius: 22
                NText { width: parent.width; text: L10n.tr("Стекло по умолчанию", "Default glass"); wrapMode: Text.Wrap }
            }
            GlassPanel {
                width: 200
                height: 110
                padding: 16
                radius: 22
                blur: true
                NText { width: parent.width; text: L10n.tr("Размытие фона", "Backdrop blur"); wrapMode: Text.Wrap }
            }
            GlassPanel {
                width: 200
                height: 110
                padding: 16
                radius: 28
                blur: true
                shadow: true
                tint: Theme.dialogTint
                borderColor: Theme.outline
                NText { width: parent.width; text: L10n.tr("Как у диалога", "As in a dialog"); wrapMode: Text.Wrap }
            }
        }
    }
}
