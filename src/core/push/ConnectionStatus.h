#pragma once

#include "push/Realtime.h"

#include <QDateTime>
#include <QString>

namespace norvi {

// What the connection dot and the tray's tool tip say about the realtime channel, in the
// interface language of the moment: "Connected", "Connecting…", "Offline: no network",
// "Offline: the service cannot be reached", "Offline: the proxy refused" or "Offline: the
// network is asking you to sign in", followed by the time of the next attempt when one is due.
struct ConnectionStatus
{
    static QString text(Realtime::State state, Realtime::Offline offline, const QDateTime &nextAttempt,
                        bool english);
    // The same for the channel as it is now; "Offline" without one.
    static QString of(const Realtime *realtime, bool english);
};

} // namespace norvi
