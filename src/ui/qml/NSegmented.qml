import QtQuick
import Norvi.Ui

// A choice among a few values: `segments` is the ordered list of {value, label}; the segment
// whose value equals `value` is highlighted. A click on any segment, the selected one included,
// reports its value through changed(value). Segments are taller in a phone-wide window.
Rectangle {
    id: root

    property var segments: []
    property var value
    signal changed(var value)

    readonly property int segmentPadding: Ui.layoutOf(Window.width) === "phone" ? 12 : 7

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8
    radius: 14
    color: Qt.rgba(1, 1, 1, 0.04)
    border.color: Qt.rgba(1, 1, 1, 0.08)
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Repeater {
            model: root.segments

            delegate: Rectangle {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === root.value

                objectName: "segment" + index
                implicitWidth: text.implicitWidth + 28
                implicitHeight: text.implicitHeight + 2 * root.segmentPadding
                radius: 10
                color: selected ? Qt.rgba(Theme.wine.r, Theme.wine.g, Theme.wine.b, 0.16) : "transparent"
                border.width: 1
                border.color: selected ? Qt.rgba(Theme.wine.r, Theme.wine.g, Theme.wine.b, 0.45) : "transparent"

                Behavior on color { ColorAnimation { duration: Theme.fast } }
                Behavior on border.color { ColorAnimation { duration: Theme.fast } }

                Text {
                    id: text
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    color: segment.selected ? Theme.text : Theme.textSecondary

                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.changed(segment.modelData.value)
                }
            }
        }
    }
}
