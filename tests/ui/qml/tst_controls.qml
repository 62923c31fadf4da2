import QtQuick
import QtTest
import Norvi.Ui

Item {
    id: root
    width: 800
    height: 600

    TestCase {
        id: testCase
        name: "Controls"
        when: windowShown

        property int clicks: 0
        function count() { clicks += 1 }

        Component {
            id: buttonComponent
            NButton { label: "Save" }
        }
        Component {
            id: iconButtonComponent
            NIconButton { icon: "content_copy_rounded"; tooltip: "Copy" }
        }
        Component {
            id: toggleComponent
            NToggle {}
        }
        Component {
            id: segmentedComponent
            NSegmented {
                segments: [{ value: "ru", label: "Русский" }, { value: "en", label: "English" }]
                value: "ru"
            }
        }
        Component {
            id: noticeComponent
            NNotice { width: 360; message: "Something to know" }
        }
        Component {
            id: emptyComponent
            NEmptyState { width: 400; height: 300; icon: "inbox_rounded"; title: "Nothing here" }
        }
        SignalSpy { id: spy }

        function init() {
            clicks = 0
            spy.clear()
            spy.target = null
            spy.signalName = ""
        }

        // Enabled, disabled and busy buttons: opacity, clicks, cursor, hover look and glow.
        function test_buttonStates_data() {
            return [
                { tag: "enabled primary", action: true, busy: false, kind: "primary",
                  opacity: 1, clicks: 1, cursor: Qt.PointingHandCursor, glow: true, hover: true, spinner: false },
                { tag: "disabled primary", action: false, busy: false, kind: "primary",
                  opacity: 0.45, clicks: 0, cursor: Qt.ArrowCursor, glow: false, hover: false, spinner: false },
                { tag: "busy primary with an action", action: true, busy: true, kind: "primary",
                  opacity: 1, clicks: 0, cursor: Qt.ArrowCursor, glow: false, hover: false, spinner: true },
                { tag: "busy glass without an action", action: false, busy: true, kind: "glass",
                  opacity: 1, clicks: 0, cursor: Qt.ArrowCursor, glow: false, hover: false, spinner: true },
                { tag: "enabled ghost", action: true, busy: false, kind: "ghost",
                  opacity: 1, clicks: 1, cursor: Qt.PointingHandCursor, glow: false, hover: true, spinner: false },
                { tag: "disabled danger", action: false, busy: false, kind: "danger",
                  opacity: 0.45, clicks: 0, cursor: Qt.ArrowCursor, glow: false, hover: false, spinner: false },
            ]
        }
        function test_buttonStates(data) {
            const button = createTemporaryObject(buttonComponent, root, {
                kind: data.kind, busy: data.busy, icon: "add_rounded",
                action: data.action ? testCase.count : null })
            tryCompare(button, "opacity", data.opacity)
            compare(button.cursorShape, data.cursor)
            compare(button.glowing, data.glow)
            tryCompare(findChild(button, "glow"), "visible", data.glow)
            compare(findChild(button, "spinner").visible, data.spinner)
            mouseMove(button, 10, 10)
            tryCompare(button, "hovered", true)
            compare(button.hoverLook, data.hover)
            mouseClick(button)
            compare(clicks, data.clicks)
        }

        // The hover flag survives a change of parameters: enabled under the pointer, the hover look
        // shows at once.
        function test_buttonHoverSurvivesEnabling() {
            const button = createTemporaryObject(buttonComponent, root, { action: null })
            mouseMove(button, 5, 5)
            tryCompare(button, "hovered", true)
            verify(!button.hoverLook)
            button.action = testCase.count
            verify(button.hoverLook)
        }

        function test_buttonSizes_data() {
            return [
                { tag: "regular", compact: false, height: 42, font: 14 },
                { tag: "compact", compact: true, height: 34, font: 13 },
            ]
        }
        function test_buttonSizes(data) {
            const button = createTemporaryObject(buttonComponent, root, { compact: data.compact })
            compare(button.height, data.height)
            compare(findChild(button, "label").font.pixelSize, data.font)
        }

        function test_buttonLabelElides() {
            const button = createTemporaryObject(buttonComponent, root, {
                label: "A label far longer than the little space this button has", width: 160,
                action: testCase.count })
            const label = findChild(button, "label")
            verify(label.truncated)
            compare(label.lineCount, 1)
            verify(label.width <= button.width - 2 * button.horizontalPadding)
        }

        function test_iconButton_data() {
            return [
                { tag: "enabled", action: true, alpha: 1, cursor: Qt.PointingHandCursor, hover: true },
                { tag: "disabled with a colour", action: false, alpha: 0.35, cursor: Qt.ArrowCursor, hover: false },
            ]
        }
        function test_iconButton(data) {
            const button = createTemporaryObject(iconButtonComponent, root, {
                color: Qt.rgba(0.3, 0.9, 0.5, 0.5), action: data.action ? testCase.count : null })
            fuzzyCompare(button.iconColor.a, data.alpha, 0.01)
            compare(button.cursorShape, data.cursor)
            mouseMove(button, 5, 5)
            tryCompare(button, "hovered", true)
            tryCompare(findChild(button, "hoverFill"), "opacity", data.hover ? 1 : 0)
            mouseClick(button)
            compare(clicks, data.action ? 1 : 0)
        }

        function test_toggleNeverFlipsByItself_data() {
            return [
                { tag: "on asks for off", value: true, requested: false },
                { tag: "off asks for on", value: false, requested: true },
            ]
        }
        function test_toggleNeverFlipsByItself(data) {
            const toggle = createTemporaryObject(toggleComponent, root, { value: data.value })
            spy.target = toggle
            spy.signalName = "changed"
            mouseClick(toggle)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], data.requested)
            compare(toggle.value, data.value)
            compare(toggle.knobX, data.value ? toggle.width - 20 : 4)
        }

        function test_busyToggle_data() {
            return [
                { tag: "busy on", value: true },
                { tag: "busy off", value: false },
            ]
        }
        function test_busyToggle(data) {
            const toggle = createTemporaryObject(toggleComponent, root, { value: data.value, busy: true })
            spy.target = toggle
            spy.signalName = "changed"
            mouseClick(toggle)
            compare(spy.count, 0)
            compare(toggle.cursorShape, Qt.ArrowCursor)
            const spinner = findChild(toggle, "spinner")
            verify(spinner.visible)
            // The spinner sits where the knob is: on the side of the current value.
            const knob = findChild(toggle, "knob")
            tryCompare(knob, "x", data.value ? toggle.width - 20 : 4)
            compare(toggle.opacity, 1)
        }

        function test_segmentedReportsEveryClick() {
            const segmented = createTemporaryObject(segmentedComponent, root)
            spy.target = segmented
            spy.signalName = "changed"
            mouseClick(findChild(segmented, "segment0"))
            mouseClick(findChild(segmented, "segment1"))
            compare(spy.count, 2)
            compare(spy.signalArguments[0][0], "ru") // the selected one too
            compare(spy.signalArguments[1][0], "en")
            compare(segmented.value, "ru")
        }

        function test_segmentedPaddingFollowsWindowWidth_data() {
            return [
                { tag: "719", width: 719, padding: 12 },
                { tag: "720", width: 720, padding: 7 },
                { tag: "1100", width: 1100, padding: 7 },
            ]
        }
        function test_segmentedPaddingFollowsWindowWidth(data) {
            const window = root.Window.window
            const before = window.width
            window.width = data.width
            tryCompare(window, "width", data.width)
            const segmented = createTemporaryObject(segmentedComponent, root)
            compare(segmented.segmentPadding, data.padding)
            const segment = findChild(segmented, "segment0")
            compare(segment.height, segment.children[0].implicitHeight + 2 * data.padding)
            window.width = before
        }

        function test_noticeDefaultIcons_data() {
            return [
                { tag: "danger", tone: "danger", icon: "", shown: "error_outline_rounded" },
                { tag: "ok", tone: "ok", icon: "", shown: "info_outline_rounded" },
                { tag: "neutral", tone: "neutral", icon: "", shown: "info_outline_rounded" },
                { tag: "warning", tone: "warning", icon: "", shown: "info_outline_rounded" },
                { tag: "wine", tone: "wine", icon: "", shown: "info_outline_rounded" },
                { tag: "given icon wins", tone: "danger", icon: "lock_rounded", shown: "lock_rounded" },
            ]
        }
        function test_noticeDefaultIcons(data) {
            const notice = createTemporaryObject(noticeComponent, root, { tone: data.tone, icon: data.icon })
            compare(findChild(notice, "icon").name, data.shown)
            const accent = Theme.toneColor(data.tone)
            fuzzyCompare(notice.color.a, 0.08, 0.01)
            fuzzyCompare(notice.border.color.a, 0.35, 0.01)
            if (data.tone !== "neutral")
                fuzzyCompare(notice.color.r, accent.r, 0.01)
        }

        function test_emptyStateWithoutMessageOrAction() {
            const empty = createTemporaryObject(emptyComponent, root)
            verify(!findChild(empty, "message").visible)
            verify(!findChild(empty, "action").visible)
            verify(findChild(empty, "title").visible)
            // Only as tall as icon and title.
            verify(empty.implicitHeight < 32 + 10 + 2 * 26 + 1)
        }
    }
}
