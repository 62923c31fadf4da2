#pragma once

#include "ServerClock.h"
#include "ServerOptions.h"

namespace norvi {
class RandomSource;
}

namespace norvi::server {

class Activity;
class Database;
class EventHub;
class SourceLimiter;

// What every part of the service shares: its state, time, randomness, the event sockets, the
// activity log and the options it was started with.
struct ServiceContext
{
    Database &db;
    ServerClock &clock;
    RandomSource &random;
    EventHub &events;
    Activity &activity;
    const ServerOptions &options;
    // What each source address did, for the limits that keep one stranger from locking an
    // owner out or guessing codes.
    SourceLimiter &limits;
    QString publicUrl;

    qint64 now() const { return clock.nowMs(); }
};

} // namespace norvi::server
