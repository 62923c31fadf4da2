import QtQuick
import QtQuick.Controls
import Norvi.Ui
import Norvi.Account

// The trusted contacts page, pushed over the shell. The logic is ContactsViewModel's.
SubScreen {
    id: root
    objectName: "contactsScreen"

    required property QtObject session
    property ContactsViewModel model: ContactsViewModel { session: root.session }

    title: L10n.tr("Доверенные контакты", "Trusted contacts")

    NPage { page: root; model: root.model }

    Connections {
        target: root.model
        // However the dialog closes, the list then shows the new invited entry.
        function onInviteReady() {
            Dialogs.showNDialog(root, inviteDialog, { width: 460 }).then(() => root.model.inviteClosed())
        }
    }
    Component {
        id: inviteDialog
        InviteDialog { model: root.model }
    }

    DataLoaderView {
        objectName: "contactsLoader"
        loader: root.model.loader
        builder: ContactsBody { model: root.model }
    }
}
