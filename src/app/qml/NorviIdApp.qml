import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.App
import Norvi.Onboarding as Onb

// The main window: the home view the session calls for, under the window's dialog and toast
// layer. A change of the kind of home view cross-fades; a change that keeps the kind keeps the
// view on screen with its state. Texts follow the language through L10n at once.
Window {
    id: window

    title: "Norvi ID"
    color: Theme.surface
    visible: false

    readonly property alias stack: stack
    readonly property alias overlay: overlay
    // The IdApp.Home on screen; -1 before the first.
    property int shownHome: -1
    property Item homeView: null

    Component.onCompleted: {
        IdLinks.watchPages(stack)
        showHome()
    }

    // The onboarding pages and their view models take the session from here.
    Binding {
        target: Onb.OnbSession
        property: "session"
        value: IdApp.session
    }

    Connections {
        target: IdApp
        function onHomeChanged() { window.showHome() }
        function onJoined() {
            overlay.showToast(L10n.tr("Этот компьютер добавлен в ваш аккаунт", "This computer is now part of your account"))
        }
    }

    Connections {
        target: IdLinks
        // Later, not inside the change: the change may come from the stack's own pop.
        function onPendingChanged() { Qt.callLater(window.takeLink) }
    }

    // A link the program was opened with: pairing with its code over the welcome screen, or a
    // word that this computer is in an account already. Waits until the home view is on screen,
    // and while pages are open over it (IdLinks says Waiting) until the user is back: a link
    // never closes what the user is doing.
    function takeLink() {
        if (shownHome !== IdApp.home)
            return
        if (IdLinks.pending === IdLinks.Pairing && stack.depth === 1) {
            // Taken before the push: with the page open, a link in the inbox would wait.
            const code = IdLinks.takePairingCode()
            const page = stack.push(pairingPage, {}, C.StackView.Immediate)
            page.model.fillFromLink(code)
        } else if (IdLinks.pending === IdLinks.Waiting) {
            const waiting = IdLinks.takeWaitingNotice()
            if (waiting !== "")
                overlay.showToast(waiting)
        } else if (IdLinks.pending === IdLinks.AlreadyEnrolled) {
            overlay.showToast(IdLinks.takeNotice())
        }
    }

    function componentFor(home) {
        switch (home) {
        case IdApp.Welcome: return welcomeView
        case IdApp.RecoveryKey: return recoveryKeyView
        case IdApp.Shell: return shellView
        case IdApp.Failed: return failedView
        case IdApp.KeyUnavailable: return keyUnavailableView
        case IdApp.OtherService: return otherServiceView
        case IdApp.ServerRefused: return serverRefusedView
        default: return splashView
        }
    }

    function showHome() {
        const home = IdApp.home
        if (home === shownHome)
            return
        // Onboarding pages pushed over the welcome screen go with it. The user was on those pages,
        // not on the view under them: that view goes at once instead of showing through the fade.
        const covered = stack.depth > 1
        let old = homeView
        if (covered && old) {
            old.visible = false
            old.destroy()
            old = null
        }
        const view = componentFor(home).createObject(homeSlot, { opacity: old || covered ? 0 : 1 })
        if (covered)
            stack.pop(null, C.StackView.Immediate)
        shownHome = home
        homeView = view
        if (covered && !old)
            fadeIn.createObject(window, { target: view, from: 0, to: 1 }).start()
        if (old) {
            fadeIn.createObject(window, { target: view, from: 0, to: 1 }).start()
            const out = fadeIn.createObject(window, { target: old, from: old.opacity, to: 0 })
            out.finished.connect(() => { old.destroy(); out.destroy() })
            out.start()
        }
        takeLink()
    }

    Component {
        id: fadeIn
        NumberAnimation { property: "opacity"; duration: Theme.crossFade; easing.type: Easing.InOutQuad }
    }

    C.StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: Item {
            id: homeSlot
            objectName: "home"
        }
    }

    NOverlay {
        id: overlay
        objectName: "overlay"
        anchors.fill: parent
        backdrop: stack
    }

    Component {
        id: splashView
        ObsidianBackground {
            objectName: "splash"
            anchors.fill: parent
            NorviMark {
                anchors.centerIn: parent
                size: 72
                vessel: "id"
            }
        }
    }

    Component {
        id: failedView
        StartFailedView { objectName: "failed"; anchors.fill: parent }
    }

    Component {
        id: keyUnavailableView
        KeyUnavailableView { objectName: "keyUnavailable"; anchors.fill: parent }
    }

    Component {
        id: otherServiceView
        OtherServiceView { objectName: "otherService"; anchors.fill: parent }
    }

    Component {
        id: serverRefusedView
        ServerRefusedView { objectName: "serverRefused"; anchors.fill: parent }
    }

    Component {
        id: pairingPage
        Onb.PairingScreen {}
    }

    Component {
        id: welcomeView
        Onb.WelcomeScreen { objectName: "welcome"; anchors.fill: parent; stack: window.stack; settings: IdApp.settings }
    }

    Component {
        id: recoveryKeyView
        RecoveryKeyHome { objectName: "recoveryKey"; anchors.fill: parent }
    }

    Component {
        id: shellView
        IdShell { objectName: "shell"; anchors.fill: parent }
    }
}
