import QtQuick
import Norvi.Ui
import Norvi.App
import Norvi.Onboarding as Onb

// The recovery key screen for the key the session holds; when it is done the session forgets the
// key and the shell follows.
Onb.RecoveryKeyScreen {
    id: root

    readonly property var session: IdApp.session

    Component.onCompleted: {
        model.key = session ? session.pendingRecoveryKey : ""
        model.handle = session && session.me ? session.me.handle : ""
        model.finished.connect(method => IdApp.recoveryKeyShown(method))
    }
}
