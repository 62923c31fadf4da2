import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.App
import Norvi.Approval as Approval
import Norvi.Assist as Assist
import Norvi.Account as Account
import Norvi.Security as Security

// The main window of a signed-in computer: the tabs (IdNav.tabs) with a side bar at 720 px and
// wider or a floating bottom bar below, the realtime connection indicator, the sub-pages the tabs
// open, and the watch that opens each new sign-in request.
Item {
    id: root

    readonly property bool phone: Ui.layoutOf(width) === NLayout.Phone
    // The labels are made in C++ in the language of the moment: reading L10n.isEn follows a change.
    readonly property var tabs: L10n.isEn === undefined ? [] : IdNav.tabs
    readonly property ApprovalWatch approvalWatch: IdApp.approvalWatch
    readonly property alias pages: subPages
    readonly property var stack: root.Window.window ? root.Window.window.stack : null

    // The approval screen goes on the window's page stack, above the shell and any page pushed
    // over it; the watch goes on when it has closed, whoever closed it.
    function openApproval(approval) {
        const page = root.stack ? root.stack.push(approvalScreen, { approval: approval }, C.StackView.Immediate)
                                : null
        const watch = root.approvalWatch
        if (!page) {
            watch.approvalClosed()
            return
        }
        page.closed.connect(() => watch.approvalClosed())
        IdApp.traceNextFrame("approval")
    }

    function pushPage(component, properties) {
        return root.stack ? root.stack.push(component, properties || {}) : null
    }

    // The root's watch runs whether or not there is a window; the shell opens what it finds. A
    // request that came while no view could take it is opened once this shell is in its window.
    Connections {
        target: root.approvalWatch
        function onShowApproval(approval) { root.openApproval(approval) }
    }
    Component.onCompleted: Qt.callLater(() => { if (root.approvalWatch) root.approvalWatch.check() })

    // Toasts rise above the floating bar while it is on screen.
    Binding {
        target: root.Window.window ? root.Window.window.overlay : null
        property: "toastBottomMargin"
        value: 72 + 22 + 16
        when: root.phone && root.visible
        restoreMode: Binding.RestoreBindingOrValue
    }

    SubPages {
        id: subPages
        onAssistWanted: request => root.pushPage(assistScreen, { request: request })
        onContactsWanted: root.pushPage(contactsScreen)
        onSecurityWanted: root.pushPage(securityPage)
        onAddDeviceWanted: root.pushPage(addDevicePage)
        // A new key has to reach the user even if the page that asked for it is gone.
        onNewRecoveryKeyWanted: request => { if (root.pushPage(newKeyPage, { request: request })) request.open() }
        onTabWanted: tab => IdNav.openByName(tab)
    }

    Component {
        id: approvalScreen
        Approval.ApprovalScreen { session: IdApp.session }
    }
    Component {
        id: contactsScreen
        Account.ContactsScreen { session: IdApp.session }
    }
    Component {
        id: securityPage
        Security.SecurityPage { session: IdApp.session; pages: subPages }
    }
    Component {
        id: addDevicePage
        Security.AddDevicePage { session: IdApp.session; pages: subPages }
    }
    Component {
        id: newKeyPage
        NewKeyPage {}
    }
    Component {
        id: assistScreen
        Assist.AssistScreen { session: IdApp.session }
    }

    // Everything the floating bar blurs: the backdrop, the side bar and the page.
    ObsidianBackground {
        id: scene
        objectName: "scene"
        anchors.fill: parent

        SideBar {
            id: sideBar
            objectName: "sideBar"
            visible: !root.phone
            width: 232
            height: parent.height
            tabs: root.tabs
        }

        Item {
            id: pageArea
            anchors.left: root.phone ? parent.left : sideBar.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom

            // A fresh page for each tab, from the tab's entry; the page takes the session and
            // where it asks for sub-pages and other tabs.
            Loader {
                id: page
                objectName: "page"
                width: root.phone ? parent.width : Math.min(parent.width, 760)
                height: parent.height
                x: (parent.width - width) / 2
                property int tab: IdNav.tab
                onTabChanged: root.loadTab(page, tab)
                Component.onCompleted: root.loadTab(page, tab)
            }
        }
    }

    function loadTab(loader, tab) {
        const entry = root.tabs[tab]
        loader.source = ""
        const properties = { objectName: "tabPage_" + entry.name, session: IdApp.session, pages: subPages }
        // What else of the root the page takes (the account tab: settings, background).
        for (const name of entry.services)
            properties[name] = IdApp[name]
        loader.setSource(entry.page, properties)
    }

    BottomBar {
        id: bottomBar
        objectName: "bottomBar"
        visible: root.phone
        backdrop: scene
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.bottomMargin: 22
        tabs: root.tabs
    }
}
