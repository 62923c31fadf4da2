import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.App
import Norvi.Approval as Approval

// The main window of a signed-in computer: the four tabs with a side bar at 720 px and wider or a
// floating bottom bar below, the realtime connection indicator, and the watch that opens each
// new sign-in request.
ObsidianBackground {
    id: root

    readonly property bool phone: Ui.layoutOf(width) === "phone"
    readonly property var tabLabels: [L10n.tr("Обзор", "Overview"), L10n.tr("Защита", "Protection"),
                                      L10n.tr("Псевдонимы", "Aliases"), L10n.tr("Аккаунт", "Account")]
    readonly property var tabIcons: ["radio_button_checked_rounded", "shield_outlined",
                                     "alternate_email_rounded", "person_outlined"]
    readonly property alias approvalWatch: watch

    // The approval screen goes on the window's page stack, above the shell and any open page;
    // the watch goes on when it has closed, whoever closed it.
    function openApproval(approval) {
        const window = root.Window.window
        const page = window ? window.stack.push(approvalScreen, { approval: approval }, C.StackView.Immediate)
                            : null
        if (!page) {
            watch.approvalClosed()
            return
        }
        page.closed.connect(() => watch.approvalClosed())
        IdApp.traceNextFrame("approval")
    }

    ApprovalWatch {
        id: watch
        session: IdApp.session
        active: root.visible
        onShowApproval: approval => root.openApproval(approval)
    }

    // The watch looks for the first time once the shell has been drawn, or at once when the
    // window is hidden (a start in the tray draws no frame until a request brings it up).
    Connections {
        target: root.Window.window
        enabled: !watch.started
        function onFrameSwapped() { watch.start() }
    }
    Component.onCompleted: Qt.callLater(() => {
        const window = root.Window.window
        if (!watch.started && (!window || !window.visible))
            watch.start()
    })

    Component {
        id: approvalScreen
        Approval.ApprovalScreen { session: IdApp.session }
    }

    SideBar {
        id: sideBar
        objectName: "sideBar"
        visible: !root.phone
        width: 232
        height: parent.height
        labels: root.tabLabels
        icons: root.tabIcons
    }

    Item {
        id: pageArea
        anchors.left: root.phone ? parent.left : sideBar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Loader {
            id: page
            objectName: "page"
            width: root.phone ? parent.width : Math.min(parent.width, 760)
            height: parent.height
            x: (parent.width - width) / 2
            // A fresh page for each tab.
            sourceComponent: tabPage
            property int tab: IdNav.tab
            onTabChanged: { sourceComponent = null; sourceComponent = tabPage }
        }
    }

    Component {
        id: tabPage
        TabPage {
            objectName: "tabPage_" + IdNav.tabName
            title: root.tabLabels[IdNav.tab]
            bottomInset: root.phone ? 72 + 22 : 0
        }
    }

    BottomBar {
        id: bottomBar
        objectName: "bottomBar"
        visible: root.phone
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.bottomMargin: 22
        labels: root.tabLabels
        icons: root.tabIcons
    }
}
