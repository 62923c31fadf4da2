import QtQuick
import Norvi.Ui
import Norvi.Aliases

// The aliases tab: the title with the count, the forwarding note, the create button and a card per
// alias, or the empty state. The logic is AliasesViewModel's.
TabScroll {
    id: root
    objectName: "aliasesPage"

    required property QtObject session
    property SubPages pages: null
    property AliasesViewModel model: AliasesViewModel { session: root.session; pages: root.pages }

    NPage { page: root; model: root.model }

    TabTitle {
        title: root.model.title
        // The count is known only once the list is loaded.
        subtitle: root.model.state === DataLoader.Ready ? root.model.subtitle : ""
    }
    Item { width: 1; height: 20 }

    DataLoaderView {
        objectName: "aliasesLoader"
        loader: root.model.loader
        builder: AliasesBody { model: root.model }
    }
}
