import QtQuick
import Norvi.Ui

// What every page does with its view model, in one place: hands it the window's dialog host once
// the page is in a window (again when it moves to another), starts it when the page is complete,
// and detaches it when the page goes, so nothing it started shows a toast or touches the page
// afterwards. A page declares one:
//
//     NPage { page: root; model: root.model }
//
// A model that does not load (a dialog's, or one opened with its request) says `start: false`.
// Calling detach() earlier (a page that closes itself) is fine: detach is done once.
QtObject {
    id: glue

    // The page's root item, whose window gives the dialog host.
    required property Item page
    // The page's view model: dialogHost, start() when `start`, detach() where it has one.
    required property QtObject model
    property bool start: true

    function attachHost() {
        if (glue.model && !glue.model.dialogHost && glue.page && glue.page.Window.window)
            glue.model.dialogHost = Ui.hostOf(glue.page)
    }

    property Connections windowWatch: Connections {
        target: glue.page
        function onWindowChanged() { glue.attachHost() }
    }

    Component.onCompleted: {
        attachHost()
        // start() runs only once, whoever calls it first.
        if (glue.start && glue.model)
            glue.model.start()
    }
    Component.onDestruction: {
        if (glue.model && typeof glue.model.detach === "function")
            glue.model.detach()
    }
}
