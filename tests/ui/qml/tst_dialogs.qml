import QtQuick
import QtTest
import Norvi.Ui

Item {
    id: root
    width: 1000
    height: 700

    Rectangle {
        id: page
        anchors.fill: parent
        color: "#200010"
    }
    NOverlay {
        id: overlay
        width: root.width
        height: root.height
        backdrop: page
    }
    Item { id: orphan }

    TestCase {
        id: testCase
        name: "Dialogs"
        when: windowShown

        property var outcome
        property bool settled: false
        function track(promise) {
            settled = false
            outcome = undefined
            promise.then(value => { outcome = value; settled = true })
        }
        function frame() {
            const frames = Array.from(overlay.children).filter(c => c.objectName === "dialogFrame")
            return frames.length ? frames[frames.length - 1] : null
        }
        function field() { return findChild(frame(), "promptField") }
        function waitUntilOpen() {
            tryVerify(() => frame() !== null)
            tryCompare(frame().panel, "opacity", 1)
        }
        function waitUntilClosed() {
            tryVerify(() => settled)
            tryVerify(() => frame() === null)
            tryCompare(overlay, "dialogCount", 0)
        }

        function cleanup() {
            overlay.visible = true
            overlay.width = Qt.binding(() => root.width)
            if (frame()) {
                overlay.dismissTop()
                tryVerify(() => frame() === null)
            }
            overlay.hideToast()
        }

        function test_promptReturns_data() {
            return [
                { tag: "trimmed", options: {}, typed: "   Anna  ", returned: "Anna" },
                { tag: "empty text without validate", options: {}, typed: "", returned: "" },
                { tag: "validate sees the trimmed text", options: { validate: t => t === "ok" },
                  typed: "  ok ", returned: "ok" },
                { tag: "initial text", options: { initial: " start " }, typed: null, returned: "start" },
            ]
        }
        function test_promptReturns(data) {
            track(Dialogs.promptText(page, "Title", "Save", data.options))
            waitUntilOpen()
            tryVerify(() => field().activeFocus)
            if (data.typed !== null) {
                field().text = ""
                for (const ch of data.typed)
                    keyClick(ch)
            }
            keyClick(Qt.Key_Return)
            waitUntilClosed()
            compare(outcome, data.returned)
        }

        function test_enterOnInvalidTextKeepsThePromptOpen() {
            const seen = []
            track(Dialogs.promptText(page, "Alias", "Create", {
                validate: t => { seen.push(t); return t.length >= 3 } }))
            waitUntilOpen()
            keyClick("a")
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            const action = findChild(frame(), "actionButton")
            verify(!action.active)
            verify(!settled)
            compare(frame().request.closing, false)
            verify(seen.every(t => t === t.trim()))
            // Once valid, the action button submits.
            keyClick("b")
            keyClick("c")
            verify(action.active)
            mouseClick(action)
            waitUntilClosed()
            compare(outcome, "a bc")
        }

        function test_promptCancel_data() {
            return [
                { tag: "Cancel button", how: "cancel" },
                { tag: "click outside", how: "barrier" },
                { tag: "Escape", how: "escape" },
            ]
        }
        function test_promptCancel(data) {
            track(Dialogs.promptText(page, "Title", "Save", { initial: "something" }))
            waitUntilOpen()
            if (data.how === "cancel")
                mouseClick(findChild(frame(), "cancelButton"))
            else if (data.how === "barrier")
                mouseClick(overlay, 10, 10)
            else
                keyClick(Qt.Key_Escape)
            waitUntilClosed()
            compare(outcome, undefined)
        }

        function test_confirm_data() {
            return [
                { tag: "confirm", how: "confirm", danger: false, result: true },
                { tag: "Cancel", how: "cancel", danger: false, result: false },
                { tag: "click outside is the same as Cancel", how: "barrier", danger: true, result: false },
            ]
        }
        function test_confirm(data) {
            track(Dialogs.showNConfirm(page, "Remove the device?", "It will be signed out.", "Remove",
                                       { danger: data.danger }))
            waitUntilOpen()
            const icon = findChild(frame(), "headingIcon")
            compare(icon.name, data.danger ? "warning_amber_rounded" : "help_outline_rounded")
            compare(findChild(frame(), "confirmButton").kind, data.danger ? "danger" : "primary")
            compare(findChild(frame(), "cancelButton").kind, "ghost")
            if (data.how === "confirm")
                mouseClick(findChild(frame(), "confirmButton"))
            else if (data.how === "cancel")
                mouseClick(findChild(frame(), "cancelButton"))
            else
                mouseClick(overlay, 5, overlay.height - 5)
            waitUntilClosed()
            compare(outcome, data.result)
        }

        function test_clickInsideThePanelDoesNotDismiss() {
            track(Dialogs.showNConfirm(page, "Title", "Message", "OK"))
            waitUntilOpen()
            mouseClick(frame().panel, 30, 30)
            verify(!frame().request.closing)
            mouseClick(findChild(frame(), "cancelButton"))
            waitUntilClosed()
        }

        Component {
            id: tallContent
            Column {
                property var dialog
                Repeater {
                    model: 40
                    Rectangle { width: 100; height: 40; color: "#40ffffff" }
                }
            }
        }
        Component {
            id: shortContent
            Item {
                property var dialog
                implicitHeight: 100
                MouseArea { objectName: "choose"; anchors.fill: parent; onClicked: dialog.close(7) }
            }
        }

        function test_dialogGeometry_data() {
            return [
                { tag: "tall content is capped at 88 %", content: tallContent, width: 560, height: 700 * 0.88, panelWidth: 560 },
                { tag: "short content", content: shortContent, width: 560, height: 100 + 48, panelWidth: 560 },
                { tag: "narrow dialog", content: shortContent, width: 300, height: 148, panelWidth: 300 },
            ]
        }
        function test_dialogGeometry(data) {
            track(Dialogs.showNDialog(page, data.content, { width: data.width }))
            waitUntilOpen()
            const panel = frame().panel
            compare(panel.height, data.height)
            compare(panel.width, data.panelWidth)
            compare(panel.radius, 28)
            verify(panel.blurring)
            overlay.dismissTop()
            waitUntilClosed()
        }

        function test_dialogKeepsSideMargins() {
            overlay.width = 400
            track(Dialogs.showNDialog(page, shortContent))
            waitUntilOpen()
            compare(frame().panel.width, 400 - 32)
            mouseClick(findChild(frame(), "choose"))
            waitUntilClosed()
            compare(outcome, 7)
        }

        function test_toastWidth_data() {
            return [
                { tag: "150 px window", width: 150, toast: 200 },
                { tag: "600 px window", width: 600, toast: 520 },
                { tag: "400 px window", width: 400, toast: 376 },
                { tag: "2000 px window", width: 2000, toast: 520 },
            ]
        }
        function test_toastWidth(data) {
            overlay.width = data.width
            Dialogs.showNToast(page, "Address copied")
            const toast = findChild(overlay, "toast")
            tryCompare(toast, "opacity", 1)
            compare(toast.width, data.toast)
        }

        function test_toastReplacesTheShownOne() {
            Dialogs.showNToast(page, "First")
            const toast = findChild(overlay, "toast")
            tryCompare(toast, "opacity", 1)
            Dialogs.showNToast(page, "Failed", { error: true })
            compare(findChild(overlay, "toastText").text, "Failed")
            compare(findChild(overlay, "toastIcon").name, "error_outline_rounded")
            compare(findChild(overlay, "toastIcon").color, Theme.danger)
            Dialogs.showNToast(page, "Saved")
            compare(findChild(overlay, "toastIcon").name, "check_circle_outline_rounded")
            compare(findChild(overlay, "toastIcon").color, Theme.ok)
        }

        Component {
            id: pageComponent
            Item {}
        }
        Component {
            id: windowContent
            Item {
                property alias overlay: innerOverlay
                anchors.fill: parent
                Item { id: content; anchors.fill: parent }
                NOverlay { id: innerOverlay; anchors.fill: parent; backdrop: content }
            }
        }

        // A window closed with a dialog open answers the waiting code as if it was dismissed.
        function test_overlayGoneWithAnOpenDialog() {
            failOnWarning(/./)
            const other = windowContent.createObject(root)
            overlay.visible = false
            track(Dialogs.showNConfirm(other, "Leave?", "", "Leave"))
            tryVerify(() => other.overlay.dialogCount === 1)
            other.destroy()
            tryVerify(() => settled)
            compare(outcome, false)
        }
        function test_attempt_data() {
            return [
                { tag: "completes", fails: false, gone: false, result: true, toast: "" },
                { tag: "fails with a code", fails: true, gone: false, result: false,
                  toast: "No connection to the server" },
                { tag: "fails after the page is gone", fails: true, gone: true, result: false, toast: "" },
            ]
        }
        function test_attempt(data) {
            L10n.locale = "en"
            overlay.hideToast()
            const context = pageComponent.createObject(root)
            let release
            const gate = new Promise((resolve, reject) => release = () => data.fails ? reject({ code: "NETWORK" }) : resolve())
            track(Dialogs.attempt(context, () => gate))
            if (data.gone)
                context.destroy()
            wait(0)
            release()
            tryVerify(() => settled)
            compare(outcome, data.result)
            compare(overlay.toastShown, data.toast !== "")
            if (data.toast !== "") {
                compare(overlay.toastText, data.toast)
                verify(overlay.toastError)
            }
            if (!data.gone)
                context.destroy()
        }

        function test_noHostNoToast() {
            const detached = orphan
            orphan.parent = null
            compare(Ui.hostOf(detached), null)
            Dialogs.showNToast(detached, "lost")
            verify(!overlay.toastShown)
            orphan.parent = root
        }
    }
}
