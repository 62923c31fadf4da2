import QtQuick
import Norvi.Ui
import Norvi.App

// The navigation of wide windows: the brand, one entry per tab and the connection indicator.
Rectangle {
    id: root

    // IdNav.tabs, as the shell reads them.
    property var tabs: []

    color: Qt.rgba(0, 0, 0, 0.25)

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.divider
    }

    Row {
        id: brand
        x: 16
        y: 24
        spacing: 12
        NorviMark {
            size: 32
            vessel: "id"
        }
        NorviWordmark {
            anchors.verticalCenter: parent.verticalCenter
            size: 14
            suffix: "ID"
        }
    }

    Column {
        anchors.top: brand.bottom
        anchors.topMargin: 32
        x: 16
        width: parent.width - 32
        spacing: 4

        Repeater {
            model: root.tabs.length
            delegate: Rectangle {
                id: entry
                required property int index
                readonly property bool current: IdNav.tab === index
                objectName: "navEntry_" + root.tabs[index].name
                width: parent.width
                height: 44
                radius: 12
                color: current ? Qt.rgba(194 / 255, 30 / 255, 74 / 255, 0x24 / 255)
                               : hover.hovered ? Theme.hover : "transparent"
                Behavior on color { ColorAnimation { duration: 200 } }

                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    NIcon {
                        name: root.tabs[entry.index].icon
                        size: 20
                        color: entry.current ? Theme.secondary : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
                    }
                    NText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.tabs[entry.index].label
                        Accessible.ignored: true
                        font.pixelSize: 15
                        color: entry.current ? Theme.text : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
                    }
                }
                HoverHandler {
                    id: hover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: IdNav.open(entry.index)
                }
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTab
                Accessible.name: root.tabs[entry.index].label
                Accessible.selected: entry.current
                Accessible.focusable: true
                Accessible.onPressAction: IdNav.open(entry.index)
                Keys.onReturnPressed: IdNav.open(entry.index)
                Keys.onEnterPressed: IdNav.open(entry.index)
                Keys.onSpacePressed: IdNav.open(entry.index)

                FocusRing {
                    controlRadius: entry.radius
                }
            }
        }
    }

    Row {
        objectName: "connection"
        x: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: IdApp.online ? Theme.ok : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0x59 / 255)
        }
        NText {
            objectName: "connectionText"
            textStyle: Theme.caption
            // Made in C++ in the language of the moment: reading L10n.isEn follows a change of it.
            text: L10n.isEn === undefined ? "" : IdApp.connectionText
        }
    }
}
