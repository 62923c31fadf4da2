import QtQuick
import QtQuick.Templates as T
import Norvi.Ui

// The body of a main tab page: a vertically scrolling column whose children take its full width.
// Phone windows get narrow sides and room at the bottom for the floating navigation bar.
Flickable {
    id: root

    default property alias content: column.data
    readonly property int layout: Ui.layoutOf(Window.width)
    readonly property real sideMargin: layout === NLayout.Phone ? 20 : 32
    readonly property real topMargin: layout === NLayout.Phone ? 16 : 32
    readonly property real bottomMargin: layout === NLayout.Phone ? 112 : 32

    contentWidth: width
    contentHeight: column.implicitHeight + topMargin + bottomMargin
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    T.ScrollBar.vertical: NScrollBar {}

    Column {
        id: column
        x: root.sideMargin
        y: root.topMargin
        width: root.width - 2 * root.sideMargin

        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                if (!(children[i] instanceof Repeater))
                    children[i].width = Qt.binding(() => column.width)
            }
        }
    }
}
