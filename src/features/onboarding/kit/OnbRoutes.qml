pragma Singleton
import QtQuick
import Norvi.Ui

// Where an onboarding page leads that is not its own: the one place that knows which page
// recovery is, so every way to it (the existing-account menu, a sign-in nobody can approve, a
// blocked sign-in) opens the same page.
QtObject {
    id: routes

    // Pushes the recovery page on `stack` with the handle filled in (empty: none); returns it.
    function openRecovery(stack, handle) {
        if (!stack)
            return null
        // By its address, not as a type: the page is part of this same module.
        return stack.push(Qt.resolvedUrl("RecoveryScreen.qml"), { stack: stack, handle: handle || "" })
    }
}
