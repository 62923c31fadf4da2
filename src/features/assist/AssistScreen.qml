import QtQuick
import QtQuick.Controls
import Norvi.Ui
import Norvi.Assist

// A contact's request for help with their recovery: confirmed with the check code they read out
// on the phone, or declined. A page for the window's top-level StackView; it pops itself when the
// decision went through and emits closed() once, whoever removed it.
Item {
    id: root
    objectName: "assistScreen"

    required property QtObject session
    // The AssistRequest as the overview hands it over.
    property var request: null
    property AssistViewModel model: AssistViewModel { session: root.session }

    signal closed()

    // The screen starts from its request and detaches itself when it closes.
    NPage { id: glue; page: root; model: root.model; start: false }

    property bool closedSent: false
    function notifyClosed() {
        if (closedSent)
            return
        closedSent = true
        model.detach()
        closed()
    }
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
        if (root.request)
            model.request = root.request
        glue.attachHost()
    }
    Component.onDestruction: notifyClosed()
    StackView.onRemoved: notifyClosed()
    StackView.onActivated: {
        if (codeField.visible)
            codeField.forceActiveFocus()
        else
            root.forceActiveFocus()
    }
    Keys.onEscapePressed: root.leave()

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
            anchors.topMargin: 8 + 44
            contentWidth: width
            contentHeight: column.implicitHeight + 16 + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: NScrollBar {}

            Column {
                id: column
                width: Math.min(440, scroller.width)
                x: (scroller.width - width) / 2
                y: 16
                leftPadding: 24
                rightPadding: 24
                readonly property real inner: width - 48

                Row {
                    spacing: 12
                    NAvatar {
                        size: 48
                        name: root.model.displayName
                        seed: root.model.handle
                        Accessible.ignored: true
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: column.inner - 48 - 12
                        NText {
                            width: parent.width
                            text: root.model.displayName
                            textStyle: Theme.bodyStrong
                            elide: Text.ElideRight
                        }
                        NText {
                            width: parent.width
                            text: "@" + root.model.handle
                            textStyle: Theme.caption
                            color: Theme.textSecondary
                            elide: Text.ElideRight
                        }
                    }
                }
                Item { width: 1; height: 24 }
                NText {
                    objectName: "title"
                    width: column.inner
                    text: root.model.title
                    wrapMode: Text.Wrap
                    textStyle: Theme.pageTitle
                    Accessible.role: Accessible.Heading
                }
                Item { width: 1; height: 16 }
                NNotice {
                    width: column.inner
                    tone: "warning"
                    icon: "phone_in_talk_rounded"
                    message: L10n.tr("Позвоните человеку и попросите продиктовать код сверки. Не подтверждайте по сообщению в мессенджере.",
                                     "Call the person and ask them to read out the check code. Do not confirm based on a message in a messenger.")
                }
                Item { width: 1; height: 16 }

                NText {
                    objectName: "answered"
                    visible: root.model.answered
                    width: column.inner
                    wrapMode: Text.Wrap
                    text: L10n.tr("Вы уже ответили на эту просьбу.", "You have already answered this request.")
                    textStyle: Theme.bodySecondary
                }

                Column {
                    objectName: "decision"
                    visible: !root.model.answered
                    width: column.inner

                    NText {
                        objectName: "progress"
                        width: parent.width
                        text: root.model.progressText
                        textStyle: Theme.caption
                        color: Theme.textSecondary
                    }
                    Item { width: 1; height: 16 }
                    NText {
                        id: codeLabel
                        text: L10n.tr("Код сверки", "Check code")
                        textStyle: Theme.caption
                        color: Theme.textSecondary
                        Accessible.ignored: true
                    }
                    Item { width: 1; height: 6 }
                    NTextField {
                        id: codeField
                        objectName: "codeField"
                        width: parent.width
                        enabled: root.model.phase !== AssistViewModel.Sending
                        text: root.model.code
                        placeholderText: "000000"
                        horizontalAlignment: TextInput.AlignHCenter
                        maximumLength: 6
                        inputMethodHints: Qt.ImhDigitsOnly
                        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                        font.family: Theme.mono.font.family
                        font.pixelSize: 30
                        font.weight: Font.DemiBold
                        font.letterSpacing: 6
                        Accessible.role: Accessible.EditableText
                        Accessible.name: codeLabel.text
                        Accessible.description: root.model.error
                        onTextEdited: {
                            root.model.code = text
                            if (text !== root.model.code)
                                text = root.model.code
                        }
                        onAccepted: root.model.approve()
                    }
                    Item { width: 1; height: 16; visible: root.model.error !== "" }
                    NNotice {
                        objectName: "error"
                        visible: root.model.error !== ""
                        width: parent.width
                        tone: "danger"
                        message: root.model.error
                    }
                    Item { width: 1; height: 24 }
                    NButton {
                        objectName: "confirm"
                        width: parent.width
                        kind: "primary"
                        label: L10n.tr("Подтвердить", "Confirm")
                        busy: root.model.phase === AssistViewModel.Sending
                        action: root.model.canConfirm ? () => root.model.approve() : null
                    }
                    Item { width: 1; height: 12 }
                    NButton {
                        objectName: "decline"
                        width: parent.width
                        kind: "danger"
                        label: L10n.tr("Отклонить", "Decline")
                        action: root.model.phase === AssistViewModel.Idle ? () => root.model.decline() : null
                    }
                }
            }
        }

        NIconButton {
            objectName: "close"
            x: 12
            y: 8
            size: 44
            icon: "close_rounded"
            tooltip: L10n.tr("Закрыть", "Close")
            action: () => root.leave()
        }
    }
}
