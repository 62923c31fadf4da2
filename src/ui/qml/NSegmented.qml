import QtQuick
import Norvi.Ui

// A choice among a few values: `segments` is the ordered list of {value, label}; the segment
// whose value equals `value` is highlighted. A click on any segment, the selected one included,
// reports its value through changed(value). Segments are taller in a phone-wide window. Each
// segment is a radio button to a screen reader and a stop of the Tab order; Left and Right move
// the choice as a click on the neighbour would.
Rectangle {
    id: root

    property var segments: []
    property var value
    signal changed(var value)

    // The neighbour of segment `index` towards `direction` takes the focus and is chosen.
    function step(index, direction) {
        const next = index + direction
        if (next < 0 || next >= segments.length)
            return
        const item = repeater.itemAt(next)
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason)
        changed(segments[next].value)
    }

    readonly property int segmentPadding: Ui.layoutOf(Window.width) === NLayout.Phone ? 12 : 7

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
            id: repeater
            model: root.segments

            delegate: Rectangle {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === root.value

                objectName: "segment" + index
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.focusable: true
                Accessible.onPressAction: root.changed(modelData.value)
                Keys.onReturnPressed: root.changed(modelData.value)
                Keys.onEnterPressed: root.changed(modelData.value)
                Keys.onSpacePressed: root.changed(modelData.value)
                Keys.onLeftPressed: root.step(index, -1)
                Keys.onRightPressed: root.step(index, 1)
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
                    Accessible.ignored: true
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    color: segment.selected ? Theme.text : Theme.textSecondary

                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                }

                // After the label, so the label stays the segment's first child.
                FocusRing {
                    controlRadius: segment.radius
                    gap: 2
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
