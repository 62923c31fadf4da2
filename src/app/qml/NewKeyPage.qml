import QtQuick
import QtQuick.Controls as C
import Norvi.Ui
import Norvi.App
import Norvi.Onboarding as Onb

// A recovery key issued in place of the old one, shown once over whatever page asked for it. It
// goes when the user has kept the key and the service has been told, or with the shell.
Onb.RecoveryKeyScreen {
    id: root
    objectName: "newRecoveryKeyPage"

    required property NewRecoveryKey request
    readonly property var session: IdApp.session
    readonly property var stack: C.StackView.view

    NewKeyLink {
        request: root.request
        model: root.model
    }
    Connections {
        target: root.request
        function onCloseWanted() {
            if (root.stack && root.stack.currentItem === root)
                root.stack.pop()
        }
    }

    Component.onCompleted: model.handle = session && session.me ? session.me.handle : ""
    Component.onDestruction: if (request) request.close()
    C.StackView.onActivating: forceActiveFocus()
}
