import QtQuick
import QtQuick.Templates as T
import QtTest
import Norvi.Ui

Item {
    id: root
    width: 1000
    height: 700

    Rectangle {
        id: marker
        width: 4
        height: 4
        color: "red"
    }

    TestCase {
        id: testCase
        name: "Layout"
        when: windowShown

        Component {
            id: groupOf
            RowGroup {
                width: 400
                property int rowCount: 0
                Repeater {
                    model: rowCount
                    ListRow { title: "Row " + index; subtitle: Sub { text: "detail" } }
                }
            }
        }
        Component {
            id: fixedGroup
            RowGroup {
                width: 400
                ListRow { objectName: "a"; title: "A"; subtitle: Sub { text: "a" } }
                ListRow { objectName: "b"; title: "B"; subtitle: Sub { text: "b" } }
                ListRow {
                objectName: "c"
                title: "C"
                subtitle: Sub { text: "c" }
                visible: false
            }
            }
        }

        function test_dividersOnlyBetweenRows_data() {
            return [
                { tag: "one row", rows: 1, dividers: 0 },
                { tag: "two rows", rows: 2, dividers: 1 },
                { tag: "three rows", rows: 3, dividers: 2 },
            ]
        }
        function test_dividersOnlyBetweenRows(data) {
            const group = createTemporaryObject(groupOf, root, { rowCount: data.rows })
            tryCompare(group, "dividerCount", data.dividers)
            const dividers = findChildren(group, "divider")
            compare(dividers.length, data.dividers)
            for (let i = 0; i < dividers.length; ++i) {
                compare(dividers[i].x, 16)
                compare(dividers[i].width, 400 - 32)
                compare(dividers[i].height, 1)
                // Between two rows, never above the first.
                verify(dividers[i].y > 0 && dividers[i].y < group.height)
            }
            compare(group.radius, 22)
            verify(!group.blurring)
        }

        function test_hiddenRowsGetNoDivider() {
            const group = createTemporaryObject(fixedGroup, root)
            compare(group.dividerCount, 1)
        }

        function findChildren(item, name) {
            const found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name)
                    found.push(child)
                found.push(...findChildren(child, name))
            }
            return found
        }

        Component {
            id: row
            ListRow { width: 400; title: "Title"; subtitle: Sub { text: "Sub" } }
        }
        property int taps: 0
        function test_listRow() {
            const plain = createTemporaryObject(row, root)
            verify(plain.height >= 56)
            compare(plain.cursorShape, Qt.ArrowCursor)
            taps = 0
            const tappable = createTemporaryObject(row, root, { action: () => taps += 1 })
            compare(tappable.cursorShape, Qt.PointingHandCursor)
            // Its empty areas are clickable too.
            mouseClick(tappable, tappable.width - 5, 5)
            compare(taps, 1)
        }

        Component {
            id: ring
            ProtectionRing { size: 152; stroke: 9 }
        }
        function test_ringClamps_data() {
            return [
                { tag: "0", value: 0, clamped: 0 },
                { tag: "0.25", value: 0.25, clamped: 0.25 },
                { tag: "1.3", value: 1.3, clamped: 1 },
                { tag: "negative", value: -1, clamped: 0 },
            ]
        }
        function test_ringClamps(data) {
            const r = createTemporaryObject(ring, root, { value: data.value })
            compare(r.canvas.clampedValue, data.clamped)
            compare(r.width, 152)
        }
        function test_ringRepaintsOnlyWhenItsDrawingChanges() {
            const r = createTemporaryObject(ring, root, { value: 1.3 })
            tryVerify(() => r.canvas.paintCount >= 1)
            const painted = r.canvas.paintCount
            r.value = 1.5 // still a full ring
            marker.color = marker.color === Qt.color("red") ? "green" : "red"
            waitForRendering(marker) // a frame goes by without painting the ring again
            compare(r.canvas.paintCount, painted)
            r.value = 0.5
            tryCompare(r.canvas, "paintCount", painted + 1)
        }

        Component {
            id: avatar
            NAvatar { size: 40 }
        }
        function test_avatarColoursFollowTheSeed() {
            const a = createTemporaryObject(avatar, root, { name: "Anna Petrova", seed: "anna" })
            const b = createTemporaryObject(avatar, root, { name: "Анна", seed: "ANNA" })
            compare(a.colorIndex, b.colorIndex)
            compare(a.initials, "AP")
            compare(b.initials, "АН")
            const c = createTemporaryObject(avatar, root, { name: "x" })
            compare(c.colorIndex, Ui.avatarColorIndex("X", ""))
        }

        // The back link of a sub-page pops it, unless it is the only page.
        Component {
            id: subScreen
            SubScreen { title: "Devices" }
        }
        Component {
            id: stackComponent
            T.StackView {
                width: 600
                height: 500
            }
        }
        function test_backLinkOnTheOnlyPageDoesNothing() {
            const alone = createTemporaryObject(subScreen, root, { width: 600, height: 500 })
            mouseClick(findChild(alone, "backLink"))
            verify(alone.visible)

            const stack = createTemporaryObject(stackComponent, root)
            const only = stack.push(subScreen, {}, T.StackView.Immediate)
            compare(stack.depth, 1)
            mouseClick(findChild(only, "backLink"))
            compare(stack.depth, 1)
        }
        function test_backLinkPops() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(subScreen, {}, T.StackView.Immediate)
            const top = stack.push(subScreen, { title: "Sessions" }, T.StackView.Immediate)
            compare(stack.depth, 2)
            tryCompare(top, "visible", true)
            mouseClick(findChild(top, "backLink"))
            tryCompare(stack, "depth", 1)
        }

        Component {
            id: tabScroll
            TabScroll {
                anchors.fill: parent
                Rectangle { objectName: "child"; height: 50; color: "red" }
            }
        }
        function test_tabScrollMargins_data() {
            return [
                { tag: "phone", width: 719, side: 20, top: 16, bottom: 112 },
                { tag: "tablet", width: 720, side: 32, top: 32, bottom: 32 },
                { tag: "desktop", width: 1200, side: 32, top: 32, bottom: 32 },
            ]
        }
        function test_tabScrollMargins(data) {
            const window = root.Window.window
            const before = window.width
            window.width = data.width
            tryCompare(window, "width", data.width)
            const scroll = createTemporaryObject(tabScroll, root)
            compare(scroll.sideMargin, data.side)
            compare(scroll.topMargin, data.top)
            compare(scroll.bottomMargin, data.bottom)
            const child = findChild(scroll, "child")
            // Children take the full width between the margins.
            compare(child.width, scroll.width - 2 * data.side)
            window.width = before
        }

        function test_layoutOf_data() {
            return [
                { tag: "719", width: 719, layout: NLayout.Phone },
                { tag: "720", width: 720, layout: NLayout.Tablet },
                { tag: "1099", width: 1099, layout: NLayout.Tablet },
                { tag: "1100", width: 1100, layout: NLayout.Desktop },
            ]
        }
        function test_layoutOf(data) {
            compare(Ui.layoutOf(data.width), data.layout)
        }

        Component {
            id: overline
            NOverline { label: "Trusted contacts" }
        }
        function test_overlineIsUpperCase() {
            const o = createTemporaryObject(overline, root)
            compare(o.text, "TRUSTED CONTACTS")
            compare(o.font.pixelSize, 11)
            fuzzyCompare(o.font.letterSpacing, 1.76, 1 / 64)
        }
    }
}
