import QtQuick
import Norvi.Ui
import Norvi.Account

// Who is signed in: the avatar, the name, the handle and the e-mail when there is one, and the
// button that opens the profile editor.
GlassPanel {
    id: root
    objectName: "profileCard"

    required property AccountViewModel model

    signal editWanted()

    padding: 16
    implicitHeight: Math.max(avatar.height, texts.implicitHeight) + 32

    NAvatar {
        id: avatar
        anchors.verticalCenter: parent.verticalCenter
        size: 60
        name: root.model.displayName
        seed: root.model.handle
        Accessible.ignored: true
    }
    Column {
        id: texts
        anchors.left: avatar.right
        anchors.leftMargin: 14
        anchors.right: edit.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        NText {
            objectName: "profileName"
            width: parent.width
            text: root.model.displayName
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        NText {
            objectName: "profileHandle"
            width: parent.width
            text: "@" + root.model.handle
            color: Theme.wine
            elide: Text.ElideRight
        }
        NText {
            objectName: "profileEmail"
            visible: root.model.email !== ""
            width: parent.width
            text: root.model.email
            textStyle: Theme.caption
            color: Theme.textSecondary
            elide: Text.ElideRight
        }
    }
    NIconButton {
        id: edit
        objectName: "editProfile"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        size: 34
        icon: "edit_outlined"
        tooltip: L10n.tr("Изменить профиль", "Edit profile")
        action: () => root.editWanted()
    }
}
