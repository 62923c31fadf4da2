#pragma once

#include "Clock.h"

#include <QList>

namespace norvi {

class ManualTimer;

// A clock that stands still until advanced. Advancing fires every timer that falls due, in
// order of due time, with now() set to each timer's due moment while it fires.
class ManualClock final : public Clock
{
    Q_OBJECT
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 41)),
                         QObject *parent = nullptr);

    QDateTime now() const override { return m_now; }
    ClockTimer *createTimer(QObject *parent) override;

    void setNow(const QDateTime &now) { m_now = now; }
    // Moves time forward, firing due timers; events queued by them are processed in between.
    void advance(std::chrono::milliseconds by);
    int activeTimers() const;
    // When the next active timer falls due; invalid when none is active. Lets a test see that
    // code it cannot reach has armed a timer.
    QDateTime nextDue() const;

private:
    friend class ManualTimer;
    QDateTime m_now;
    QList<ManualTimer *> m_timers;
};

} // namespace norvi
