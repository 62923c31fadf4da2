import QtQuick
import Norvi.Ui

// One of the four products: its mark, name and status. A product the overview lists is a button
// that opens its page in the browser; one it does not list is only shown.
GlassPanel {
    id: root

    required property string key
    required property string name
    required property string status
    required property bool connected
    required property bool openable
    signal opened(string product)

    objectName: "product_" + key
    radius: 20
    padding: 14
    // The grid gives the width; a width taken from the content would loop through it.
    implicitWidth: 160
    implicitHeight: content.implicitHeight + 28

    activeFocusOnTab: openable
    Accessible.role: openable ? Accessible.Button : Accessible.StaticText
    Accessible.name: name + ", " + status
    Accessible.focusable: openable
    Accessible.onPressAction: if (openable) root.opened(root.key)
    Keys.onReturnPressed: if (openable) root.opened(root.key)
    Keys.onEnterPressed: if (openable) root.opened(root.key)
    Keys.onSpacePressed: if (openable) root.opened(root.key)

    Column {
        id: content
        width: parent.width
        NProductIcon { product: root.key; size: 38 }
        Item { width: 1; height: 12 }
        NText {
            width: parent.width
            text: root.name
            textStyle: Theme.bodyStrong
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
        Item { width: 1; height: 2 }
        Row {
            width: parent.width
            spacing: 6
            StatusDot {
                id: dot
                visible: root.connected
                anchors.verticalCenter: parent.verticalCenter
            }
            NText {
                objectName: "status"
                width: parent.width - (dot.visible ? dot.width + 6 : 0)
                text: root.status
                font.pixelSize: 12
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    MouseArea {
        x: -root.padding
        y: -root.padding
        width: root.width
        height: root.height
        enabled: root.openable
        cursorShape: root.openable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.opened(root.key)
    }
    FocusRing { target: root; x: -gap - root.padding; y: -gap - root.padding; controlRadius: root.radius }
}
