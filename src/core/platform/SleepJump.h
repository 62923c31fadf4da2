#pragma once

#include "platform/PowerEvents.h"

#include <chrono>
#include <functional>

namespace norvi {

class Clock;
class ClockTimer;

// Notices a sleep after the fact, on any system: two clocks run side by side, one that stops
// while the computer sleeps and one that does not (CLOCK_MONOTONIC and CLOCK_BOOTTIME on Linux;
// QueryUnbiasedInterruptTime and GetTickCount64 on Windows). Checked on a slow timer, a growth
// of their difference by more than a few seconds is a sleep that ended: resumed() is emitted.
// It never sees a sleep coming, so aboutToSleep() is never emitted.
class SleepJump final : public PowerEvents
{
    Q_OBJECT
public:
    struct Reading
    {
        // Milliseconds of a clock that stops during sleep and of one that counts it.
        qint64 awakeMs = 0;
        qint64 sinceBootMs = 0;
    };
    using Reader = std::function<Reading()>;

    // The clocks of this system; both zero where there are none (then no sleep is ever seen).
    static Reading systemReading();

    SleepJump(Clock &clock, Reader reader = systemReading, QObject *parent = nullptr);

    // Takes the present difference as the new base: a wake reported by another source is not
    // reported again by this one.
    void rebase();
    // Compares the clocks now (the timer does it every checkInterval).
    void check();

    static constexpr std::chrono::seconds checkInterval{10};
    static constexpr std::chrono::seconds threshold{5};

private:
    Reader m_reader;
    ClockTimer *m_timer;
    qint64 m_base = 0;
};

} // namespace norvi
