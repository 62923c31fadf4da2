import QtQuick
import Norvi.Ui
import Norvi.Onboarding

// A running contact recovery: the check code the user reads out, the confirmations so far and,
// during the protective wait, the time left; or, once it has ended, how it ended.
Column {
    id: root

    property RecoveryProgressModel progress: null

    signal closeClicked()

    readonly property int view: progress ? progress.view : RecoveryProgressModel.Collecting
    readonly property bool ended: view !== RecoveryProgressModel.Collecting
                                  && view !== RecoveryProgressModel.Waiting
    readonly property color red: "#FF4D6D"
    readonly property color green: "#4ADE80"
    readonly property color amber: "#F5B85B"

    spacing: 16

    // How it ended: left-aligned, the icon in its colour, the title, the explanation, then Close,
    // or a running bar while this computer is being added.
    Column {
        objectName: "endView"
        width: parent.width
        spacing: 12
        visible: root.ended

        NIcon {
            objectName: "endIcon"
            size: 40
            name: {
                switch (root.view) {
                case RecoveryProgressModel.Interrupted: return "error_outline_rounded"
                case RecoveryProgressModel.Cancelled: return "shield_outlined"
                case RecoveryProgressModel.Expired: return "timer_off_rounded"
                default: return "check_circle_outline_rounded"
                }
            }
            color: root.view === RecoveryProgressModel.Approved ? root.green
                   : root.view === RecoveryProgressModel.Expired ? root.amber : root.red
        }
        NText {
            objectName: "endTitle"
            width: parent.width
            text: root.progress ? root.progress.endTitle : ""
            textStyle: Theme.pageTitle
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        NText {
            objectName: "endText"
            width: parent.width
            text: root.progress ? root.progress.endText : ""
            textStyle: Theme.bodySecondary
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 4 }
        NProgressBar {
            objectName: "addingBar"
            width: parent.width
            height: 4
            visible: root.view === RecoveryProgressModel.Approved
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.progress ? root.progress.endText : ""
        }
        OnbButton {
            objectName: "closeButton"
            width: parent.width
            visible: root.view !== RecoveryProgressModel.Approved
            kind: "glass"
            label: L10n.tr("Закрыть", "Close")
            action: () => root.closeClicked()
        }
    }

    // While the contacts confirm and during the wait.
    Column {
        objectName: "progressView"
        width: parent.width
        spacing: 16
        visible: !root.ended

        OnbHeader {
            width: parent.width
            title: root.progress ? root.progress.title : ""
            subtitle: root.progress ? root.progress.subtitle : ""
        }

        GlassPanel {
            id: codePanel
            objectName: "codePanel"
            width: parent.width
            radius: 24
            padding: 24
            implicitHeight: codeColumn.implicitHeight + 2 * padding
            // Read out character by character, after what it is.
            Accessible.role: Accessible.StaticText
            Accessible.name: L10n.tr("Код сверки: ", "Check code: ") + (root.progress ? root.progress.spokenCode : "")

            Column {
                id: codeColumn
                width: codePanel.width - 2 * codePanel.padding
                spacing: 8

                NOverline {
                    label: L10n.tr("Код сверки", "Check code")
                    Accessible.ignored: true
                }
                // Every digit in a cell of the same width, so the code stands still.
                Row {
                    id: codeRow
                    objectName: "code"
                    readonly property string text: root.progress ? root.progress.code : ""
                    readonly property font codeFont: Qt.font({ family: Theme.mono.font.family, pixelSize: 52,
                                                              weight: Font.DemiBold })
                    readonly property real cell: Math.max(m0.advanceWidth, m4.advanceWidth, m8.advanceWidth,
                                                          m1.advanceWidth, m7.advanceWidth)

                    TextMetrics { id: m0; font: codeRow.codeFont; text: "0" }
                    TextMetrics { id: m1; font: codeRow.codeFont; text: "1" }
                    TextMetrics { id: m4; font: codeRow.codeFont; text: "4" }
                    TextMetrics { id: m7; font: codeRow.codeFont; text: "7" }
                    TextMetrics { id: m8; font: codeRow.codeFont; text: "8" }

                    Repeater {
                        model: Array.from(codeRow.text)

                        delegate: Text {
                            required property string modelData
                            readonly property bool digit: modelData >= "0" && modelData <= "9"
                            width: digit ? codeRow.cell : implicitWidth
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData
                            textFormat: Text.PlainText
                            font: codeRow.codeFont
                            color: Theme.text
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        Row {
            objectName: "confirmations"
            width: parent.width
            spacing: 12

            NProgressBar {
                objectName: "confirmationBar"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - confirmed.width - parent.spacing
                height: 6
                value: root.progress ? root.progress.fraction : 0
                Accessible.ignored: true
            }
            NTabularText {
                id: confirmed
                objectName: "confirmedText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.progress ? root.progress.confirmedText : ""
                textStyle: Theme.caption
            }
        }

        NText {
            objectName: "howText"
            width: parent.width
            visible: root.view === RecoveryProgressModel.Collecting
            text: root.progress ? root.progress.howText : ""
            textStyle: Theme.caption
            color: Theme.muted
            wrapMode: Text.Wrap
        }

        NNotice {
            objectName: "waitNotice"
            width: parent.width
            visible: root.view === RecoveryProgressModel.Waiting
            icon: "hourglass_empty_rounded"
            title: root.progress ? root.progress.leftText : ""
            message: L10n.tr("Всё это время владелец аккаунта видит запрос и может отменить его на любом своём устройстве. Не закрывайте Norvi ID до конца ожидания.",
                             "Meanwhile the account owner sees the request and can cancel it on any of their devices. Keep Norvi ID open until the wait is over.")
            // The countdown is read when asked for, not announced every second.
            Accessible.role: Accessible.StaticText
        }

        OnbButton {
            objectName: "cancelButton"
            width: parent.width
            kind: "glass"
            label: L10n.tr("Отмена", "Cancel")
            action: () => root.closeClicked()
        }
    }
}
