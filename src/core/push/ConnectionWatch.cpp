/*
 * Turns sleep, wake and network signals into calls on the realtime channel. Sleep suspends it, a
 * wake reconnects it, and a change of reach is passed on as the network being down or up. Several
 * sources may report the same thing, so m_asleep and the times of the last wake and reconnection,
 * read from the injected clock, filter out repeats.
 */
#include "ConnectionWatch.h"

#include "platform/PowerEvents.h"
#include "platform/SleepJump.h"
#include "push/Realtime.h"
#include "time/Clock.h"

#include <QLoggingCategory>

namespace norvi {

namespace {
Q_LOGGING_CATEGORY(lcWatch, "norvi.realtime.watch")
} // namespace

ConnectionWatch::ConnectionWatch(Realtime &realtime, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_realtime(realtime)
    , m_clock(clock)
{}

void ConnectionWatch::addPower(PowerEvents *source)
{
    // Connecting a source twice would run each handler twice for one signal.
    if (!source || m_power.contains(source))
        return;
    m_power.append(source);
    connect(source, &PowerEvents::aboutToSleep, this, &ConnectionWatch::onAboutToSleep);
    connect(source, &PowerEvents::resumed, this, &ConnectionWatch::onResumed);
}

void ConnectionWatch::setReach(NetworkReach *reach)
{
    if (m_reach)
        m_reach->disconnect(this);
    m_reach = reach;
    if (!reach)
        return;
    connect(reach, &NetworkReach::reachChanged, this, &ConnectionWatch::onReach);
    connect(reach, &NetworkReach::routeChanged, this, &ConnectionWatch::onRouteChanged);
    // The present reach is applied at once, as the signal tells only of later changes.
    m_realtime.setNetworkDown(reach->reach() == NetworkReach::Reach::offline);
}

void ConnectionWatch::onAboutToSleep()
{
    if (m_asleep)
        return;
    m_asleep = true;
    qCInfo(lcWatch) << "the computer is going to sleep";
    // The channel sends its closing frame before any source hears readyToSleep(); in the other
    // order the sleep could begin first.
    m_realtime.suspend();
    for (const QPointer<PowerEvents> &source : std::as_const(m_power)) {
        if (source)
            source->readyToSleep();
    }
}

void ConnectionWatch::onResumed()
{
    const QDateTime now = m_clock.now();
    // With no sleep reported in between, a wake 20 s after the last one acted upon is dropped, and
    // one 30 s after it counts as new.
    if (!m_asleep && m_lastWake.isValid() &&
        m_lastWake.msecsTo(now) < std::chrono::milliseconds(sameWake).count())
        return;
    m_asleep = false;
    m_lastWake = now;
    ++m_wakes;
    // The clocks' gap grew by this sleep: the fallback must not report it once more.
    for (const QPointer<PowerEvents> &source : std::as_const(m_power)) {
        if (auto *jump = qobject_cast<SleepJump *>(source.data()))
            jump->rebase();
    }
    qCInfo(lcWatch) << "the computer woke up; reconnecting";
    reconnect();
    Q_EMIT woke();
}

void ConnectionWatch::onReach(NetworkReach::Reach reach)
{
    // Coming back, setNetworkDown connects at once by itself.
    m_realtime.setNetworkDown(reach == NetworkReach::Reach::offline);
}

void ConnectionWatch::onRouteChanged()
{
    // Reconnecting here would end the channel's suspension during sleep; the wake or the network's
    // return connects it instead.
    if (m_asleep || m_realtime.isNetworkDown())
        return;
    const Realtime::State state = m_realtime.state();
    if (state == Realtime::State::idle)
        return;
    // A channel in the waiting state is not under way, so a new route cuts its wait short even
    // within freshReconnect.
    const bool underWay = state == Realtime::State::online || state == Realtime::State::connecting;
    if (underWay && m_lastReconnect.isValid() &&
        m_lastReconnect.msecsTo(m_clock.now()) < std::chrono::milliseconds(freshReconnect).count())
        return;
    qCInfo(lcWatch) << "the network changed; reconnecting";
    reconnect();
}

void ConnectionWatch::reconnect()
{
    m_lastReconnect = m_clock.now();
    m_realtime.reconnectNow();
}

} // namespace norvi
