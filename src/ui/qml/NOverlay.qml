import QtQuick
import Norvi.Ui

// The dialog and toast layer of a window. Put one over the window's content and point `backdrop`
// at that content, which the dialogs' glass blurs. Each opened dialog gets its own frame, which
// removes itself once its closing animation is over.
DialogHost {
    id: overlay

    property real toastBottomMargin: 24

    z: 1000
    onDialogOpened: request => frameComponent.createObject(overlay, { request: request, host: overlay })

    Component {
        id: frameComponent

        NDialogFrame {
            width: overlay.width
            height: overlay.height
        }
    }

    NToast {
        anchors.fill: parent
        z: 1
        host: overlay
        bottomMargin: overlay.toastBottomMargin
    }
}
