#include "SleepJump.h"

#include "time/Clock.h"

#include <QLoggingCategory>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <time.h>
#endif

namespace norvi {

namespace {
Q_LOGGING_CATEGORY(lcSleepJump, "norvi.platform.sleep")

#if defined(Q_OS_LINUX)
qint64 millisecondsOf(clockid_t id)
{
    timespec now{};
    if (clock_gettime(id, &now) != 0)
        return 0;
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
#endif
} // namespace

SleepJump::Reading SleepJump::systemReading()
{
#if defined(Q_OS_WIN)
    ULONGLONG unbiased = 0; // 100 ns units, without the time asleep
    if (!QueryUnbiasedInterruptTime(&unbiased))
        return {};
    return {qint64(unbiased / 10000), qint64(GetTickCount64())};
#elif defined(Q_OS_LINUX)
    return {millisecondsOf(CLOCK_MONOTONIC), millisecondsOf(CLOCK_BOOTTIME)};
#else
    return {};
#endif
}

SleepJump::SleepJump(Clock &clock, Reader reader, QObject *parent)
    : PowerEvents(parent)
    , m_reader(std::move(reader))
    , m_timer(clock.createTimer(this))
{
    rebase();
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, &SleepJump::check);
    m_timer->start(checkInterval);
}

void SleepJump::rebase()
{
    const Reading now = m_reader();
    m_base = now.sinceBootMs - now.awakeMs;
}

void SleepJump::check()
{
    const Reading now = m_reader();
    const qint64 gap = now.sinceBootMs - now.awakeMs;
    const qint64 slept = gap - m_base;
    // The difference only grows, by the time asleep; a reading that went backwards (clocks of
    // no use) is taken as the new base and never counts as a wake.
    m_base = gap;
    if (slept > std::chrono::milliseconds(threshold).count()) {
        qCInfo(lcSleepJump) << "the computer slept for about" << slept / 1000 << "s";
        Q_EMIT resumed();
    }
}

} // namespace norvi
