import QtQuick
import Norvi.Ui
import Norvi.App

// Shown instead of anything that talks to the service when the settings name an address that
// would expose this computer's token; nothing has been sent.
ObsidianBackground {
    id: root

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
            objectName: "serverRefusedTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.sectionTitle
            text: L10n.tr("Norvi ID не подключается к этому адресу", "Norvi ID does not connect to this address")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        NText {
            objectName: "serverRefusedText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            text: IdApp.serverProblem
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
