import QtQuick
import QtTest
import Norvi.Ui
import Norvi.UiTest

Item {
    id: root
    width: 800
    height: 600

    TestCase {
        id: testCase
        name: "DataLoader"
        when: windowShown

        FakeSession { id: fakeSession }

        // Each load hands out a promise the test settles.
        property var pending: []
        property int loads: 0
        function load() {
            loads += 1
            return new Promise((resolve, reject) => pending.push({ resolve: resolve, reject: reject }))
        }
        function settleNext(ok, value) {
            tryVerify(() => pending.length > 0)
            const p = pending.shift()
            if (ok)
                p.resolve(value)
            else
                p.reject(value)
        }

        Component {
            id: viewComponent
            DataLoaderView {
                id: view
                anchors.fill: parent
                loader: DataLoader {
                    session: fakeSession
                    load: testCase.load
                }
                builder: Component {
                    Text { objectName: "content"; text: "items: " + view.loader.data.count }
                }
            }
        }

        function init() {
            pending = []
            loads = 0
            L10n.locale = "en"
        }

        function test_firstFailureThenRetry() {
            const view = createTemporaryObject(viewComponent, root)
            compare(view.loader.state, DataLoader.Loading)
            const spinner = findChild(view, "loading")
            verify(spinner.visible)
            compare(spinner.y, 96)
            settleNext(false, { code: "NETWORK" })
            tryCompare(view.loader, "state", DataLoader.Failed)
            const error = findChild(view, "error")
            verify(error.visible)
            compare(error.title, "No connection to the server")
            compare(error.icon, "cloud_off_rounded")
            compare(error.message, "")
            const retry = findChild(view, "retry")
            compare(retry.label, "Retry")
            compare(retry.kind, "glass")
            compare(retry.icon, "refresh")
            mouseClick(retry)
            compare(view.loader.state, DataLoader.Loading)
            settleNext(true, { count: 3 })
            tryCompare(view.loader, "state", DataLoader.Ready)
            tryCompare(findChild(view, "page"), "status", Loader.Ready)
            compare(findChild(view, "content").text, "items: 3")
            compare(loads, 2)
        }

        function test_reloadFailureKeepsThePage() {
            const view = createTemporaryObject(viewComponent, root)
            settleNext(true, { count: 1 })
            tryCompare(view.loader, "state", DataLoader.Ready)
            fakeSession.bumpRevision()
            compare(loads, 2)
            compare(view.loader.state, DataLoader.Ready) // no spinner during a reload
            settleNext(false, { code: "NETWORK" })
            tryVerify(() => view.loader.errorText !== "")
            compare(view.loader.state, DataLoader.Ready)
            compare(findChild(view, "content").text, "items: 1")
        }

        function test_onlyANewRevisionReloads() {
            const view = createTemporaryObject(viewComponent, root)
            settleNext(true, { count: 1 })
            tryCompare(view.loader, "state", DataLoader.Ready)
            fakeSession.notifyWithoutRevision()
            compare(loads, 1)
            fakeSession.bumpRevision()
            compare(loads, 2)
            settleNext(true, { count: 2 })
            tryCompare(findChild(view, "content"), "text", "items: 2")
        }

        function test_errorTextFollowsTheLanguage() {
            const view = createTemporaryObject(viewComponent, root)
            settleNext(false, { code: "RATE_LIMITED" })
            tryCompare(view.loader, "state", DataLoader.Failed)
            const error = findChild(view, "error")
            compare(error.title, "Too many attempts. Please wait a little.")
            L10n.locale = "ru"
            compare(error.title, "Слишком много попыток. Подождите немного.")
            compare(findChild(view, "retry").label, "Повторить")
        }

        function test_aThrowingLoadShowsTheGenericError() {
            const view = createTemporaryObject(viewComponent, root)
            view.loader.load = function () { throw new Error("bad") }
            settleNext(false, new Error("no code"))
            tryCompare(view.loader, "state", DataLoader.Failed)
            compare(findChild(view, "error").title, "The action failed. Please try again.")
            mouseClick(findChild(view, "retry"))
            tryCompare(view.loader, "state", DataLoader.Failed)
        }

        function test_lateResultAfterTheViewIsGone() {
            const view = createTemporaryObject(viewComponent, root)
            tryVerify(() => pending.length === 1)
            view.destroy()
            tryVerify(() => !findChild(root, "loading"))
            settleNext(true, { count: 9 })
            // Nothing to show it in, and nothing breaks.
            wait(0)
        }
    }
}
