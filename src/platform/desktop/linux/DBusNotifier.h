#pragma once

#include "platform/Notifier.h"
#include "time/Clock.h"

#include <QDBusConnection>
#include <QHash>

#include <chrono>
#include <memory>

namespace norvi {

class AsyncMutex;
class ClockTimer;

// Notifications through the freedesktop notification server (org.freedesktop.Notifications).
// The server numbers notifications itself; we keep a map from our ids to its ids so a notification
// is replaced, withdrawn and recognised when clicked. Calls run one at a time, so a withdrawal
// never overtakes the notification it withdraws.
class DBusNotifier final : public Notifier
{
    Q_OBJECT
public:
    DBusNotifier(QDBusConnection bus, Clock &clock, QObject *parent = nullptr);
    ~DBusNotifier() override;

    QCoro::Task<bool> initialize(NotifierRegistration registration) override;
    QCoro::Task<bool> show(Notification notification) override;
    QCoro::Task<bool> cancel(int id) override;
    QCoro::Task<bool> cancelAll() override;

    // Time limit of each call to the server (the server may be started on the first call).
    void setCallTimeout(std::chrono::milliseconds timeout) { m_callTimeout = timeout; }
    // Our ids that the server shows at the moment, as far as it told us.
    QList<int> shownIds() const { return m_shown.keys(); }

private Q_SLOTS:
    void onActivationToken(uint serverId, const QString &token);
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Shown
    {
        quint32 serverId = 0;
        QString payload;
        ClockTimer *expiry = nullptr;
    };

    struct Activation
    {
        quint32 serverId = 0;
        QString token;
    };

    QCoro::Task<bool> closeLocked(int id);
    QCoro::Task<bool> serverCloses(quint32 serverId);
    QCoro::Task<> loadCapabilities();
    void armExpiry(int id, std::optional<std::chrono::milliseconds> timeout);
    static void dropExpiry(ClockTimer *&timer);
    int idOfServerId(quint32 serverId) const;
    QDBusMessage call(const QString &method, const QVariantList &arguments) const;
    QVariantMap hints() const;

    QDBusConnection m_bus;
    Clock &m_clock;
    NotifierRegistration m_registration;
    std::chrono::milliseconds m_callTimeout{10000};
    bool m_ready = false;
    bool m_signalsConnected = false;
    std::optional<bool> m_bodyMarkup;
    QHash<int, Shown> m_shown;
    Activation m_activation;
    std::unique_ptr<AsyncMutex> m_mutex;
};

} // namespace norvi
