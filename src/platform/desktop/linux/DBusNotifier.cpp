#include "DBusNotifier.h"

#include "AsyncMutex.h"
#include "DesktopLog.h"
#include "platform/WindowControl.h"

#include <QCoroDBusPendingCall>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QPointer>
#include <QScopeGuard>

#include <limits>
#include <utility>

namespace norvi {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

// Servers that announce body markup read the body as XML-like markup: text from outside (a
// client's or a person's name) must not turn into links, images or formatting there.
QString escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

// An error made on the way (by the bus or our side), not by the server: whether the server did what
// was asked stays open.
bool isLostCall(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoMemory:
    case QDBusError::AccessDenied:
    case QDBusError::LimitsExceeded:
        return true;
    default:
        return false;
    }
}

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus, Clock &clock, QObject *parent)
    : Notifier(parent)
    , m_bus(std::move(bus))
    , m_clock(clock)
    , m_mutex(std::make_unique<AsyncMutex>())
{}

DBusNotifier::~DBusNotifier() = default;

QDBusMessage DBusNotifier::call(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QCoro::Task<bool> DBusNotifier::initialize(NotifierRegistration registration)
{
    m_registration = std::move(registration);
    if (!m_bus.isConnected()) {
        qCWarning(lcDesktop) << "notifications: no session bus";
        co_return false;
    }
    if (!m_signalsConnected) {
        // Only signals sent by the current owner of the server's name arrive here.
        m_signalsConnected = m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                           SLOT(onActionInvoked(uint, QString))) &&
                             m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"),
                                           this, SLOT(onNotificationClosed(uint, uint))) &&
                             m_bus.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                                           SLOT(onActivationToken(uint, QString)));
    }
    m_ready = m_signalsConnected;
    if (!m_ready)
        qCWarning(lcDesktop) << "notifications: cannot listen to the server:" << m_bus.lastError().message();
    // The server may start only with the first notification; its capabilities are read then.
    co_return m_ready;
}

QCoro::Task<> DBusNotifier::loadCapabilities()
{
    QPointer<DBusNotifier> self(this);
    const QDBusPendingCall pending =
        m_bus.asyncCall(call(QStringLiteral("GetCapabilities"), {}), int(m_callTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return;
    m_bodyMarkup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

QVariantMap DBusNotifier::hints() const
{
    if (m_registration.desktopEntry.isEmpty())
        return {};
    return {{QStringLiteral("desktop-entry"), m_registration.desktopEntry}};
}

QCoro::Task<bool> DBusNotifier::show(Notification notification)
{
    if (!m_ready)
        co_return false;
    QPointer<DBusNotifier> self(this);
    co_await m_mutex->lock();
    const auto unlock = qScopeGuard([this, self] {
        if (self)
            m_mutex->unlock();
    });

    if (!m_bodyMarkup) {
        co_await loadCapabilities();
        if (!self)
            co_return false;
    }
    const auto known = m_shown.constFind(notification.id);
    const quint32 replaces = known == m_shown.cend() ? 0 : known->serverId;
    const bool timed = notification.timeout && notification.timeout->count() > 0;
    const qint32 expireMs =
        timed ? qint32(std::min<qint64>(notification.timeout->count(), std::numeric_limits<qint32>::max()))
              : -1;
    // Without an answer about markup the body is escaped anyway: a stray "&amp;" on a server that
    // shows plain text is harmless, live markup on one that reads it is not.
    const QString body = m_bodyMarkup.value_or(true) ? escapeMarkup(notification.body) : notification.body;
    const QDBusMessage message = call(
        QStringLiteral("Notify"),
        {m_registration.appName, QVariant::fromValue<quint32>(replaces), m_registration.desktopEntry,
         notification.title, body, QStringList{defaultAction, m_registration.appName}, hints(), expireMs});

    const QDBusPendingCall pending = m_bus.asyncCall(message, int(m_callTimeout.count()));
    const QDBusPendingReply<quint32> reply = co_await pending;
    if (!self)
        co_return false;
    if (reply.isError()) {
        qCWarning(lcDesktop) << "notification not shown:" << reply.error().name();
        co_return false;
    }
    const quint32 serverId = reply.value();
    // A server that ignored the replacement shows a second notification; the first one goes.
    const auto previous = m_shown.constFind(notification.id);
    if (previous != m_shown.cend() && previous->serverId != serverId && previous->serverId != 0) {
        co_await serverCloses(previous->serverId);
        if (!self)
            co_return false;
    }
    Shown &shown = m_shown[notification.id];
    shown.serverId = serverId;
    shown.payload = notification.payload;
    armExpiry(notification.id, timed ? notification.timeout : std::nullopt);
    co_return true;
}

void DBusNotifier::armExpiry(int id, std::optional<std::chrono::milliseconds> timeout)
{
    Shown &shown = m_shown[id];
    if (!timeout) {
        dropExpiry(shown.expiry);
        return;
    }
    if (!shown.expiry) {
        shown.expiry = m_clock.createTimer(this);
        shown.expiry->setSingleShot(true);
        // Some servers ignore the expiry they are given; this one withdraws it in any case.
        connect(shown.expiry, &ClockTimer::timeout, this, [this, id] { cancel(id); });
    }
    shown.expiry->start(*timeout);
}

QCoro::Task<bool> DBusNotifier::cancel(int id)
{
    QPointer<DBusNotifier> self(this);
    co_await m_mutex->lock();
    const auto unlock = qScopeGuard([this, self] {
        if (self)
            m_mutex->unlock();
    });
    co_return co_await closeLocked(id);
}

QCoro::Task<bool> DBusNotifier::cancelAll()
{
    QPointer<DBusNotifier> self(this);
    co_await m_mutex->lock();
    const auto unlock = qScopeGuard([this, self] {
        if (self)
            m_mutex->unlock();
    });
    bool allClosed = true;
    const QList<int> ids = m_shown.keys();
    for (int id : ids) {
        const bool closed = co_await closeLocked(id);
        if (!self)
            co_return false;
        allClosed = allClosed && closed;
    }
    co_return allClosed;
}

QCoro::Task<bool> DBusNotifier::closeLocked(int id)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.cend())
        co_return true;
    const quint32 serverId = it->serverId;
    QPointer<DBusNotifier> self(this);
    const bool closed = co_await serverCloses(serverId);
    if (!self)
        co_return false;
    // Forget it unless a new notification took the id while we waited.
    const auto now = m_shown.find(id);
    if (closed && now != m_shown.end() && now->serverId == serverId) {
        dropExpiry(now->expiry);
        m_shown.erase(now);
    }
    co_return closed;
}

QCoro::Task<bool> DBusNotifier::serverCloses(quint32 serverId)
{
    QPointer<DBusNotifier> self(this);
    const QDBusPendingCall pending =
        m_bus.asyncCall(call(QStringLiteral("CloseNotification"), {QVariant::fromValue<quint32>(serverId)}),
                        int(m_callTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (!self || reply.type() == QDBusMessage::ReplyMessage)
        co_return true;
    const QDBusError error(reply);
    // The server answering with an error means it has no such notification (any more); a server
    // that is gone took its notifications with it. Only a lost call leaves the question open.
    if (isLostCall(error)) {
        qCWarning(lcDesktop) << "notification not withdrawn:" << error.name();
        co_return false;
    }
    co_return true;
}

void DBusNotifier::dropExpiry(ClockTimer *&timer)
{
    // The timer may be the one whose timeout led here.
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}

int DBusNotifier::idOfServerId(quint32 serverId) const
{
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (it->serverId == serverId)
            return it.key();
    }
    return -1;
}

void DBusNotifier::onActivationToken(uint serverId, const QString &token)
{
    // Servers send it just before the action it is for. Only a token for a notification of ours
    // is kept, and only until that action (or the next token).
    if (idOfServerId(serverId) < 0)
        return;
    m_activation = {serverId, WindowControl::isActivationToken(token) ? token : QString()};
}

void DBusNotifier::onActionInvoked(uint serverId, const QString &actionKey)
{
    const Activation activation = std::exchange(m_activation, {});
    const int id = idOfServerId(serverId);
    if (id < 0 || actionKey != defaultAction)
        return;
    Q_EMIT activated(m_shown.value(id).payload,
                     activation.serverId == serverId ? activation.token : QString());
}

void DBusNotifier::onNotificationClosed(uint serverId, uint reason)
{
    Q_UNUSED(reason)
    const int id = idOfServerId(serverId);
    if (id < 0)
        return;
    dropExpiry(m_shown[id].expiry);
    m_shown.remove(id);
}

} // namespace norvi
