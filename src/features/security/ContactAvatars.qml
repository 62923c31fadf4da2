import QtQuick
import Norvi.Ui

// Up to three contact avatars, each overlapping the one before, and a round "+" after them.
Item {
    id: root

    property var avatars: null
    property var action: null
    readonly property int shownCount: avatars ? avatars.count : 0

    implicitWidth: shownCount * 20 + 28 + 4
    implicitHeight: 28

    Repeater {
        model: root.avatars
        // The roles are taken by a wrapper: declared on the avatar itself they would hide its own
        // name and seed, and it would draw "?".
        delegate: Item {
            id: slot
            required property int index
            required property string name
            required property string seed
            objectName: "avatar_" + index
            x: index * 20
            width: 28
            height: 28
            Accessible.ignored: true
            NAvatar {
                anchors.fill: parent
                size: 28
                name: slot.name
                seed: slot.seed
            }
        }
    }

    Rectangle {
        id: plus
        objectName: "addContact"
        x: root.shownCount * 20
        width: 28
        height: 28
        radius: 14
        color: Theme.faintFill
        border.width: 1
        border.color: Theme.faintBorder
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: L10n.tr("Добавить доверенный контакт", "Add a trusted contact")
        Accessible.focusable: true
        Accessible.onPressAction: root.action()
        Keys.onReturnPressed: root.action()
        Keys.onEnterPressed: root.action()
        Keys.onSpacePressed: root.action()

        NIcon {
            anchors.centerIn: parent
            name: "add_rounded"
            size: 16
            color: Theme.text
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.action()
        }
        FocusRing { controlRadius: 14 }
    }
}
