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

    NPage { page: root; model: root.model }

    DataLoaderView {
        objectName: "securityLoader"
        loader: root.model.loader
        builder: SecurityBody { model: root.model }
    }
}
