import QtQuick
import Norvi.Ui
import Norvi.Account

// The invitation just made: its code and link, ways to pass them on, and Done.
Column {
    id: root
    objectName: "inviteDialog"

    required property ContactsViewModel model
    property var dialog

    spacing: 14

    NText {
        width: parent.width
        text: L10n.tr("Приглашение готово", "Invitation ready")
        textStyle: Theme.sectionTitle
        Accessible.role: Accessible.Heading
    }
    NText {
        width: parent.width
        wrapMode: Text.Wrap
        textStyle: Theme.bodySecondary
        text: root.model.inviteExplanation
    }
    GlassPanel {
        width: parent.width
        padding: 16
        implicitHeight: codeColumn.implicitHeight + 32
        Column {
            id: codeColumn
            width: parent.width
            spacing: 6
            TextEdit {
                objectName: "inviteCode"
                width: parent.width
                horizontalAlignment: TextEdit.AlignHCenter
                text: root.model.inviteCode
                readOnly: true
                selectByMouse: true
                activeFocusOnTab: false
                color: Theme.text
                selectionColor: Theme.selection
                font.family: Theme.mono.font.family
                font.pixelSize: 26
                font.letterSpacing: 4
                wrapMode: TextEdit.WrapAnywhere
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.inviteCode
            }
            TextEdit {
                objectName: "inviteLink"
                width: parent.width
                horizontalAlignment: TextEdit.AlignHCenter
                text: root.model.inviteLink
                readOnly: true
                selectByMouse: true
                activeFocusOnTab: false
                color: Theme.textSecondary
                selectionColor: Theme.selection
                font.family: Theme.mono.font.family
                font.pixelSize: 12
                wrapMode: TextEdit.WrapAnywhere
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.inviteLink
            }
        }
    }
    Flow {
        width: parent.width
        spacing: 8
        NButton {
            objectName: "copyCode"
            kind: "glass"
            compact: true
            icon: "content_copy_rounded"
            label: L10n.tr("Копировать код", "Copy code")
            action: () => root.model.copyCode()
        }
        NButton {
            objectName: "copyLink"
            kind: "glass"
            compact: true
            icon: "link_rounded"
            label: L10n.tr("Копировать ссылку", "Copy link")
            action: () => root.model.copyLink()
        }
        NButton {
            objectName: "share"
            kind: "glass"
            compact: true
            icon: "ios_share_rounded"
            label: L10n.tr("Поделиться", "Share")
            action: () => root.model.share()
        }
    }
    NButton {
        objectName: "doneButton"
        x: parent.width - width
        kind: "primary"
        label: L10n.tr("Готово", "Done")
        action: () => { if (root.dialog) root.dialog.close(true) }
    }
}
