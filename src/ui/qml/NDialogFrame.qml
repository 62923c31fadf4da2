import QtQuick
import Norvi.Ui

// One open dialog: the dismissible barrier and the glass panel that holds the content, opened and
// closed with a 180 ms fade and scale. When the closing animation ends the request is released.
// The dialog is modal to the keyboard as well: Tab and Shift+Tab go round its own controls only,
// and Escape dismisses it.
FocusScope {
    id: frame

    // Set when the overlay makes the frame; nothing is drawn or loaded before.
    property DialogRequest request: null
    property DialogHost host: null
    readonly property bool ready: request !== null && host !== null
    readonly property alias panel: panel
    readonly property alias body: body

    objectName: "dialogFrame"
    focus: true
    // Screen readers reach only the dialog while it is up.
    readonly property bool accessibleModal: true
    Keys.onEscapePressed: {
        if (ready && !request.closing)
            request.dismiss()
    }

    // The last control inside that held the focus, where it goes back to if something moves it out.
    property Item lastInside: null
    readonly property bool onTop: ready && !request.closing && host.dialogs.length > 0
                                  && host.dialogs[host.dialogs.length - 1] === request

    // The frame itself counts: it holds the focus while the dialog opens, so no button does.
    function holds(item) {
        return item === frame || trap.holds(item)
    }

    // Tab and Shift+Tab never take the focus out: the trap goes round the dialog's own controls.
    FocusTrap {
        id: trap
        scope: frame
        active: frame.onTop
    }

    // Anything else that moves the focus out while the dialog is on top (a page behind it taking
    // the focus when it comes up) is undone: back to the control that had it, else the first.
    function keepFocus() {
        const window = frame.Window.window
        const item = window ? window.activeFocusItem : null
        if (!item || !onTop)
            return
        if (holds(item)) {
            lastInside = item
            return
        }
        if (lastInside && holds(lastInside) && lastInside.visible && lastInside.enabled)
            lastInside.forceActiveFocus(Qt.OtherFocusReason)
        else
            trap.moveFocus(true)
    }

    Connections {
        target: frame.Window.window
        function onActiveFocusItemChanged() { frame.keepFocus() }
    }

    Component.onCompleted: {
        forceActiveFocus()
        if (!ready || request.closing)
            closeAnimation.start()
        else
            openAnimation.start()
    }

    Connections {
        target: frame.request
        function onClosingChanged() {
            openAnimation.stop()
            closeAnimation.start()
        }
    }

    ParallelAnimation {
        id: openAnimation
        NumberAnimation { target: panel; property: "opacity"; from: 0; to: 1; duration: Theme.dialogDuration; easing.type: Easing.OutCubic }
        NumberAnimation { target: panel; property: "scale"; from: 0.97; to: 1; duration: Theme.dialogDuration; easing.type: Easing.OutCubic }
    }

    // The opening in reverse; the dialog leaves the stack when it is over.
    SequentialAnimation {
        id: closeAnimation
        ParallelAnimation {
            NumberAnimation { target: panel; property: "opacity"; to: 0; duration: Theme.dialogDuration; easing.type: Easing.InCubic }
            NumberAnimation { target: panel; property: "scale"; to: 0.97; duration: Theme.dialogDuration; easing.type: Easing.InCubic }
        }
        ScriptAction {
            // The frame goes first, so no binding of it sees the request deleted under it.
            script: {
                const request = frame.request
                frame.destroy()
                if (request)
                    request.release()
            }
        }
    }

    Rectangle {
        objectName: "barrier"
        anchors.fill: parent
        color: Theme.barrier
        opacity: panel.opacity
    }

    MouseArea {
        objectName: "barrierArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: {
            if (frame.ready && !frame.request.closing)
                frame.request.dismiss()
        }
        onWheel: wheel => wheel.accepted = true
    }

    GlassPanel {
        id: panel
        objectName: "dialogPanel"
        anchors.centerIn: parent
        width: frame.ready ? Ui.dialogWidth(frame.width, frame.request.maxWidth) : 0
        height: Math.min(body.implicitHeight + 2 * padding, Ui.dialogMaxHeight(frame.height))
        padding: 24
        radius: 28
        blur: true
        shadow: true
        tint: Theme.dialogTint
        borderColor: Theme.outline
        backdrop: frame.ready ? frame.host.backdrop : null
        opacity: 0
        scale: 0.97
        Accessible.role: Accessible.Dialog
        Accessible.name: frame.ready ? frame.request.title : ""

        // Clicks on the panel stay on the panel.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            clip: contentHeight > height

            Loader {
                id: body
                width: scroller.width
                focus: true
                active: frame.ready
                sourceComponent: !frame.ready ? null
                               : frame.request.kind === DialogRequest.Confirm ? confirmBody
                               : frame.request.kind === DialogRequest.Prompt ? promptBody
                               : frame.request.kind === DialogRequest.Login ? loginBody
                               : frame.request.content
                onLoaded: {
                    if (item.hasOwnProperty("dialog"))
                        item.dialog = frame.request
                }
            }
        }
    }

    Component {
        id: confirmBody
        ConfirmBody { dialog: frame.request }
    }
    Component {
        id: promptBody
        PromptBody { dialog: frame.request }
    }
    Component {
        id: loginBody
        LoginBody { dialog: frame.request }
    }
}
