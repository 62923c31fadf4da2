import QtQuick
import Norvi.Ui

// Shows a DataLoader by its state: the page made by `builder` once there is data (Ready, even if a
// later reload failed), a spinner while the first load runs (Loading), and the error with Retry
// when it failed (Failed).
Item {
    id: root

    property DataLoader loader
    property Component builder
    readonly property bool ready: !!loader && loader.state === DataLoader.Ready
    readonly property bool failed: !!loader && loader.state === DataLoader.Failed
    readonly property bool loading: !!loader && loader.state === DataLoader.Loading

    // Tall as the page it shows, so a scrolling column around it scrolls over all of it.
    implicitHeight: ready ? (page.item ? page.item.implicitHeight : 0)
                  : failed ? errorState.implicitHeight + 2 * 96
                  : loadingState.y + loadingState.implicitHeight + 96

    Loader {
        id: page
        objectName: "page"
        anchors.fill: parent
        active: root.ready
        sourceComponent: root.builder
    }

    NLoading {
        id: loadingState
        objectName: "loading"
        y: 96
        width: parent.width
        visible: root.loading
    }

    NEmptyState {
        id: errorState
        objectName: "error"
        anchors.fill: parent
        visible: root.failed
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
