import QtQuick
import Norvi.Ui

// Asks for a user name and a password (masked), with a box to remember them on this computer.
// Sign in is enabled once there is a user name; Enter in either field submits the same way.
Column {
    id: root

    property DialogRequest dialog
    readonly property bool valid: userField.text.trim() !== ""
    property bool remember: false

    spacing: 14

    function submit() {
        if (root.valid)
            root.dialog.submitLogin(userField.text, passwordField.text, root.remember)
    }

    NText {
        width: root.width
        text: root.dialog.title
        Accessible.role: Accessible.Heading
        textStyle: Theme.sectionTitle
        wrapMode: Text.Wrap
    }
    NText {
        width: root.width
        visible: root.dialog.message !== ""
        text: root.dialog.message
        textStyle: Theme.bodySecondary
        wrapMode: Text.Wrap
    }
    NTextField {
        id: userField
        objectName: "userField"
        width: root.width
        placeholderText: L10n.tr("Имя пользователя", "User name")
        focus: true
        Accessible.name: placeholderText
        KeyNavigation.tab: passwordField
        onAccepted: root.submit()
        Component.onCompleted: forceActiveFocus()
    }
    NTextField {
        id: passwordField
        objectName: "passwordField"
        width: root.width
        placeholderText: L10n.tr("Пароль", "Password")
        echoMode: TextInput.Password
        Accessible.name: placeholderText
        Accessible.passwordEdit: true
        onAccepted: root.submit()
    }
    Row {
        spacing: 10

        NToggle {
            id: rememberToggle
            objectName: "rememberToggle"
            anchors.verticalCenter: parent.verticalCenter
            value: root.remember
            Accessible.name: rememberLabel.text
            onChanged: value => root.remember = value
        }
        NText {
            id: rememberLabel
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - rememberToggle.width - 10
            text: L10n.tr("Запомнить на этом компьютере", "Remember on this computer")
            textStyle: Theme.bodySecondary
            wrapMode: Text.Wrap

            TapHandler { onTapped: rememberToggle.flip() }
        }
    }
    Item { width: 1; height: 2 }
    // As in a confirmation: Cancel on the left, both in reading order for Tab.
    Grid {
        readonly property bool fits: cancelButton.implicitWidth + spacing + actionButton.implicitWidth <= root.width

        x: root.width - width
        columns: fits ? 2 : 1
        spacing: 8
        horizontalItemAlignment: Grid.AlignRight

        NButton {
            id: cancelButton
            objectName: "cancelButton"
            label: L10n.tr("Отмена", "Cancel")
            kind: "ghost"
            action: () => root.dialog.dismiss()
        }
        NButton {
            id: actionButton
            objectName: "actionButton"
            label: root.dialog.actionLabel
            kind: "primary"
            action: root.valid ? () => root.submit() : null
        }
    }
}
