import QtQuick
import Norvi.Ui
import Norvi.App

// The recovery key screen for the key the session holds. The screen comes from the onboarding
// module; when it is done the session forgets the key and the shell follows. A program built
// without that module still shows the key once and lets the user go on.
Item {
    id: root

    readonly property string screenUrl: "qrc:/qt/qml/Norvi/Onboarding/RecoveryKeyScreen.qml"
    readonly property var session: IdApp.session

    Loader {
        id: loader
        anchors.fill: parent
        Component.onCompleted: {
            if (IdApp.hasView(root.screenUrl))
                setSource(root.screenUrl)
            else
                sourceComponent = plainKey
        }
        onLoaded: {
            if (!item.model)
                return
            const model = item.model
            model.key = root.session ? root.session.pendingRecoveryKey : ""
            model.handle = root.session && root.session.me ? root.session.me.handle : ""
            model.finished.connect(method => IdApp.recoveryKeyShown(method))
        }
    }

    Component {
        id: plainKey
        ObsidianBackground {
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 440)
                spacing: 16
                NText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: Theme.pageTitle
                    text: L10n.tr("Ключ восстановления", "Recovery key")
                }
                NText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: Theme.body
                    text: L10n.tr("Запишите ключ и храните его в надёжном месте. Он показывается один раз.",
                                  "Write the key down and keep it somewhere safe. It is shown only once.")
                }
                NText {
                    objectName: "plainKey"
                    width: parent.width
                    wrapMode: Text.WrapAnywhere
                    textStyle: Theme.sectionTitle
                    font.family: Theme.mono.font.family
                    text: root.session ? root.session.pendingRecoveryKey : ""
                }
                NButton {
                    width: parent.width
                    label: L10n.tr("Я записал ключ", "I have written it down")
                    // written
                    action: () => IdApp.recoveryKeyShown(1)
                }
            }
        }
    }
}
