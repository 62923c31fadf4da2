#include "Clock.h"

#include <QCoroSignal>
#include <QTimer>

namespace norvi {

namespace {

class SystemTimer final : public ClockTimer
{
public:
    explicit SystemTimer(QObject *parent)
        : ClockTimer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    ClockTimer *createTimer(QObject *parent) override { return new SystemTimer(parent); }
};

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds interval, QObject *context)
{
    QPointer<ClockTimer> timer = createTimer(context ? context : this);
    timer->setSingleShot(true);
    timer->start(interval);
    co_await qCoro(timer.data(), &ClockTimer::timeout);
    if (timer)
        timer->deleteLater();
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace norvi
