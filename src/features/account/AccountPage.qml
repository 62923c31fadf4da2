import QtQuick
import Norvi.Ui
import Norvi.Account

// The account tab: the profile, the ways to the security page and the trusted contacts, the
// connected apps, this computer's settings, support, the version, sign out and deletion. The
// logic is AccountViewModel's.
TabScroll {
    id: root
    objectName: "accountPage"

    required property QtObject session
    property SubPages pages: null
    // This computer's settings and the service that applies them, from start-up.
    required property QtObject settings
    property QtObject background: null
    property AccountViewModel model: AccountViewModel { session: root.session; pages: root.pages }
    property ComputerSettingsViewModel computer: ComputerSettingsViewModel {
        session: root.session
        settings: root.settings
        background: root.background
    }

    function attachHost() {
        if (!model.dialogHost && root.Window.window)
            model.dialogHost = Ui.hostOf(root)
        if (!computer.dialogHost && root.Window.window)
            computer.dialogHost = Ui.hostOf(root)
    }
    // The editor's model is the page's: the page reloads after a save, even one that ends after
    // the dialog has closed.
    function editProfile() {
        Dialogs.showNDialog(root, profileEditor, { width: 460 })
    }
    Component.onCompleted: {
        attachHost()
        model.start()
    }
    Window.onWindowChanged: attachHost()
    Component.onDestruction: model.detach()

    Component {
        id: profileEditor
        ProfileEditor {
            session: root.session
            model: root.model.openEditor()
        }
    }

    TabTitle {
        title: L10n.tr("Аккаунт", "Account")
    }
    Item { width: 1; height: 20 }

    DataLoaderView {
        objectName: "accountLoader"
        loader: root.model.loader
        builder: AccountBody {
            model: root.model
            computer: root.computer
            onEditWanted: root.editProfile()
        }
    }
}
