import QtQuick
import Norvi.Ui
import Norvi.App

// Shown instead of the splash when the session could not load what this computer keeps, so the
// user is never left before a mark that waits forever.
ObsidianBackground {
    id: root

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        spacing: 16

        NorviMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 72
            vessel: "id"
        }
        NText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.sectionTitle
            Accessible.role: Accessible.Heading
            text: L10n.tr("Не удалось запустить Norvi ID", "Norvi ID could not start")
        }
        NText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.bodySecondary
            text: L10n.tr("Данные этого компьютера не удалось прочитать. Повторите попытку; если не поможет, перезапустите компьютер.",
                          "The data kept on this computer could not be read. Try again; if that does not help, restart the computer.")
        }
        NButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: L10n.tr("Повторить", "Try again")
            busy: IdApp.retrying
            action: () => IdApp.retry()
        }
    }
}
