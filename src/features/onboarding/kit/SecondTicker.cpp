/*
 * Publishes the clock's time once a second. The timer exists only while running is set and QML
 * construction is over; a change of either, or of the clock, goes through restart().
 */
#include "SecondTicker.h"

#include "time/Clock.h"

namespace norvi {

SecondTicker::SecondTicker(QObject *parent)
    : QObject(parent)
    , m_clock(&Clock::system())
    , m_now(m_clock->now())
{
    restart();
}

SecondTicker::~SecondTicker() = default;

void SecondTicker::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    restart();
    Q_EMIT runningChanged();
}

void SecondTicker::setClock(Clock *clock)
{
    m_clock = clock ? clock : &Clock::system();
    m_now = m_clock->now();
    restart();
    Q_EMIT nowChanged();
}

void SecondTicker::componentComplete()
{
    m_building = false;
    restart();
}

void SecondTicker::restart()
{
    // A timer belongs to the clock that made it, so it is replaced, not restarted. Deleting it
    // also clears the QPointer.
    delete m_timer;
    if (!m_running || m_building)
        return;
    m_timer = m_clock->createTimer(this);
    connect(m_timer, &ClockTimer::timeout, this, &SecondTicker::tick);
    m_timer->start(std::chrono::seconds(1));
}

void SecondTicker::tick()
{
    m_now = m_clock->now();
    Q_EMIT nowChanged();
}

} // namespace norvi
