import QtQuick
import Norvi.Ui
import Norvi.Security

// The security page, opened over the shell: sign-in methods, the recovery key and trusted
// contacts, devices and web sessions. The logic is SecurityViewModel's.
SubScreen {
    id: root
    objectName: "securityPage"

    required property QtObject session
    property SubPages pages: null
    property SecurityViewModel model: SecurityViewModel { session: root.session; pages: root.pages }

    title: L10n.tr("Безопасность", "Security")

    function attachHost() {
        if (!model.dialogHost && root.Window.window)
            model.dialogHost = Ui.hostOf(root)
    }
    Component.onCompleted: {
        attachHost()
        model.start()
    }
    Window.onWindowChanged: attachHost()
    Component.onDestruction: model.detach()

    DataLoaderView {
        objectName: "securityLoader"
        loader: root.model.loader
        builder: SecurityBody { model: root.model }
    }
}
