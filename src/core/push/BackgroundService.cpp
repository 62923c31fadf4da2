#include "BackgroundService.h"

#include "Version.h"

#include "async/Detached.h"
#include "platform/Autostart.h"
#include "platform/Notifier.h"
#include "platform/TrayIcon.h"
#include "platform/TrayMenuEntry.h"
#include "platform/WindowControl.h"
#include "push/ConnectionStatus.h"
#include "push/DesktopHooks.h"
#include "push/Realtime.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <stdexcept>
#include <utility>

namespace norvi {

namespace {

Q_LOGGING_CATEGORY(lcBackground, "norvi.background")

using namespace std::chrono_literals;

const auto appName = QStringLiteral("Norvi ID");
const auto appId = QStringLiteral("Norvi.NorviID");
// The activation identity by which the toast system routes a click back to this program. It is
// part of the installed program's identity and must never change.
const auto activatorGuid = QStringLiteral("{6F1D2C7E-3B84-4A57-9E0F-5C2A8D41B9E3}");
// Long enough for the session's inbox refresh, started by the same event, to finish first.
constexpr auto assistPause = 2s;

// A platform step that did not work; the guard that runs the step logs and swallows it.
class StepFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

void require(bool ok, const char *what)
{
    if (!ok)
        throw StepFailed(what);
}

template <typename Step> void guarded(const char *what, Step &&step)
{
    try {
        step();
    } catch (const std::exception &error) {
        qCInfo(lcBackground) << what << "skipped:" << error.what();
    } catch (...) {
        qCInfo(lcBackground) << what << "skipped";
    }
}

QCoro::Task<> guard(QCoro::Task<> action, const char *what)
{
    try {
        co_await action;
    } catch (const std::exception &error) {
        qCInfo(lcBackground) << what << "skipped:" << error.what();
    } catch (...) {
        qCInfo(lcBackground) << what << "skipped";
    }
}

} // namespace

BackgroundService::BackgroundService(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.settings || !m_services.clock)
        throw std::invalid_argument("BackgroundService needs the settings and a clock");
}

BackgroundService::~BackgroundService()
{
    QObject::disconnect(m_realtimeSubscription);
    QObject::disconnect(m_statusSubscription);
}

QCoro::Task<> BackgroundService::init()
{
    if (m_started)
        co_return;
    m_started = true;
    QPointer<BackgroundService> self(this);
    co_await guard(initNotifications(), "notifications");
    if (!self)
        co_return;
    co_await guard(initDesktop(), "window and tray");
    if (!self)
        co_return;
    listenRealtime();
    co_await applySettings();
}

QCoro::Task<> BackgroundService::initNotifications()
{
    Notifier *notifier = m_services.notifier;
    require(notifier, "no notification service");
    // Whatever the notification says, a click means the user wants the program.
    connect(notifier, &Notifier::activated, this, [this](const QString &, const QString &activationToken) {
        detach(bringToFront(activationToken), "bring to front");
    });
    const NotifierRegistration registration{
        appName,
        appId,
        activatorGuid,
        text(QStringLiteral("Запросы входа"), QStringLiteral("Sign-in requests")),
        text(QStringLiteral("Запросы подтвердить вход и тревоги безопасности"),
             QStringLiteral("Requests to confirm a sign-in and security alerts")),
        QString::fromLatin1(kAppId),
    };
    QPointer<BackgroundService> self(this);
    const bool ready = co_await notifier->initialize(registration);
    if (!self)
        co_return;
    require(ready, "the notification service cannot be used");
    m_notificationsReady = true;
}

QCoro::Task<> BackgroundService::initDesktop()
{
    // Each step needs the ones before it; the first that fails ends the set-up.
    WindowControl *window = m_services.window;
    require(window, "no window");
    if (!m_hooks)
        m_hooks = new DesktopHooks(*this);
    connect(window, &WindowControl::closeRequested, m_hooks, &DesktopHooks::onCloseRequested,
            Qt::UniqueConnection);
    require(window->setCloseIntercepted(true), "the window's close cannot be intercepted");

    TrayIcon *tray = m_services.tray;
    require(tray, "no tray");
    // Without an icon the tray still gets its tool tip and menu.
    if (const std::optional<QString> icon = trayIconPath(m_services.icon))
        require(tray->setIcon(*icon), "the tray icon cannot be set");
    m_toolTip = toolTip();
    require(tray->setToolTip(m_toolTip), "the tray tool tip cannot be set");
    // The tool tip follows the connection (listenRealtime) and the language.
    connect(m_services.settings, &AppSettings::changed, this, &BackgroundService::updateToolTip,
            Qt::UniqueConnection);
    // Labelled in the language of the moment; a later change of language does not relabel them.
    require(tray->setMenu(trayMenu::standard(m_services.settings->isEn())), "the tray menu cannot be set");
    connect(tray, &TrayIcon::clicked, m_hooks, &DesktopHooks::onTrayClicked, Qt::UniqueConnection);
    connect(tray, &TrayIcon::menuTriggered, m_hooks, &DesktopHooks::onMenuTriggered, Qt::UniqueConnection);
    // show() only asks for the icon: with no host yet it waits, and trayReady() stays false.
    require(tray->show(), "the tray icon cannot be shown");
    m_traySetUp = true;
    co_return;
}

void BackgroundService::listenRealtime()
{
    QObject::disconnect(m_realtimeSubscription);
    QObject::disconnect(m_statusSubscription);
    m_realtimeSubscription = {};
    m_statusSubscription = {};
    Realtime *realtime = m_services.session.realtime ? m_services.session.realtime() : nullptr;
    if (!realtime) {
        qCInfo(lcBackground) << "no realtime channel to follow";
        return;
    }
    m_realtimeSubscription =
        connect(realtime, &Realtime::eventReceived, this, &BackgroundService::onRealtimeEvent);
    m_statusSubscription =
        connect(realtime, &Realtime::statusChanged, this, &BackgroundService::updateToolTip);
    updateToolTip();
}

QString BackgroundService::toolTip() const
{
    Realtime *realtime = m_services.session.realtime ? m_services.session.realtime() : nullptr;
    // Signed out, the program has no connection to speak of.
    if (!realtime || realtime->state() == Realtime::State::idle)
        return appName;
    return appName + QStringLiteral(" · ") + ConnectionStatus::of(realtime, m_services.settings->isEn());
}

void BackgroundService::updateToolTip()
{
    if (!m_traySetUp || !m_services.tray)
        return;
    const QString text = toolTip();
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    if (!m_services.tray->setToolTip(text))
        qCInfo(lcBackground) << "the tray tool tip cannot be set";
}

void BackgroundService::reconnectNow()
{
    Q_EMIT reconnectAsked();
    Realtime *realtime = m_services.session.realtime ? m_services.session.realtime() : nullptr;
    if (realtime)
        realtime->reconnectNow();
}

void BackgroundService::onRealtimeEvent(const QString &name)
{
    if (name == QLatin1String("assist.new"))
        detach(onAssistNew(), "recovery-help announcement");
    else if (name == QLatin1String("recovery.started"))
        detach(notifyRecoveryStarted(), "recovery alert");
    else if (name == QLatin1String("approval.closed"))
        detach(clearShown(), "withdrawal of notifications");
}

QCoro::Task<> BackgroundService::onAssistNew()
{
    QPointer<BackgroundService> self(this);
    co_await m_services.clock->sleep(assistPause, this);
    if (!self)
        co_return;
    const QList<AssistRequest> requests =
        m_services.session.assists ? m_services.session.assists() : QList<AssistRequest>();
    for (const AssistRequest &request : requests) {
        if (request.answered)
            continue;
        // Checked and added with no wait in between, so that overlapping runs announce a request
        // once. The id stays even when nothing is shown because the window is in front.
        const int id = idOf(QStringLiteral("assist:") + request.id);
        if (m_shownIds.contains(id))
            continue;
        m_shownIds.insert(id);
        co_await notifyAssist(request);
        if (!self)
            co_return;
    }
}

QCoro::Task<> BackgroundService::notifyApproval(Approval approval)
{
    if (!isForeground()) {
        QPointer<BackgroundService> self(this);
        co_await showWaiting(approval);
        if (!self)
            co_return;
    }
    co_await bringToFront();
}

QCoro::Task<> BackgroundService::showWaiting(const Approval &first)
{
    // Several waiting: one notification says how many; one waiting (or none told yet): it names
    // the request.
    const bool many = m_waiting.size() > 1;
    const Approval &named = many ? m_waiting.constFirst() : first;
    QString body = named.clientName;
    if (named.product)
        body += QStringLiteral(" · ") + named.product->name;
    QString title = text(QStringLiteral("Это вы входите?"), QStringLiteral("Is this you signing in?"));
    if (many) {
        title = m_manyTitle;
        body = m_manyBody;
    }
    // Shown until the last of them expires.
    QDateTime until = named.expiresAt;
    for (const Approval &waiting : std::as_const(m_waiting)) {
        if (waiting.expiresAt.isValid() && (!until.isValid() || waiting.expiresAt > until))
            until = waiting.expiresAt;
    }
    std::optional<std::chrono::milliseconds> timeout;
    const qint64 left = until.isValid() ? m_services.clock->now().msecsTo(until) : 0;
    if (left > 0)
        timeout = std::chrono::milliseconds(left);
    // Replaced in place: the id of the notification on screen, never a second one beside it.
    const int id =
        m_approvalNote != 0 && m_shownIds.contains(m_approvalNote) ? m_approvalNote : idOf(named.id);
    m_approvalNote = id;
    m_approvalNoteCount = many ? int(m_waiting.size()) : 1;
    co_await show(body, id, QStringLiteral("approval:") + named.id, title, timeout);
}

void BackgroundService::setWaitingApprovals(QList<Approval> waiting, QString manyTitle, QString manyBody)
{
    m_waiting = std::move(waiting);
    m_manyTitle = std::move(manyTitle);
    m_manyBody = std::move(manyBody);
    m_followsWaiting = true;
    detach(updateWaiting(), "notification of the waiting sign-in requests");
}

QCoro::Task<> BackgroundService::updateWaiting()
{
    if (m_approvalNote != 0 && !m_shownIds.contains(m_approvalNote)) {
        // Withdrawn meanwhile.
        m_approvalNote = 0;
        m_approvalNoteCount = 0;
    }
    const int count = int(m_waiting.size());
    const int toldBefore = std::exchange(m_lastWaitingCount, count);
    if (m_approvalNote != 0 && (count == 0 || isForeground())) {
        const int id = std::exchange(m_approvalNote, 0);
        m_approvalNoteCount = 0;
        m_shownIds.remove(id);
        if (m_notificationsReady) {
            try {
                co_await m_services.notifier->cancel(id);
            } catch (...) {
                qCInfo(lcBackground) << "a notification could not be withdrawn";
            }
        }
        co_return;
    }
    if (count == 0 || isForeground())
        co_return;
    const int shownCount = m_approvalNote != 0 ? m_approvalNoteCount : 0;
    // A notification on screen follows the count; with none, a new request among several while
    // the window is away is told (the first one is told by notifyApproval, as the watch opens it).
    if ((m_approvalNote != 0 && count != shownCount) ||
        (m_approvalNote == 0 && count > 1 && count > toldBefore))
        co_await showWaiting(m_waiting.constFirst());
}

QCoro::Task<> BackgroundService::notifyAssist(AssistRequest request)
{
    if (isForeground())
        co_return;
    const QString payload = QStringLiteral("assist:") + request.id;
    co_await show(text(QStringLiteral("%1 просит подтвердить восстановление"),
                       QStringLiteral("%1 asks you to confirm a recovery"))
                      .arg(request.displayName),
                  idOf(payload), payload,
                  text(QStringLiteral("Просьба помочь вернуть вход"),
                       QStringLiteral("A request to help restore access")));
}

QCoro::Task<> BackgroundService::notifyRecoveryStarted()
{
    co_await show(text(QStringLiteral("Если это не вы, откройте Norvi ID и отмените восстановление."),
                       QStringLiteral("If this is not you, open Norvi ID and cancel the recovery.")),
                  idOf(QStringLiteral("recovery.started")), QStringLiteral("recovery"),
                  text(QStringLiteral("Начато восстановление вашего аккаунта"),
                       QStringLiteral("Recovery of your account has started")));
}

QCoro::Task<> BackgroundService::bringToFront(QString activationToken)
{
    guarded("bring to front", [this, &activationToken] {
        WindowControl *window = m_services.window;
        require(window, "no window");
        if (window->isMinimised())
            require(window->restore(), "the window cannot be restored");
        require(window->show(), "the window cannot be shown");
        require(window->focus(activationToken), "the window cannot be focused");
    });
    co_return;
}

void BackgroundService::closeToBackground()
{
    guarded("close to the background", [this] {
        WindowControl *window = m_services.window;
        require(window, "no window");
        if (trayReady()) {
            require(window->hide(), "the window cannot be hidden");
            return;
        }
        // Hidden with no tray icon to open it from, the window would only come back with the next
        // sign-in request: it goes to the taskbar instead.
        qCInfo(lcBackground) << "no tray host at hand; the window is minimised instead of hidden";
        require(window->minimise(), "the window cannot be minimised");
    });
}

bool BackgroundService::trayReady() const
{
    return m_traySetUp && m_services.tray && m_services.tray->isShown();
}

void BackgroundService::exit()
{
    guarded("exit", [this] {
        if (m_traySetUp) {
            m_services.tray->remove();
            m_traySetUp = false;
        }
        WindowControl *window = m_services.window;
        require(window, "no window");
        window->setCloseIntercepted(false);
        require(window->close(), "the window cannot be closed");
    });
    Q_EMIT exited();
}

QCoro::Task<> BackgroundService::show(QString body, int id, QString payload, QString title,
                                      std::optional<std::chrono::milliseconds> timeout)
{
    if (!m_notificationsReady)
        co_return;
    m_shownIds.insert(id);
    Notification notification{id, std::move(title), std::move(body), std::move(payload), timeout};
    co_await guard(
        [](Notifier *notifier, Notification notification) -> QCoro::Task<> {
            require(co_await notifier->show(std::move(notification)), "the notification was not shown");
        }(m_services.notifier, std::move(notification)),
        "notification");
}

QCoro::Task<> BackgroundService::clearShown()
{
    QList<int> ids = m_shownIds.values();
    // The notification of the waiting sign-in requests follows their list instead: withdrawn
    // when none waits, so one closed among several does not take the others' away.
    if (m_followsWaiting && m_approvalNote != 0 && !m_waiting.isEmpty())
        ids.removeAll(m_approvalNote);
    if (m_notificationsReady) {
        QPointer<BackgroundService> self(this);
        for (const int id : ids) {
            bool withdrawn = false;
            try {
                withdrawn = co_await m_services.notifier->cancel(id);
            } catch (...) {
            }
            if (!self)
                co_return;
            if (!withdrawn) {
                // The set stays as it is, so that nothing still on screen is announced twice.
                qCInfo(lcBackground) << "a notification could not be withdrawn";
                co_return;
            }
        }
    }
    // Only what was withdrawn is forgotten: a notification shown while the withdrawals waited is
    // still on screen.
    for (const int id : ids)
        m_shownIds.remove(id);
}

QCoro::Task<> BackgroundService::applySettings()
{
    const bool enrolled = m_services.session.enrolled && m_services.session.enrolled();
    m_appliedEnrolled = enrolled;
    const bool wanted = m_services.settings->startWithWindows();
    // Starting with the system is for receiving sign-in requests, which a computer without an
    // account never gets: its registration waits for the enrolment.
    if (wanted && !enrolled)
        co_return;
    guarded("start with the system", [this, wanted] {
        require(m_services.autostart, "no start-up registration");
        require(m_services.autostart->apply(wanted), "the start-up registration cannot be changed");
    });
    co_return;
}

void BackgroundService::sessionChanged()
{
    if (!m_started || m_appliedEnrolled || !m_services.session.enrolled || !m_services.session.enrolled())
        return;
    detach(applySettings(), "start with the system");
}

bool BackgroundService::isForeground() const
{
    const WindowControl *window = m_services.window;
    return window && window->isVisible() && window->isActive() && !window->isMinimised();
}

void BackgroundService::detach(QCoro::Task<> task, const char *what)
{
    runDetached(std::move(task), lcBackground, what);
}

QString BackgroundService::text(const QString &ru, const QString &en) const
{
    return m_services.settings->isEn() ? en : ru;
}

int BackgroundService::idOf(const QString &text)
{
    // 32-bit FNV-1a over the UTF-8 bytes: the same on every run and every platform.
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return int(hash & 0x3FFFFFFFu);
}

std::optional<QString> BackgroundService::trayIconPath(const TrayIconSources &sources)
{
    // The tray loads icons by path, so the packaged one is copied out of the resources first.
    if (!sources.dataDir.isEmpty()) {
        QFile asset(sources.resource);
        if (asset.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = asset.readAll();
            const QString target = QDir(sources.dataDir).filePath(QStringLiteral("tray.ico"));
            QSaveFile file(target);
            if (!bytes.isEmpty() && file.open(QIODevice::WriteOnly) &&
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                file.write(bytes) == bytes.size() && file.commit())
                return target;
        }
    }
    if (!sources.workingDir.isEmpty()) {
        const QString path =
            QDir(sources.workingDir).filePath(QStringLiteral("windows/runner/resources/app_icon.ico"));
        if (QFileInfo(path).isFile())
            return path;
    }
    if (!sources.executableDir.isEmpty()) {
        const QString path = QDir(sources.executableDir).filePath(QStringLiteral("app_icon.ico"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

} // namespace norvi
