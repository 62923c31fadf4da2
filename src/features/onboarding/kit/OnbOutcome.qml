import QtQuick
import Norvi.Ui

// How something on an onboarding page ended, left-aligned in place of the page's content: an icon
// in its colour, the title, a muted explanation, an optional indeterminate progress bar while the
// page goes on by itself, and the actions one under another. The actions are the children:
//     OnbOutcome { icon: "block_rounded"; iconColor: "#FF4D6D"; title: ...; text: ...
//                  OnbButton { label: ...; action: ... } }
Column {
    id: root

    // A Material icon name.
    property string icon
    property color iconColor: Theme.text
    property string title
    property string text
    property bool progress: false
    default property alias actions: actionColumn.data

    spacing: 0

    NIcon {
        objectName: "outcomeIcon"
        name: root.icon
        size: 40
        color: root.iconColor
    }
    Item { width: 1; height: 16 }
    NText {
        objectName: "outcomeTitle"
        width: root.width
        wrapMode: Text.Wrap
        textStyle: Theme.pageTitle
        text: root.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { width: 1; height: 8 }
    NText {
        objectName: "outcomeText"
        width: root.width
        wrapMode: Text.Wrap
        textStyle: Theme.bodySecondary
        color: Theme.muted
        text: root.text
    }
    Item { width: 1; height: 24; visible: root.progress }
    NProgressBar {
        objectName: "outcomeProgress"
        width: root.width
        height: 4
        visible: root.progress
        Accessible.role: Accessible.ProgressBar
        Accessible.name: root.text
    }
    Item { width: 1; height: 24; visible: actionColumn.visibleChildren.length > 0 }
    Column {
        id: actionColumn
        objectName: "outcomeActions"
        width: root.width
        spacing: 12

        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = Qt.binding(() => actionColumn.width)
        }
    }
}
