#include "ManualClock.h"

#include <QCoreApplication>

namespace norvi {

class ManualTimer final : public ClockTimer
{
public:
    ManualTimer(ManualClock *clock, QObject *parent)
        : ClockTimer(parent)
        , m_clock(clock)
    {
        m_clock->m_timers.append(this);
    }
    ~ManualTimer() override
    {
        if (m_clock)
            m_clock->m_timers.removeAll(this);
    }
    void start(std::chrono::milliseconds interval) override
    {
        m_interval = interval;
        m_due = m_clock->now().addMSecs(interval.count());
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }

    QPointer<ManualClock> m_clock;
    std::chrono::milliseconds m_interval{0};
    QDateTime m_due;
    bool m_active = false;
    bool m_singleShot = false;
};

ManualClock::ManualClock(QDateTime start, QObject *parent)
    : m_now(std::move(start))
{
    setParent(parent);
}

ClockTimer *ManualClock::createTimer(QObject *parent)
{
    return new ManualTimer(this, parent);
}

int ManualClock::activeTimers() const
{
    int n = 0;
    for (auto *t : m_timers)
        n += t->m_active ? 1 : 0;
    return n;
}

QDateTime ManualClock::nextDue() const
{
    QDateTime due;
    for (auto *t : m_timers) {
        if (t->m_active && (!due.isValid() || t->m_due < due))
            due = t->m_due;
    }
    return due;
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_now.addMSecs(by.count());
    QCoreApplication::processEvents();
    for (;;) {
        ManualTimer *next = nullptr;
        for (auto *t : m_timers) {
            if (t->m_active && t->m_due <= target && (!next || t->m_due < next->m_due))
                next = t;
        }
        if (!next)
            break;
        if (next->m_due > m_now)
            m_now = next->m_due;
        if (next->m_singleShot)
            next->m_active = false;
        else
            next->m_due = next->m_due.addMSecs(std::max<qint64>(1, next->m_interval.count()));
        QPointer<ManualTimer> guard(next);
        Q_EMIT next->timeout();
        QCoreApplication::processEvents();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

} // namespace norvi
