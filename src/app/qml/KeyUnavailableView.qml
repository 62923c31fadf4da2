import QtQuick
import Norvi.Ui
import Norvi.App

// Shown while this computer's identity is stored but its key is out of reach (a keyring that is
// locked or not answering). It offers no onboarding: enrolling now would replace the identity.
// The session tries again by itself when the keyring appears or is unlocked.
ObsidianBackground {
    id: root

    KeyUnavailableViewModel {
        id: model
        session: IdApp.session
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        spacing: 16

        NorviMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 72
            vessel: "id"
            Accessible.ignored: true
        }
        NText {
            objectName: "keyUnavailableTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.sectionTitle
            text: model.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        NText {
            objectName: "keyUnavailableExplanation"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            text: model.explanation
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        NButton {
            id: retryButton
            objectName: "keyRetryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: model.retryLabel
            busy: model.trying
            action: () => model.retry()
            focus: true
            activeFocusOnTab: true
            Keys.onReturnPressed: model.retry()
            Keys.onEnterPressed: model.retry()
            Keys.onSpacePressed: model.retry()
            Accessible.role: Accessible.Button
            Accessible.name: label
            Accessible.description: model.title
            Accessible.onPressAction: model.retry()

            Rectangle {
                objectName: "focusRing"
                anchors.fill: parent
                anchors.margins: -3
                radius: 17
                color: "transparent"
                border.width: 2
                border.color: Theme.secondary
                visible: retryButton.activeFocus
            }
        }
    }

    Component.onCompleted: retryButton.forceActiveFocus()
}
