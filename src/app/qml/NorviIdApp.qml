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
    property string shownKind: ""
    property Item homeView: null

    Component.onCompleted: showHome()

    Connections {
        target: IdApp
        function onHomeKindChanged() { window.showHome() }
    }

    function componentFor(kind) {
        switch (kind) {
        case "welcome": return welcomeView
        case "recoveryKey": return recoveryKeyView
        case "shell": return shellView
        case "failed": return failedView
        case "keyUnavailable": return keyUnavailableView
        default: return splashView
        }
    }

    function showHome() {
        const kind = IdApp.homeKind
        if (kind === shownKind)
            return
        // Onboarding pages pushed over the welcome screen go with it.
        if (stack.depth > 1)
            stack.pop(null, C.StackView.Immediate)
        const old = homeView
        const view = componentFor(kind).createObject(home, { opacity: old ? 0 : 1 })
        view.objectName = kind
        shownKind = kind
        homeView = view
        if (old) {
            fadeIn.createObject(window, { target: view, from: 0, to: 1 }).start()
            const out = fadeIn.createObject(window, { target: old, from: old.opacity, to: 0 })
            out.finished.connect(() => { old.destroy(); out.destroy() })
            out.start()
        }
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
            id: home
            objectName: "home"
        }
    }

    NOverlay {
        id: overlay
        anchors.fill: parent
        backdrop: stack
    }

    Component {
        id: splashView
        ObsidianBackground {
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
        StartFailedView { anchors.fill: parent }
    }

    Component {
        id: keyUnavailableView
        KeyUnavailableView { anchors.fill: parent }
    }

    Component {
        id: welcomeView
        Onb.WelcomeScreen { anchors.fill: parent; stack: window.stack }
    }

    Component {
        id: recoveryKeyView
        RecoveryKeyHome { anchors.fill: parent }
    }

    Component {
        id: shellView
        IdShell { anchors.fill: parent }
    }
}
