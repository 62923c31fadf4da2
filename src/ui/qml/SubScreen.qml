import QtQuick
import QtQuick.Templates as T
import Norvi.Ui

// A full-window page opened over the shell: a back link in a fixed header, then the title and the
// content, scrolling under it, at most 720 px wide and centred, on the obsidian backdrop. The back
// link pops the page from the stack it is in; on the only page of a stack, or outside one, it does
// nothing. Escape does the same from anywhere on the page.
ObsidianBackground {
    id: root

    property string title
    default property alias content: column.data
    readonly property int layout: Ui.layoutOf(Window.width)
    readonly property real sideMargin: layout === NLayout.Phone ? 20 : 32
    readonly property var stack: T.StackView.view

    function goBack() {
        if (stack && stack.depth > 1)
            stack.pop()
    }

    Keys.onEscapePressed: goBack()
    // The page takes the focus as soon as it starts coming on top, so Tab starts on it and
    // Escape reaches it, also while it is still sliding in.
    T.StackView.onActivating: forceActiveFocus()

    // The back link stays in place while the content scrolls under it.
    Item {
        id: header
        objectName: "subHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 24 + 36

        Item {
            id: headerRow
            y: 24
            height: 36
            width: body.width
            x: body.x

            Item {
                objectName: "backLink"
                width: backRow.implicitWidth + 8
                height: 36
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: L10n.tr("Назад", "Back")
                Accessible.focusable: true
                Accessible.onPressAction: root.goBack()
                Keys.onReturnPressed: root.goBack()
                Keys.onEnterPressed: root.goBack()
                Keys.onSpacePressed: root.goBack()

                FocusRing {
                    controlRadius: 8
                }

                Row {
                    id: backRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    NIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron_left_rounded"
                        size: 22
                        color: Theme.wine
                    }
                    NText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr("Назад", "Back")
                        Accessible.ignored: true
                        textStyle: Theme.bodyStrong
                        color: Theme.wine
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.goBack()
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        T.ScrollBar.vertical: NScrollBar {}

        Column {
            id: body
            y: 0
            width: Math.min(720, flick.width - 2 * root.sideMargin)
            x: (flick.width - width) / 2
            spacing: 0

            Item { width: 1; height: 12 }
            NText {
                width: parent.width
                text: root.title
                Accessible.role: Accessible.Heading
                textStyle: Theme.pageTitle
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16 }
            Column {
                id: column
                width: parent.width

                onChildrenChanged: {
                    for (let i = 0; i < children.length; ++i) {
                        if (!(children[i] instanceof Repeater))
                            children[i].width = Qt.binding(() => column.width)
                    }
                }
            }
        }
    }
}
