#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>

namespace norvi {

class Clock;

// A timer that runs on a Clock: on the system clock it is a QTimer, on a ManualClock it fires when
// a test advances the time. Everything that waits (polling, back-off, time limits) uses one.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;

Q_SIGNALS:
    void timeout();
};

class Clock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QDateTime now() const = 0; // local time
    QDateTime nowUtc() const { return now().toUTC(); }
    virtual ClockTimer *createTimer(QObject *parent) = 0;

    // Resumes after the interval (on this clock). The timer is owned by context, so the wait ends
    // quietly when context is destroyed; callers check their own QPointer after resuming.
    QCoro::Task<> sleep(std::chrono::milliseconds interval, QObject *context = nullptr);

    // The real clock; the process uses it unless something hands in another.
    static Clock &system();
};

} // namespace norvi
