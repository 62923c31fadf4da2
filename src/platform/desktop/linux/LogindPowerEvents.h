#pragma once

#include "platform/PowerEvents.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace norvi {

class ClockTimer;
class Clock;

// Sleep and wake from logind on the system bus (PrepareForSleep(true), then (false) after the
// wake). While the program runs it holds a delay inhibitor lock, so that logind waits for
// readyToSleep() (the connection closed) before the computer sleeps, a second at most; the
// lock is taken again after every wake. Without logind nothing is ever emitted.
class LogindPowerEvents final : public PowerEvents
{
    Q_OBJECT
public:
    LogindPowerEvents(QDBusConnection bus, Clock &clock, QObject *parent = nullptr);

    void readyToSleep() override;
    // A delay lock is held at this moment.
    bool holdsLock() const { return m_lock.isValid(); }

    static constexpr std::chrono::milliseconds maxHold{1000};

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    void takeLock();
    void releaseLock();

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    ClockTimer *m_holdLimit;
};

} // namespace norvi
