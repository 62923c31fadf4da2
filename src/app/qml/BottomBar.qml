import QtQuick
import Norvi.Ui
import Norvi.App

// The navigation of narrow windows: a floating bar over a blur of the page behind it.
GlassPanel {
    id: root

    // IdNav.tabs, as the shell reads them.
    property var tabs: []

    height: 72
    radius: 24
    blur: true
    tint: Theme.glassTint
    borderColor: Theme.faintBorder

    Row {
        width: root.width
        height: root.height

        Repeater {
            model: root.tabs.length
            delegate: Item {
                id: entry
                required property int index
                readonly property bool current: IdNav.tab === index
                readonly property color tone: current ? Theme.text : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
                objectName: "barEntry_" + root.tabs[index].name
                width: root.width / Math.max(1, root.tabs.length)
                height: 72

                Column {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 72)
                    spacing: 4
                    NIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: root.tabs[entry.index].icon
                        size: 22
                        color: entry.current ? Theme.secondary : entry.tone
                    }
                    NText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: root.tabs[entry.index].label
                        Accessible.ignored: true
                        font.pixelSize: 10
                        lineHeight: 12
                        color: entry.tone
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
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
                    // Inside the entry: the bar's rounded glass would cut a ring drawn outside it.
                    gap: -4
                    controlRadius: 16
                }
            }
        }
    }
}
