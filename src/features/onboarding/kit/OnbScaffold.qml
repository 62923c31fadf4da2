import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Norvi.Ui
import Norvi.Onboarding

// The frame of an onboarding page: the dark background, an optional back control at the top left,
// and the content centred in a vertical scroll view, at most 440 wide. The content's children
// take the column's full width. A page pushed on a StackView closes itself and every page between
// it and the first one once the session turns signed in. Escape goes back where the page has a
// back control.
ObsidianBackground {
    id: root

    default property alias pageContent: column.data
    property bool back: false
    // What the back control does; without it, the page under this one comes back, if any.
    property var backAction: null
    readonly property alias flickable: scroll

    // Pops back to the first page; a page that is the first one, or on no stack, stays.
    function closeOnboarding() {
        const view = C.StackView.view
        if (view && C.StackView.index > 0 && view.depth > 1)
            view.pop(null, C.StackView.Immediate)
    }

    Connections {
        target: OnbSession
        function onCloseRequested() { root.closeOnboarding() }
    }

    Keys.onEscapePressed: event => {
        event.accepted = root.back
        if (root.back)
            root.goBack()
    }

    function holdsFocus() {
        for (let i = Window.activeFocusItem; i; i = i.parent) {
            if (i === root)
                return true
        }
        return false
    }

    // A page coming on top takes the focus unless one of its fields already has it, so Tab
    // starts on this page and no control of the page below keeps the keyboard. It does so as soon
    // as it starts sliding in, when a screen reader already shows it: a key pressed during the
    // slide (Escape at once) reaches this page, not the one going away nor nothing.
    C.StackView.onActivating: {
        if (!holdsFocus())
            forceActiveFocus()
    }

    function goBack() {
        if (typeof backAction === "function") {
            backAction()
            return
        }
        const view = C.StackView.view
        if (view && view.depth > 1)
            view.pop()
    }

    Item {
        id: backRow
        objectName: "backRow"
        visible: root.back
        x: 8
        y: 8
        width: visible ? backButton.width : 0
        height: visible ? backButton.height : 0

        NIconButton {
            id: backButton
            icon: "arrow_back_rounded"
            size: 44
            tooltip: L10n.tr("Назад", "Back")
            action: () => root.goBack()
        }
    }

    Flickable {
        id: scroll
        anchors.top: root.back ? backRow.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 16 + 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        T.ScrollBar.vertical: NScrollBar {}

        Column {
            id: column
            width: Math.min(440, scroll.width - 48)
            x: (scroll.width - width) / 2
            // Centred while the content is shorter than the view, scrolling from the top otherwise.
            y: Math.max(16, (scroll.height - implicitHeight) / 2)
            spacing: 0

            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i) {
                    if (!(children[i] instanceof Repeater))
                        children[i].width = Qt.binding(() => column.width)
                }
            }
        }
    }
}
