import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.Onboarding

// Adds this computer to an account by approval from one of its devices: the sign-in name, then
// the number to tap on the other device while the request waits, then how it ended. Approved,
// the session turns signed in and the onboarding pages close.
OnbScaffold {
    id: root
    objectName: "signinApprovalScreen"

    property SigninApprovalViewModel model: SigninApprovalViewModel { session: OnbSession.session }
    property var stack: null
    readonly property var pageStack: stack ? stack : C.StackView.view
    readonly property int phase: model.phase
    readonly property bool entering: phase === SigninApprovalViewModel.Entering
                                     || phase === SigninApprovalViewModel.Starting

    readonly property color red: "#FF4D6D"
    readonly property color green: "#4ADE80"
    readonly property color amber: "#F5B85B"

    back: true
    // Going back cancels the request first.
    backAction: () => root.close()

    // Cancels the request, if any, and closes this page.
    function close() {
        model.leave()
        const view = C.StackView.view
        if (view && view.currentItem === root)
            view.pop()
    }

    function openRecovery() {
        OnbRoutes.openRecovery(pageStack, model.handle)
    }

    // A request must not keep polling for a page nobody sees.
    Component.onDestruction: model.leave()

    // The view that had the focus is gone: the page takes it, so Tab starts on this page and
    // Escape still goes back. Back at the entry, the field has it again.
    // After the views' visibility has followed the phase: a hidden item cannot take the focus.
    onPhaseChanged: Qt.callLater(() => {
        if (root.phase === SigninApprovalViewModel.Entering)
            handleField.input.forceActiveFocus()
        else if (!root.entering)
            root.forceActiveFocus()
    })

    Column {
        spacing: 0

        // The handle entry.
        Column {
            objectName: "entryView"
            width: parent.width
            visible: root.entering
            spacing: 16

            OnbHeader {
                width: parent.width
                title: L10n.tr("Подтвердить на другом устройстве", "Confirm on another device")
                subtitle: L10n.tr("Введите имя для входа. На ваших устройствах появится запрос, а здесь — число, которое нужно будет нажать.",
                                  "Enter your sign-in name. Your devices will get a request, and a number will appear here for you to tap.")
            }
            Item { width: 1; height: 8 }
            OnbField {
                id: handleField
                objectName: "handleField"
                width: parent.width
                label: L10n.tr("Имя для входа", "Sign-in name")
                hint: "vera"
                autofocus: true
                inputEnabled: !root.model.busy
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin
                                  | Qt.ImhSensitiveData
                enterKeyType: Qt.EnterKeyDone
                error: root.model.fieldError
                onTextChanged: root.model.handleText = text
                onSubmitted: root.model.start()

                OnbFormatter {
                    target: handleField.input
                    allowed: Onb.handleInputChars
                    maxLength: Onb.handleMaxLength
                    lowercase: true
                }
            }
            NNotice {
                objectName: "errorNotice"
                width: parent.width
                visible: root.model.notice !== ""
                tone: root.model.noApprover ? "warning" : "danger"
                message: root.model.notice
            }
            NText {
                objectName: "recoveryLine"
                width: parent.width
                visible: root.model.noApprover
                wrapMode: Text.Wrap
                textStyle: Theme.bodySecondary
                color: Theme.muted
                text: L10n.tr("Войти можно с ключом восстановления или с помощью доверенных контактов.",
                              "You can sign in with a recovery key or with the help of trusted contacts.")
            }
            OnbButton {
                objectName: "recoverButton"
                width: parent.width
                visible: root.model.noApprover
                kind: "glass"
                icon: "key_rounded"
                label: L10n.tr("Восстановить доступ", "Recover access")
                action: () => root.openRecovery()
            }
            Item { width: 1; height: 4 }
            OnbButton {
                objectName: "continueButton"
                width: parent.width
                kind: "primary"
                label: L10n.tr("Продолжить", "Continue")
                busy: root.model.busy
                action: () => root.model.start()
            }
        }

        // The request waits for the other device.
        Column {
            objectName: "waitingView"
            width: parent.width
            visible: root.phase === SigninApprovalViewModel.Waiting
            spacing: 16

            OnbHeader {
                width: parent.width
                title: L10n.tr("Нажмите это число на другом устройстве", "Tap this number on your other device")
                subtitle: L10n.tr("Откройте Norvi ID на телефоне или компьютере, где вы уже вошли. Там появился запрос «Это вы входите?».",
                                  "Open Norvi ID on a phone or computer where you are already signed in. A “Is this you signing in?” request is waiting there.")
            }
            GlassPanel {
                width: parent.width
                height: numberColumn.implicitHeight + 2 * padding
                radius: 24
                padding: 24

                Column {
                    id: numberColumn
                    width: parent.width
                    spacing: 8

                    // Tabular figures: a new request's number takes the place of the old one.
                    NTabularText {
                        objectName: "number"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.model.number > 0 ? String(root.model.number) : ""
                        font.family: Theme.fontFamily
                        font.pixelSize: 96
                        font.weight: Font.DemiBold
                        color: Theme.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    NTabularText {
                        objectName: "countdown"
                        anchors.horizontalCenter: parent.horizontalCenter
                        textStyle: Theme.bodySecondary
                        color: Theme.muted
                        text: root.model.countdown
                    }
                }
            }
            Item {
                width: parent.width
                height: waitingRow.implicitHeight

                Row {
                    id: waitingRow
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10

                    NSpinner {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16
                        Accessible.ignored: true
                    }
                    NText {
                        objectName: "waitingText"
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: Theme.bodySecondary
                        text: L10n.tr("Ждём подтверждения…", "Waiting for confirmation…")
                    }
                }
            }
            OnbButton {
                objectName: "cancelButton"
                width: parent.width
                kind: "glass"
                label: L10n.tr("Отмена", "Cancel")
                action: () => root.close()
            }
        }

        // How the request ended.
        OnbOutcome {
            objectName: "outcomeView"
            width: parent.width
            visible: !root.entering && root.phase !== SigninApprovalViewModel.Waiting
            title: root.model.outcomeTitle
            text: root.model.outcomeText
            progress: root.phase === SigninApprovalViewModel.Confirmed
            icon: root.phase === SigninApprovalViewModel.Failed ? "error_outline_rounded"
                  : root.phase === SigninApprovalViewModel.Confirmed ? "check_circle_outline_rounded"
                  : root.phase === SigninApprovalViewModel.Denied ? "block_rounded"
                  : root.phase === SigninApprovalViewModel.Blocked ? "shield_outlined"
                  : "timer_off_outlined"
            iconColor: root.phase === SigninApprovalViewModel.Confirmed ? root.green
                       : root.phase === SigninApprovalViewModel.TimeUp ? root.amber : root.red

            OnbButton {
                objectName: "retryButton"
                visible: root.phase === SigninApprovalViewModel.Failed
                         || root.phase === SigninApprovalViewModel.Denied
                         || root.phase === SigninApprovalViewModel.TimeUp
                kind: "primary"
                label: root.phase === SigninApprovalViewModel.TimeUp
                       ? L10n.tr("Запросить заново", "Request again")
                       : L10n.tr("Попробовать снова", "Try again")
                action: () => root.model.reset()
            }
            OnbButton {
                objectName: "recoveryKeyButton"
                visible: root.phase === SigninApprovalViewModel.Blocked
                kind: "glass"
                icon: "key_rounded"
                label: L10n.tr("Ключ восстановления", "Recovery key")
                action: () => root.openRecovery()
            }
            OnbButton {
                objectName: "closeButton"
                visible: root.phase === SigninApprovalViewModel.Blocked
                kind: "ghost"
                label: L10n.tr("Закрыть", "Close")
                action: () => root.close()
            }
        }
    }
}
