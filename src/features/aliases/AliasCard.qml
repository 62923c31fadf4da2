import QtQuick
import Norvi.Ui

// One alias: its address and switch, then its label and the copy, rename and delete buttons.
// Dimmed while the alias is switched off.
GlassPanel {
    id: root

    required property string key
    required property string address
    required property string labelLine
    required property bool switchedOn
    required property bool busy

    signal toggled()
    signal copied()
    signal renamed()
    signal deleted()

    objectName: "alias_" + key
    opacity: root.switchedOn ? 1 : 0.6
    radius: 18
    padding: 14
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        width: parent.width
        spacing: 6

        Row {
            width: parent.width
            spacing: 12
            TextEdit {
                objectName: "address"
                width: parent.width - stateText.width - toggle.width - 2 * 12
                anchors.verticalCenter: parent.verticalCenter
                text: root.address
                readOnly: true
                selectByMouse: true
                activeFocusOnTab: false
                wrapMode: TextEdit.WrapAnywhere
                color: Theme.text
                selectionColor: Theme.selection
                font.family: Theme.mono.font.family
                font.pixelSize: 15
                Accessible.role: Accessible.StaticText
                Accessible.name: root.address
            }
            // The switch's state in words beside it; the switch itself tells a screen reader.
            NText {
                id: stateText
                objectName: "toggleState"
                anchors.verticalCenter: parent.verticalCenter
                textStyle: Theme.caption
                color: Theme.muted
                text: root.switchedOn ? L10n.tr("Вкл", "On") : L10n.tr("Выкл", "Off")
                Accessible.ignored: true
            }
            NToggle {
                id: toggle
                objectName: "toggle"
                value: root.switchedOn
                busy: root.busy
                Accessible.name: root.address
                onChanged: if (!root.busy) root.toggled()
            }
        }
        Row {
            width: parent.width
            spacing: 4
            NText {
                objectName: "labelLine"
                width: parent.width - 3 * 34 - 3 * 4
                anchors.verticalCenter: parent.verticalCenter
                text: root.labelLine
                textStyle: Theme.caption
                color: Theme.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            NIconButton {
                objectName: "copy"
                size: 34
                icon: "content_copy_rounded"
                tooltip: L10n.tr("Копировать", "Copy")
                action: () => root.copied()
            }
            NIconButton {
                objectName: "rename"
                size: 34
                icon: "edit_outlined"
                tooltip: L10n.tr("Переименовать", "Rename")
                action: () => root.renamed()
            }
            NIconButton {
                objectName: "delete"
                size: 34
                icon: "delete_outline_rounded"
                color: "#FFFF4D6D"
                tooltip: L10n.tr("Удалить", "Delete")
                action: () => root.deleted()
            }
        }
    }
}
