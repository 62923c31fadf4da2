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
    property AccountViewModel model: AccountViewModel { session: root.session; pages: root.pages }

    // The editor closes with true once the service took the change.
    function editProfile() {
        Dialogs.showNDialog(root, profileEditor, { width: 460 }).then(saved => {
            if (saved === true)
                root.model.profileSaved()
        })
    }
    NPage { page: root; model: root.model }

    Component {
        id: profileEditor
        ProfileEditor { session: root.session }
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
            onEditWanted: root.editProfile()
        }
    }
}
