import QtQuick
import Norvi.Ui

// Rows on a glass panel, with a 1 px divider between each two neighbours (none above the first
// or below the last), indented 16 px from both sides.
GlassPanel {
    id: root

    default property alias rows: column.data
    readonly property var shownRows: {
        const list = []
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.visible && !(child instanceof Repeater))
                list.push(child)
        }
        return list
    }
    readonly property int dividerCount: Math.max(0, shownRows.length - 1)

    radius: 22
    padding: 0
    blur: false
    shadow: false
    implicitWidth: 360
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width

        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = Qt.binding(() => column.width)
        }
    }

    Repeater {
        model: root.dividerCount

        delegate: Rectangle {
            required property int index
            objectName: "divider"
            x: 16
            y: root.shownRows[index + 1].y
            width: root.width - 32
            height: 1
            color: Theme.divider
        }
    }
}
