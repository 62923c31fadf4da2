import QtQuick
import Norvi.Ui

// Every control in its states.
Item {
    id: sheet

    readonly property real side: Ui.layoutOf(Window.width) === NLayout.Phone ? 20 : 32
    implicitHeight: column.implicitHeight + 2 * side

    function noop() {}

    Column {
        id: column
        x: sheet.side
        y: sheet.side
        width: sheet.width - 2 * sheet.side
        spacing: 12

        TabTitle {
            width: parent.width
            title: L10n.tr("Элементы управления", "Controls")
            subtitle: L10n.tr("Кнопки, переключатели, значки и уведомления", "Buttons, switches, badges and notices")
        }

        SectionLabel { width: parent.width; text: L10n.tr("Кнопки", "Buttons") }
        Flow {
            width: parent.width
            spacing: 10
            NButton { label: L10n.tr("Продолжить", "Continue"); action: sheet.noop; icon: "arrow_forward_rounded" }
            NButton { label: L10n.tr("Скопировать", "Copy"); kind: "glass"; icon: "content_copy_rounded"; action: sheet.noop }
            NButton { label: L10n.tr("Позже", "Later"); kind: "ghost"; action: sheet.noop }
            NButton { label: L10n.tr("Удалить", "Delete"); kind: "danger"; icon: "delete_outline_rounded"; action: sheet.noop }
        }
        Flow {
            width: parent.width
            spacing: 10
            NButton { label: L10n.tr("Отключена", "Disabled") }
            NButton { label: L10n.tr("Отключена", "Disabled"); kind: "glass" }
            NButton { label: L10n.tr("Сохранение", "Saving"); busy: true; action: sheet.noop }
            NButton { label: L10n.tr("Проверка", "Checking"); kind: "glass"; busy: true }
            NButton { label: L10n.tr("Компактная", "Compact"); compact: true; action: sheet.noop }
            NButton { label: L10n.tr("Компактная", "Compact"); kind: "glass"; compact: true; icon: "add_rounded"; action: sheet.noop }
        }
        NButton {
            width: 220
            label: L10n.tr("Очень длинная надпись, которая не помещается в кнопку", "A very long label that does not fit into the button")
            kind: "glass"
            action: sheet.noop
        }

        SectionLabel { width: parent.width; text: L10n.tr("Кнопки со значком", "Icon buttons") }
        Row {
            spacing: 8
            NIconButton { icon: "content_copy_rounded"; tooltip: L10n.tr("Копировать", "Copy"); action: sheet.noop }
            NIconButton { icon: "delete_outline_rounded"; tooltip: L10n.tr("Удалить", "Delete"); color: Theme.danger; action: sheet.noop }
            NIconButton { icon: "refresh"; tooltip: L10n.tr("Обновить", "Refresh"); size: 44; action: sheet.noop }
            NIconButton { icon: "delete_outline_rounded"; tooltip: L10n.tr("Недоступно", "Unavailable"); color: Theme.danger }
        }

        SectionLabel { width: parent.width; text: L10n.tr("Переключатели и выбор", "Switches and choices") }
        Row {
            spacing: 16
            NToggle { value: true }
            NToggle { value: false }
            NToggle { value: true; busy: true }
            NToggle { value: false; busy: true }
        }
        NSegmented {
            segments: [{ value: "ru", label: "Русский" }, { value: "en", label: "English" }]
            value: L10n.locale
        }

        SectionLabel { width: parent.width; text: L10n.tr("Значки", "Badges") }
        Flow {
            width: parent.width
            spacing: 8
            NBadge { label: L10n.tr("Обычный", "Neutral"); tone: "neutral" }
            NBadge { label: L10n.tr("Новое", "New"); tone: "wine" }
            NBadge { label: L10n.tr("Защищено", "Protected"); tone: "ok"; icon: "check_rounded" }
            NBadge { label: L10n.tr("Ожидает", "Waiting"); tone: "warning"; icon: "schedule_rounded" }
            NBadge { label: L10n.tr("Отозвано", "Revoked"); tone: "danger" }
        }

        SectionLabel { width: parent.width; text: L10n.tr("Ход выполнения", "Progress") }
        NProgressBar { width: Math.min(parent.width, 420); value: 0.62 }
        NProgressBar { width: Math.min(parent.width, 420); value: 0 }
        Row {
            spacing: 24
            NLoading {}
            NTabularText { text: "4:07"; textStyle: Theme.sectionTitle }
            NTabularText { text: "1:11"; textStyle: Theme.sectionTitle }
        }

        SectionLabel { width: parent.width; text: L10n.tr("Пояснения", "Notices") }
        NNotice {
            width: Math.min(parent.width, 640)
            title: L10n.tr("Ключ восстановления не сохранён", "Recovery key not saved")
            message: L10n.tr("Без него доступ к аккаунту не восстановить, если пропадут все устройства.",
                             "Without it you cannot get back into the account if every device is lost.")
            tone: "danger"
            action: NButton { label: L10n.tr("Показать", "Show"); compact: true; kind: "danger"; action: sheet.noop }
        }
        NNotice {
            width: Math.min(parent.width, 640)
            message: L10n.tr("Запросы на вход приходят мгновенно, пока приложение работает.",
                             "Sign-in requests arrive at once while the app runs.")
            tone: "neutral"
        }
        NNotice {
            width: Math.min(parent.width, 640)
            title: L10n.tr("Всё защищено", "All protected")
            message: L10n.tr("Два устройства и ключ восстановления.", "Two devices and a recovery key.")
            tone: "ok"
            icon: "verified_user_rounded"
        }
        NNotice {
            width: Math.min(parent.width, 640)
            message: L10n.tr("Контакт ещё не ответил.", "The contact has not answered yet.")
            tone: "warning"
        }
        NNotice {
            width: Math.min(parent.width, 640)
            message: L10n.tr("Новый запрос на вход.", "A new sign-in request.")
            tone: "wine"
        }

        SectionLabel { width: parent.width; text: L10n.tr("Пусто", "Empty") }
        NEmptyState {
            width: parent.width
            height: 220
            icon: "alternate_email_rounded"
            title: L10n.tr("Псевдонимов пока нет", "No aliases yet")
            message: L10n.tr("Псевдоним скрывает ваш настоящий адрес от сайтов и рассылок.",
                             "An alias hides your real address from sites and newsletters.")
            action: NButton { label: L10n.tr("Создать", "Create"); icon: "add_rounded"; action: sheet.noop }
        }
        NEmptyState {
            width: parent.width
            height: 120
            icon: "inbox_rounded"
            title: L10n.tr("Ничего нет", "Nothing here")
        }
    }
}
