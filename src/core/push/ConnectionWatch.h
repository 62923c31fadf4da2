#pragma once

#include "platform/NetworkReach.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>

namespace norvi {

class Clock;
class PowerEvents;
class Realtime;

// Keeps the realtime channel true to the computer's life: before sleep the connection is closed
// politely; on waking the old connection, which may look open while it is dead, is dropped and
// a new one made at once (its "resync" refreshes the inbox and every open page); several words
// of one wake (from several sources, or twice from one) make one reconnection. While the system
// reports no network nothing is tried; when the network comes back, or comes up by another way,
// the channel connects at once. The sources are handed in and may be missing.
class ConnectionWatch : public QObject
{
    Q_OBJECT
public:
    ConnectionWatch(Realtime &realtime, Clock &clock, QObject *parent = nullptr);

    // A source of sleep and wake; not owned. Several may be added.
    void addPower(PowerEvents *source);
    // The system's word on the network; not owned.
    void setReach(NetworkReach *reach);

    // The number of wakes acted upon.
    int wakes() const { return m_wakes; }

    // Another wake within this time, with no sleep reported in between, is the same wake.
    static constexpr std::chrono::seconds sameWake{30};
    // A change of route this soon after a reconnection that is online or under way needs no other.
    static constexpr std::chrono::seconds freshReconnect{2};

Q_SIGNALS:
    // A wake was acted upon: the channel is reconnecting.
    void woke();

private:
    void onAboutToSleep();
    void onResumed();
    void onReach(NetworkReach::Reach reach);
    void onRouteChanged();
    void reconnect();

    Realtime &m_realtime;
    Clock &m_clock;
    QList<QPointer<PowerEvents>> m_power;
    QPointer<NetworkReach> m_reach;
    bool m_asleep = false;
    QDateTime m_lastWake;
    QDateTime m_lastReconnect;
    int m_wakes = 0;
};

} // namespace norvi
