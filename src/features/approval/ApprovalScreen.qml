import QtQuick
import QtQuick.Controls
import Norvi.Ui
import Norvi.Approval

// A pending sign-in request, decided here by tapping the number that the signing-in device shows,
// or blocked. A page for the window's top-level StackView: it pops itself when it is done and
// emits closed() once, when it has left the stack or is destroyed, whoever removed it.
Item {
    id: root
    objectName: "approvalScreen"

    // The session the decision goes through, handed in by whoever opens the page; a model handed
    // in already has its own.
    required property QtObject session
    // The request as the shell's watch hands it over; optional when the model already has one.
    property var approval: null
    // The screen's logic; the owner may hand in one with its own session, clock and prompter.
    property ApprovalViewModel model: ApprovalViewModel { session: root.session }

    signal closed()

    // The screen opens its request itself and detaches when it closes.
    NPage { id: glue; page: root; model: root.model; start: false }

    function outcomeIcon(outcome) {
        switch (outcome) {
        case ApprovalViewModel.Approved: return "check_circle_rounded"
        case ApprovalViewModel.WrongNumber: return "block_rounded"
        case ApprovalViewModel.Blocked: return "shield_rounded"
        case ApprovalViewModel.BlockedAll: return "shield_rounded"
        default: return "timer_off_rounded"
        }
    }
    function outcomeAccent(outcome) {
        switch (outcome) {
        case ApprovalViewModel.Approved: return "#FF4ADE80"
        case ApprovalViewModel.Expired: return "#FFF5B85B"
        default: return "#FFFF4D6D"
        }
    }

    property bool closedSent: false

    function notifyClosed() {
        if (closedSent)
            return
        closedSent = true
        model.detach()
        closed()
    }

    // Takes this page (and anything above it) off its stack. Off a stack, or as a stack's first
    // page (which cannot be popped), the owner removes it on closed().
    function leave() {
        const view = root.StackView.view
        const index = root.StackView.index
        if (!view || index <= 0) {
            root.notifyClosed()
            return
        }
        view.pop(view.get(index - 1))
    }

    Component.onCompleted: {
        if (root.approval)
            model.approval = root.approval
        glue.attachHost()
        model.open()
    }
    // The page holds the focus, never a number: Tab reaches the numbers, and an Enter meant for
    // what was on screen before cannot pick one.
    StackView.onActivated: forceActiveFocus()
    Component.onDestruction: notifyClosed()
    StackView.onRemoved: notifyClosed()

    Connections {
        target: root.model
        function onCloseRequested() { root.leave() }
    }

    // Nothing below the page takes clicks while it is shown.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

    ObsidianBackground {
        anchors.fill: parent

        Flickable {
            id: scroller
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, frame.height + 48)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: NScrollBar {}

            // At most 440 wide, centred, at least as tall as the window less 48; its content
            // centred in it with 24 around.
            Item {
                id: frame
                objectName: "frame"
                width: Math.min(440, scroller.width)
                height: Math.max(scroller.height - 48, content.implicitHeight + 48)
                x: (scroller.width - width) / 2
                y: Math.max(0, (scroller.contentHeight - height) / 2)

                Item {
                    id: content
                    x: 24
                    width: frame.width - 48
                    y: Math.max(24, (frame.height - implicitHeight) / 2)
                    implicitHeight: root.model.outcome === ApprovalViewModel.None ? asking.implicitHeight : outcomeView.implicitHeight
                    height: implicitHeight

                    Column {
                        id: asking
                        objectName: "askingView"
                        width: parent.width
                        visible: root.model.outcome === ApprovalViewModel.None

                        // A flood of requests is named above the request, with the one action
                        // that blocks them all.
                        Column {
                            objectName: "floodBanner"
                            width: parent.width
                            visible: root.model.flooding
                            spacing: 10

                            NNotice {
                                objectName: "floodNotice"
                                width: parent.width
                                tone: "danger"
                                icon: "warning_amber_rounded"
                                message: root.model.floodText
                            }
                            NButton {
                                objectName: "blockAllButton"
                                width: parent.width
                                kind: "danger"
                                busy: root.model.phase === ApprovalViewModel.Deciding
                                label: L10n.tr("Это всё не я", "None of these are me")
                                action: () => root.model.blockAll()
                            }
                        }
                        Item { width: 1; height: 18; visible: root.model.flooding }

                        Column {
                            width: parent.width
                            spacing: 18

                            Item {
                                objectName: "halo"
                                width: 120
                                height: 120
                                anchors.horizontalCenter: parent.horizontalCenter

                                GradientBox {
                                    anchors.fill: parent
                                    radial: true
                                    center: Qt.point(0.5, 0.5)
                                    radiusFactor: 0.5
                                    radius: 60
                                    from: "#73C21E4A"
                                    via: "#00C21E4A"
                                    viaAt: 0.7
                                    to: "#00C21E4A"
                                }
                                NorviMark {
                                    anchors.centerIn: parent
                                    width: 104
                                    height: 104
                                    size: 104
                                    vessel: "id"
                                }
                            }

                            Text {
                                objectName: "title"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: L10n.tr("Это вы входите?", "Is this you signing in?")
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: 26
                                font.weight: Font.DemiBold
                                font.letterSpacing: -0.4
                                color: Theme.text
                                renderType: Text.QtRendering
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }

                            GlassPanel {
                                id: details
                                objectName: "details"
                                width: parent.width
                                radius: 22
                                padding: 18
                                implicitHeight: rows.implicitHeight + 2 * padding

                                Column {
                                    id: rows
                                    width: details.width - 2 * details.padding
                                    spacing: 12

                                    InfoRow {
                                        objectName: "clientRow"
                                        width: parent.width
                                        icon: root.model.forDevice ? "smartphone_rounded" : "computer_rounded"
                                        text: root.model.clientText
                                    }
                                    Rectangle { width: parent.width; height: 1; color: Theme.divider }
                                    InfoRow {
                                        objectName: "placeRow"
                                        width: parent.width
                                        icon: "place_rounded"
                                        text: root.model.placeText
                                    }
                                    Rectangle { width: parent.width; height: 1; color: Theme.divider }
                                    InfoRow {
                                        objectName: "timeRow"
                                        width: parent.width
                                        icon: "schedule_rounded"
                                        text: root.model.timeText
                                    }
                                }
                            }

                            NText {
                                objectName: "instruction"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                textStyle: Theme.bodySecondary
                                color: Theme.muted
                                text: root.model.instruction
                            }

                            Row {
                                id: numberRow
                                objectName: "numbers"
                                width: parent.width
                                spacing: 10

                                Repeater {
                                    model: root.model.numbers

                                    delegate: NumberButton {
                                        required property var modelData
                                        objectName: "number_" + modelData
                                        width: (numberRow.width - numberRow.spacing * (root.model.numbers.length - 1))
                                               / Math.max(1, root.model.numbers.length)
                                        height: 64
                                        number: modelData
                                        busy: root.model.phase === ApprovalViewModel.Deciding
                                        picked: root.model.picked === modelData
                                        onClicked: root.model.pick(modelData)
                                    }
                                }
                            }
                        }

                        Item { width: 1; height: 16; visible: notice.visible }
                        NNotice {
                            id: notice
                            objectName: "errorNotice"
                            width: parent.width
                            visible: root.model.error !== ""
                            tone: "danger"
                            message: root.model.error
                        }

                        Item { width: 1; height: 32 }
                        ReportButton {
                            objectName: "reportButton"
                            width: parent.width
                            busy: root.model.phase === ApprovalViewModel.Deciding
                            label: L10n.tr("Это не я — заблокировать", "This is not me — block")
                            onClicked: root.model.report()
                        }

                        Item { width: 1; height: 16 }
                        NTabularText {
                            objectName: "countdown"
                            anchors.horizontalCenter: parent.horizontalCenter
                            textStyle: Theme.caption
                            color: Theme.muted
                            text: root.model.countdownText
                        }
                    }

                    NResultView {
                        id: outcomeView
                        objectName: "outcomeView"
                        width: parent.width
                        visible: root.model.outcome !== ApprovalViewModel.None
                        icon: root.outcomeIcon(root.model.outcome)
                        accent: root.outcomeAccent(root.model.outcome)
                        title: root.model.outcomeTitle
                        text: root.model.outcomeText
                        onCloseClicked: root.model.close()
                    }
                }
            }
        }
    }
}
