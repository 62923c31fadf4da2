import QtQuick
import Norvi.Ui
import Norvi.Protection

// The protection tab: the score and the checks with their fixes, then the account's history. The
// checks and the history load on their own; either failing leaves the other as it is.
TabScroll {
    id: root
    objectName: "protectionPage"

    required property QtObject session
    property SubPages pages: null
    property ProtectionViewModel model: ProtectionViewModel { session: root.session; pages: root.pages }
    property HistoryViewModel history: HistoryViewModel { session: root.session }

    NPage { page: root; model: root.model }
    // The history needs no dialog host; it starts and goes with the page all the same.
    Component.onCompleted: history.start()
    Component.onDestruction: history.detach()

    TabTitle {
        title: L10n.tr("Защита", "Protection")
        subtitle: L10n.tr("Что уже защищает ваш аккаунт", "What already protects your account")
    }
    Item { width: 1; height: 24 }

    DataLoaderView {
        objectName: "checksLoader"
        loader: root.model.loader
        builder: ChecksBody { model: root.model }
    }

    HistorySection {
        objectName: "history"
        model: root.history
    }
}
