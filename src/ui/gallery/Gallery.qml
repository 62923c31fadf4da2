import QtQuick
import Norvi.Ui

// The gallery's window content: one sheet at a time on the obsidian backdrop, with the overlay
// for dialogs and toasts. GalleryRunner sets `sheet` and waits for `ready`.
Item {
    id: root

    property string sheet: ""
    readonly property real contentHeight: loader.item && loader.item.implicitHeight !== undefined
                                          ? loader.item.implicitHeight : 0
    property bool ready: false
    readonly property bool overlaySheet: ["confirm", "danger-confirm", "prompt", "tall-dialog", "toast",
                                          "error-toast"].indexOf(sheet) >= 0

    readonly property var pages: ({
        "controls": controls, "layout": layout, "marks": marks, "loader": loaderSheet,
        "confirm": layout, "danger-confirm": layout, "prompt": layout, "tall-dialog": layout,
        "toast": controls, "error-toast": controls, "subscreen": subscreen
    })

    onSheetChanged: {
        ready = false
        overlay.hideToast()
        overlay.dismissTop()
        overlay.dismissTop()
        loader.sourceComponent = pages[sheet] !== undefined ? pages[sheet] : null
        if (sheet !== "")
            Qt.callLater(open)
    }

    function open() {
        const p = loader.item
        if (sheet === "confirm")
            Dialogs.showNConfirm(p, L10n.tr("Выйти на этом устройстве?", "Sign out on this device?"),
                                 L10n.tr("Устройство будет удалено из аккаунта.", "The device will be removed from the account."),
                                 L10n.tr("Выйти", "Sign out"))
        else if (sheet === "danger-confirm")
            Dialogs.showNConfirm(p, L10n.tr("Удалить аккаунт?", "Delete the account?"),
                                 L10n.tr("Это действие нельзя отменить. Все устройства, псевдонимы и доверенные контакты будут удалены.",
                                         "This cannot be undone. All devices, aliases and trusted contacts will be deleted."),
                                 L10n.tr("Удалить навсегда", "Delete forever"), { danger: true })
        else if (sheet === "prompt")
            Dialogs.promptText(p, L10n.tr("Новый псевдоним", "New alias"), L10n.tr("Создать", "Create"), {
                message: L10n.tr("Письма на него придут в ваш ящик.", "Mail to it reaches your inbox."),
                hint: "shop", initial: "  newsletter ", validate: t => t.length >= 3 })
        else if (sheet === "tall-dialog")
            Dialogs.showNDialog(p, tallDialog)
        else if (sheet === "toast")
            Dialogs.showNToast(p, L10n.tr("Адрес скопирован", "Address copied"))
        else if (sheet === "error-toast")
            Dialogs.showNToast(p, L10n.tr("Нет связи с сервером", "No connection to the server"), { error: true })
        settleTimer.start()
    }

    // Ready once a dialog has finished opening or a toast is fully shown.
    Timer {
        id: settleTimer
        interval: 20
        repeat: true
        onTriggered: {
            const frames = Array.from(overlay.children).filter(c => c.objectName === "dialogFrame")
            const wantsDialog = ["confirm", "danger-confirm", "prompt", "tall-dialog"].indexOf(root.sheet) >= 0
            const wantsToast = root.sheet.endsWith("toast")
            const dialogOpen = frames.length > 0 && frames[frames.length - 1].panel.opacity === 1
            const toastShown = overlay.toastShown && overlay.children.length > 0
            if (loader.status === Loader.Ready && (!wantsDialog || dialogOpen) && (!wantsToast || toastShown)) {
                stop()
                root.ready = true
            }
        }
    }

    ObsidianBackground {
        id: page
        anchors.fill: parent

        Loader {
            id: loader
            anchors.fill: parent
        }
    }

    NOverlay {
        id: overlay
        anchors.fill: parent
        backdrop: page
    }

    Component { id: controls; ControlsSheet {} }
    Component { id: layout; LayoutSheet {} }
    Component { id: marks; MarksSheet {} }
    Component { id: loaderSheet; LoaderSheet {} }
    Component {
        id: subscreen
        SubScreen {
            title: L10n.tr("Устройства", "Devices")
            SectionLabel { text: L10n.tr("Это устройство", "This device") }
            RowGroup {
                ListRow {
                    leading: NIconTile { icon: "laptop_rounded"; highlighted: true }
                    title: "Workstation"
                    subtitle: Row {
                        spacing: 6
                        StatusDot { anchors.verticalCenter: parent.verticalCenter }
                        Sub { text: L10n.tr("Это устройство · в сети", "This device · online") }
                    }
                }
            }
            SectionLabel { text: L10n.tr("Другие", "Others") }
            RowGroup {
                ListRow {
                    leading: NIconTile { icon: "smartphone_rounded" }
                    title: "Pixel 8"
                    subtitle: Sub { text: L10n.tr("Добавлено 5 мар", "Added Mar 5") }
                    trailing: NIconButton { icon: "delete_outline_rounded"; tooltip: L10n.tr("Удалить", "Remove"); action: () => {} }
                }
                ListRow {
                    leading: NIconTile { icon: "tablet_rounded" }
                    title: "iPad"
                    subtitle: Sub { text: L10n.tr("Добавлено 12 янв 2024", "Added Jan 12 2024") }
                    trailing: NIconButton { icon: "delete_outline_rounded"; tooltip: L10n.tr("Удалить", "Remove"); action: () => {} }
                }
            }
        }
    }
    Component {
        id: tallDialog
        Column {
            property var dialog
            spacing: 10
            NText {
                width: parent.width
                text: L10n.tr("Журнал событий", "Activity")
                textStyle: Theme.sectionTitle
            }
            Repeater {
                model: 30
                InfoRow {
                    width: parent.width
                    icon: "schedule_rounded"
                    text: L10n.tr("Вход с нового устройства ", "Sign-in from a new device ") + (index + 1)
                }
            }
        }
    }
}
