import QtQuick
import Norvi.Ui
import Norvi.Onboarding

// A page whose flow is not in this version yet: its title, what it is for, and that it is coming.
OnbScaffold {
    id: root

    property string title
    property string subtitle: ""
    // The sign-in name the page was opened with, if any; the real page fills it in.
    property string handle: ""

    back: true

    Column {
        spacing: 24

        OnbHeader {
            width: parent.width
            title: root.title
            subtitle: root.subtitle
        }
        NNotice {
            objectName: "comingNotice"
            width: parent.width
            icon: "schedule_rounded"
            message: L10n.tr("Этот способ появится в следующей версии приложения. Пока вернитесь назад и выберите другой.",
                             "This way comes in the next version of the app. For now, go back and pick another one.")
        }
    }
}
