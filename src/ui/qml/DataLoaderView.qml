import QtQuick
import Norvi.Ui

// Shows a DataLoader: the page made by `builder` once there is data (even if a later reload
// failed), a spinner while the first load runs, and the error with Retry when it failed.
Item {
    id: root

    property DataLoader loader
    property Component builder
    readonly property string shown: !loader ? "none"
                                   : loader.hasData ? "page" : loader.hasError ? "error" : "loading"

    // Tall as the page it shows, so a scrolling column around it scrolls over all of it.
    implicitHeight: shown === "page" ? (page.item ? page.item.implicitHeight : 0)
                  : shown === "error" ? errorState.implicitHeight + 2 * 96
                  : loadingState.y + loadingState.implicitHeight + 96

    Loader {
        id: page
        objectName: "page"
        anchors.fill: parent
        active: root.shown === "page"
        sourceComponent: root.builder
    }

    NLoading {
        id: loadingState
        objectName: "loading"
        y: 96
        width: parent.width
        visible: root.shown === "loading"
    }

    NEmptyState {
        id: errorState
        objectName: "error"
        anchors.fill: parent
        visible: root.shown === "error"
        icon: "cloud_off_rounded"
        title: root.loader ? root.loader.errorText : ""
        action: NButton {
            objectName: "retry"
            kind: "glass"
            icon: "refresh"
            label: L10n.tr("Повторить", "Retry")
            action: () => root.loader.retry()
        }
    }
}
