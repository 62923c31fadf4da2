import QtQuick
import Norvi.Ui
import Norvi.Protection

// The score as a ring and the five checks, each with its fix while it is open.
Column {
    id: root

    required property ProtectionViewModel model

    ProtectionRing {
        objectName: "scoreRing"
        anchors.horizontalCenter: parent.horizontalCenter
        size: 152
        stroke: 9
        value: root.model.score / 100
        Accessible.role: Accessible.StaticText
        Accessible.name: root.model.score + " %, " + root.model.scoreLine

        Column {
            spacing: 2
            NTabularText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model.score + " %"
                font.family: Theme.fontFamily
                font.pixelSize: 40
                font.weight: Font.DemiBold
                Accessible.ignored: true
            }
            NText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model.scoreLine
                textStyle: Theme.caption
                color: Theme.textSecondary
                Accessible.ignored: true
            }
        }
    }
    Item { width: 1; height: 24 }

    RowGroup {
        width: parent.width
        objectName: "checks"
        Repeater {
            model: root.model.checks
            delegate: ListRow {
                id: checkRow
                required property string key
                required property string icon
                required property string heading
                required property string text
                required property bool done
                required property string actionLabel
                objectName: "check_" + key
                title: heading
                leading: NIconTile {
                    icon: checkRow.icon
                    size: 40
                    color: checkRow.done ? "#4ADE80" : Theme.text
                }
                subtitle: Sub { text: checkRow.text }
                // One of the three shows; a Row is as wide as what it shows.
                trailing: Row {
                    NBadge {
                        id: doneBadge
                        visible: checkRow.done
                        label: L10n.tr("Готово", "Done")
                        tone: "ok"
                        icon: "check_rounded"
                    }
                    NButton {
                        id: fixButton
                        objectName: "fix"
                        visible: !checkRow.done && checkRow.actionLabel !== ""
                        kind: "glass"
                        compact: true
                        label: checkRow.actionLabel
                        action: () => root.model.fix(checkRow.key)
                    }
                    NBadge {
                        id: reviewBadge
                        visible: !checkRow.done && checkRow.actionLabel === ""
                        label: L10n.tr("Проверьте", "Review")
                        tone: "warning"
                    }
                }
            }
        }
    }

    Item { width: 1; height: 16 }
    SectionLabel { width: parent.width; text: L10n.tr("Этот компьютер", "This computer") }
    RowGroup {
        width: parent.width
        objectName: "thisComputer"
        ListRow {
            id: keyRow
            objectName: "keyProtection"
            title: L10n.tr("Ключ этого компьютера", "This computer's key")
            leading: NIconTile {
                icon: root.model.keyWeaker ? "warning_amber_rounded" : "verified_user_outlined"
                size: 40
                color: root.model.keyWeaker ? "#F5B85B" : "#4ADE80"
            }
            subtitle: Column {
                width: keyRow.width - 140
                spacing: 4
                Sub { width: parent.width; text: root.model.keyText; wrapMode: Text.Wrap }
                Sub {
                    objectName: "keyFix"
                    visible: text !== ""
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.model.keyFixText
                }
                Sub {
                    objectName: "verification"
                    visible: text !== ""
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.model.verificationText
                }
            }
            trailing: Column {
                spacing: 6
                NBadge {
                    objectName: "weakerBadge"
                    visible: root.model.keyWeaker
                    label: L10n.tr("Слабее", "Weaker")
                    tone: "warning"
                }
                NButton {
                    objectName: "turnOnVerification"
                    visible: root.model.canTurnOnVerification
                    kind: "glass"
                    compact: true
                    label: L10n.tr("Включить подтверждение системным паролем",
                                   "Turn on confirmation with your system password")
                    action: () => root.model.turnOnVerification()
                }
            }
        }
    }
}
