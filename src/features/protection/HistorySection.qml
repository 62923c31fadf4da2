import QtQuick
import Norvi.Ui
import Norvi.Protection

// The account's history under its heading: a spinner on the first load, the failure with Retry
// while nothing is shown, or the events with "Show more" while there are older ones.
Column {
    id: root

    required property HistoryViewModel model

    SectionLabel { width: parent.width; text: L10n.tr("История", "History") }

    Item {
        width: parent.width
        height: 24 + spinner.implicitHeight + 24
        visible: root.model.phase === HistoryViewModel.Loading
        NLoading {
            id: spinner
            objectName: "historyLoading"
            y: 24
            width: parent.width
        }
    }

    NEmptyState {
        objectName: "historyFailed"
        visible: root.model.phase === HistoryViewModel.Failed
        width: parent.width
        height: visible ? implicitHeight + 48 : 0
        icon: "cloud_off_rounded"
        title: root.model.errorText
        action: NButton {
            kind: "glass"
            label: L10n.tr("Повторить", "Retry")
            action: () => root.model.retry()
        }
    }

    NEmptyState {
        objectName: "historyEmpty"
        visible: root.model.phase === HistoryViewModel.Empty
        width: parent.width
        height: visible ? implicitHeight + 48 : 0
        icon: "history_rounded"
        title: L10n.tr("Событий пока нет", "No events yet")
    }

    RowGroup {
        objectName: "events"
        visible: root.model.phase === HistoryViewModel.Ready
        width: parent.width
        Repeater {
            model: root.model.items
            delegate: ListRow {
                id: eventRow
                required property string key
                required property string icon
                required property string heading
                required property string detail
                required property bool suspicious
                leading: NIconTile {
                    icon: eventRow.icon
                    size: 40
                    color: eventRow.suspicious ? "#FF4D6D" : "transparent"
                }
                title: heading
                titleColor: suspicious ? "#FF4D6D" : Theme.text
                subtitle: Sub { text: eventRow.detail }
                trailing: eventRow.suspicious ? suspiciousBadge : null
                // Read as one line: the title, the badge's word and the details.
                Accessible.name: heading + (suspicious ? ", " + L10n.tr("Подозрительно", "Suspicious") : "")
                                 + ". " + detail

                NBadge {
                    id: suspiciousBadge
                    visible: eventRow.suspicious
                    label: L10n.tr("Подозрительно", "Suspicious")
                    tone: "danger"
                }
            }
        }
    }

    Item {
        width: 1
        height: 16
        visible: showMore.visible
    }
    NButton {
        id: showMore
        objectName: "showMore"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.model.phase === HistoryViewModel.Ready && root.model.hasMore
        kind: "glass"
        busy: root.model.loadingMore
        label: L10n.tr("Показать ещё", "Show more")
        action: () => root.model.showMore()
    }
    Item { width: 1; height: 24 }
}
