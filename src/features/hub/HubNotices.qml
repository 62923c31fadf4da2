import QtQuick
import Norvi.Ui
import Norvi.Hub

// The overview's notices that follow the session: a flood of sign-in requests in the last day and
// a computer clock that is off. Each is followed by 16 px; nothing takes room when there is none.
Column {
    id: root

    required property OverviewNotices notices
    // The flood notice's button: the history of the account.
    signal historyWanted()

    Repeater {
        model: root.notices.rows
        delegate: Column {
            id: entry
            required property string key
            required property string tone
            required property string icon
            required property string title
            required property string message
            required property string action
            width: root.width

            NNotice {
                objectName: "notice_" + entry.key
                width: parent.width
                tone: entry.tone
                icon: entry.icon
                title: entry.title
                message: entry.message
                action: entry.action === "" ? null : button
            }
            Item { width: 1; height: 16 }

            NButton {
                id: button
                objectName: "noticeAction_" + entry.key
                visible: entry.action !== ""
                kind: "glass"
                compact: true
                label: entry.action
                action: () => root.historyWanted()
            }
        }
    }
}
