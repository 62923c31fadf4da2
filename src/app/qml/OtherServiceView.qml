import QtQuick
import Norvi.Ui
import Norvi.App

// Shown while this computer is enrolled with another Norvi ID service than the settings name.
// Nothing is signed for the configured service until the user goes back or signs out.
ObsidianBackground {
    id: root

    // A property, so a test reaches the view's model.
    property OtherServiceViewModel model: OtherServiceViewModel {
        session: IdApp.session
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        NorviMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 72
            vessel: "id"
            Accessible.ignored: true
        }
        NText {
            objectName: "otherServiceTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.sectionTitle
            text: root.model.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        NText {
            objectName: "otherServiceExplanation"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            text: root.model.explanation
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        NText {
            objectName: "otherServiceFailure"
            width: parent.width
            visible: root.model.state === OtherServiceViewModel.Failed
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            color: Theme.danger
            text: root.model.failureText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        NButton {
            id: goBackButton
            objectName: "goBackButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: root.model.goBackLabel
            busy: root.model.state === OtherServiceViewModel.GoingBack
            enabled: !root.model.busy
            action: () => root.model.goBack()
            focus: true
            activeFocusOnTab: true
            Keys.onReturnPressed: root.model.goBack()
            Keys.onEnterPressed: root.model.goBack()
            Keys.onSpacePressed: root.model.goBack()
            Accessible.role: Accessible.Button
            Accessible.name: label
            Accessible.description: root.model.title
            Accessible.onPressAction: root.model.goBack()
        }
        NButton {
            id: signOutButton
            objectName: "otherServiceSignOutButton"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "glass"
            label: root.model.signOutLabel
            busy: root.model.state === OtherServiceViewModel.SigningOut
            enabled: !root.model.busy
            action: () => root.model.signOut()
            activeFocusOnTab: true
            Keys.onReturnPressed: root.model.signOut()
            Keys.onEnterPressed: root.model.signOut()
            Keys.onSpacePressed: root.model.signOut()
            Accessible.role: Accessible.Button
            Accessible.name: label
            Accessible.onPressAction: root.model.signOut()
        }
    }

    function attachHost() {
        if (!model.dialogHost && root.Window.window)
            model.dialogHost = Ui.hostOf(root)
    }
    Window.onWindowChanged: attachHost()
    Component.onCompleted: {
        attachHost()
        goBackButton.forceActiveFocus()
    }
}
