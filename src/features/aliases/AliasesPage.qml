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

    function attachHost() {
        if (!model.dialogHost && root.Window.window)
            model.dialogHost = Ui.hostOf(root)
    }
    Component.onCompleted: {
        attachHost()
        // Loading starts once the page is complete; start() runs only once.
        model.start()
    }
    Window.onWindowChanged: attachHost()
    Component.onDestruction: model.detach()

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
