/*
 * Turns logind's PrepareForSleep signal into aboutToSleep and resumed, and keeps the delay lock as
 * an open file descriptor in m_lock. The constructor subscribes to the signal before it asks for
 * the first lock. The lock arrives in an asynchronous reply, so m_lock stays invalid for a while
 * after a request.
 */
#include "LogindPowerEvents.h"

#include "time/Clock.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace norvi {

namespace {
Q_LOGGING_CATEGORY(lcLogind, "norvi.platform.logind")

const auto service = QStringLiteral("org.freedesktop.login1");
const auto path = QStringLiteral("/org/freedesktop/login1");
const auto manager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

LogindPowerEvents::LogindPowerEvents(QDBusConnection bus, Clock &clock, QObject *parent)
    : PowerEvents(parent)
    , m_bus(std::move(bus))
    , m_holdLimit(clock.createTimer(this))
{
    m_holdLimit->setSingleShot(true);
    connect(m_holdLimit, &ClockTimer::timeout, this, [this] {
        qCInfo(lcLogind) << "sleep held back long enough; letting it go";
        releaseLock();
    });
    if (!m_bus.isConnected()) {
        qCInfo(lcLogind) << "no system bus; sleep and wake are noticed by the clocks only";
        return;
    }
    if (!m_bus.connect(service, path, manager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(onPrepareForSleep(bool))))
        qCInfo(lcLogind) << "cannot follow logind's sleep signal";
    takeLock();
}

void LogindPowerEvents::takeLock()
{
    // A caller that wants a fresh lock must release the old one first, since a valid descriptor
    // ends the request here.
    if (m_lock.isValid() || !m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Norvi ID")
         << QStringLiteral("Closing the connection to the identity service") << QStringLiteral("delay");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        // The watcher is the sender of this signal, so its deletion waits for the event loop.
        done->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (reply.isError()) {
            qCInfo(lcLogind).noquote() << "no sleep delay lock:" << reply.error().name();
            return;
        }
        m_lock = reply.value();
    });
}

void LogindPowerEvents::releaseLock()
{
    m_holdLimit->stop();
    // Closing the descriptor is what lets logind go on.
    m_lock = QDBusUnixFileDescriptor();
}

void LogindPowerEvents::readyToSleep()
{
    releaseLock();
}

void LogindPowerEvents::onPrepareForSleep(bool start)
{
    if (start) {
        // Without a lock there is no hold to limit. The timer starts before the signal is emitted
        // because a slot may call readyToSleep() at once, which must find it running to stop it.
        if (m_lock.isValid())
            m_holdLimit->start(maxHold);
        Q_EMIT aboutToSleep();
        return;
    }
    releaseLock();
    takeLock();
    Q_EMIT resumed();
}

} // namespace norvi
