import QtQuick
import Norvi.Ui
import Norvi.Hub

// The overview tab: greeting, summary, the recovery warning, help banners, the protection card and
// the products. Everything it shows comes from HubViewModel; this file lays it out.
TabScroll {
    id: root
    objectName: "hubPage"

    required property QtObject session
    // Where the page asks for other tabs and sub-pages (the shell's).
    property SubPages pages: null
    property HubViewModel model: HubViewModel { session: root.session; pages: root.pages }

    readonly property bool phone: layout === NLayout.Phone

    NPage { page: root; model: root.model }

    Item {
        objectName: "hubHeader"
        height: 36 + 16

        NorviWordmark {
            visible: root.phone
            anchors.left: parent.left
            y: (36 - height) / 2
            size: 15
            suffix: "ID"
        }
        NAvatar {
            id: avatar
            objectName: "accountAvatar"
            anchors.right: parent.right
            size: 36
            name: root.model.meName
            seed: root.model.meHandle
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: L10n.tr("Аккаунт", "Account")
            Accessible.focusable: true
            Accessible.onPressAction: root.model.openTab("account")
            Keys.onReturnPressed: root.model.openTab("account")
            Keys.onEnterPressed: root.model.openTab("account")
            Keys.onSpacePressed: root.model.openTab("account")
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.model.openTab("account")
            }
            FocusRing { controlRadius: width / 2 }
        }
    }

    DataLoaderView {
        id: view
        objectName: "hubLoader"
        loader: root.model.loader
        builder: HubBody { model: root.model }
    }
}
