pragma Singleton
import QtQuick
import Norvi.Ui

// Where an onboarding page leads that is not its own: the one place that knows which page
// recovery is, so every way to it (the existing-account menu, a sign-in nobody can approve, a
// blocked sign-in) opens the same page.
QtObject {
    id: routes

    // Pushes the recovery page on `stack` with the handle filled in (empty: none); returns it.
    // The recovery page is not in this version yet: the page that says it is coming stands in.
    function openRecovery(stack, handle) {
        if (!stack)
            return null
        // By its address, not as a type: the page is part of this same module.
        return stack.push(Qt.resolvedUrl("ComingScreen.qml"), {
            objectName: "recoveryPage",
            handle: handle || "",
            title: L10n.tr("Восстановить доступ", "Recover access"),
            subtitle: L10n.tr("Ключ восстановления или помощь доверенных контактов.",
                              "A recovery key or help from trusted contacts.")
        })
    }
}
