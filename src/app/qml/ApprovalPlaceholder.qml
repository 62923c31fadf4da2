import QtQuick
import Norvi.Ui
import Norvi.App

// Stands in for the approval screen until it exists: the request's application and the numbers
// it offers, and a button that closes it without a decision.
Rectangle {
    id: root
    objectName: "approvalPlaceholder"

    property var approval: ({})
    property ApprovalWatch watch: null

    color: Theme.barrier
    z: 100

    function close() {
        if (watch)
            watch.approvalClosed()
        root.destroy()
    }

    MouseArea { anchors.fill: parent }

    GlassPanel {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 400)
        padding: 24
        radius: 22
        tint: Theme.dialogTint

        Column {
            width: parent.width - 48
            spacing: 14

            NText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: Theme.sectionTitle
                text: L10n.tr("Запрос входа", "Sign-in request")
            }
            NText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: Theme.bodySecondary
                text: root.approval.clientName || ""
            }
            Row {
                objectName: "numbers"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Repeater {
                    model: root.approval.numbers || []
                    delegate: Rectangle {
                        required property var modelData
                        width: 72
                        height: 56
                        radius: 14
                        color: Theme.faintFill
                        border.color: Theme.outline
                        NText {
                            anchors.centerIn: parent
                            text: String(modelData)
                            textStyle: Theme.sectionTitle
                        }
                    }
                }
            }
            NButton {
                objectName: "closeApproval"
                width: parent.width
                kind: "glass"
                label: L10n.tr("Закрыть", "Close")
                action: () => root.close()
            }
        }
    }
}
