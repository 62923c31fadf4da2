import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.Onboarding

// A recovery through trusted contacts: started for `handle`, or, without one, the recovery stored
// on this computer resumed. It follows the recovery until this computer is signed in; leaving
// the page only stops watching, and the welcome screen offers to continue.
OnbScaffold {
    id: root
    objectName: "contactRecoveryScreen"

    property string handle: ""
    property ContactRecoveryViewModel model: ContactRecoveryViewModel {
        session: OnbSession.session
        handle: root.handle
    }

    back: true
    backAction: () => root.leave()

    function leave() {
        root.model.close()
        const view = C.StackView.view
        if (view && view.depth > 1)
            view.pop()
    }

    Component.onCompleted: root.model.start()
    Component.onDestruction: root.model.close()

    Column {
        spacing: 16

        Item {
            objectName: "loading"
            width: parent.width
            height: 24 + 2 * 48
            visible: root.model.phase === ContactRecoveryViewModel.Loading

            NLoading {
                anchors.centerIn: parent
                Accessible.role: Accessible.Animation
                Accessible.name: L10n.tr("Загрузка", "Loading")
            }
        }

        Column {
            objectName: "failed"
            width: parent.width
            spacing: 16
            visible: root.model.phase === ContactRecoveryViewModel.Failed

            OnbHeader {
                width: parent.width
                title: L10n.tr("Не удалось начать восстановление", "Could not start recovery")
            }
            NNotice {
                objectName: "startError"
                width: parent.width
                tone: "danger"
                message: root.model.error !== "" ? root.model.error : Ui.apiErrorText("UNKNOWN")
            }
            // The recovery runs on the service but could not be stored here: take it back first.
            OnbButton {
                objectName: "withdrawButton"
                width: parent.width
                visible: root.model.canWithdraw
                kind: "primary"
                label: L10n.tr("Отменить восстановление", "Cancel the recovery")
                busy: root.model.withdrawing
                action: () => root.model.withdraw()
            }
            // A recovery started here earlier still runs: the new start was refused for it.
            OnbButton {
                objectName: "resumeButton"
                width: parent.width
                visible: root.model.canResume
                kind: "primary"
                label: L10n.tr("Продолжить начатое восстановление", "Continue the recovery in progress")
                action: () => root.model.resume()
            }
            OnbButton {
                objectName: "retryButton"
                width: parent.width
                visible: !root.model.canWithdraw
                kind: root.model.canResume ? "glass" : "primary"
                label: L10n.tr("Повторить", "Try again")
                action: () => root.model.start()
            }
        }

        RecoveryProgress {
            objectName: "progress"
            width: parent.width
            visible: root.model.phase === ContactRecoveryViewModel.Following
            progress: root.model.progress
            onCloseClicked: root.leave()
        }
    }
}
