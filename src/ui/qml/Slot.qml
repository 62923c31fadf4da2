import QtQuick

// Holds an item handed in as a property (a leading icon, a trailing badge, an action button) and
// takes its size from it. With fillWidth the item is stretched to the slot's width instead of
// being centred in it.
Item {
    id: slot

    property Item item: null
    property bool fillWidth: false

    // Not item.visible: that follows the slot's own visibility and would keep a hidden slot hidden.
    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? (fillWidth ? item.height : item.implicitHeight) : 0
    visible: item !== null

    property Item placed: null
    property bool placedFilling: false

    function place() {
        if (!item)
            return
        item.parent = slot
        // Only undo what an earlier placement of this same item set.
        if (placed === item) {
            if (placedFilling === fillWidth)
                return
            if (placedFilling) {
                item.anchors.left = undefined
                item.anchors.right = undefined
                item.anchors.top = undefined
            } else {
                item.anchors.centerIn = undefined
            }
        }
        if (fillWidth) {
            item.anchors.left = slot.left
            item.anchors.right = slot.right
            item.anchors.top = slot.top
        } else {
            item.anchors.centerIn = slot
        }
        placed = item
        placedFilling = fillWidth
    }

    onItemChanged: place()
    onFillWidthChanged: place()
}
