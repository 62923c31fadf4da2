#pragma once

#include <QString>

namespace norvi::server {

// Everything the command line can change. Durations are in seconds.
struct ServerOptions
{
    quint16 port = 0;
    QString databasePath; // empty: in memory
    bool control = false;
    qint64 tokenTtl = 900;
    qint64 recoveryWait = 86400;
    qint64 signinTtl = 120;
    qint64 pairingTtl = 300;
    qint64 challengeTtl = 300;
    qint64 inviteTtl = 72 * 3600;
    qint64 recoveryCollectTtl = 48 * 3600;
    qint64 maxRequestBytes = 256 * 1024;
    // A request must arrive whole within this time of its first byte (of the connection's
    // opening, for the first one); a connection that stalls longer is answered 408 and closed.
    qint64 requestTimeoutMs = 10 * 1000;
    // Connections one address may hold open at once, event sockets included.
    int maxConnectionsPerSource = 64;
    // The address the web pages of the service live under; derived from the port when empty.
    QString publicUrl;
    QString aliasDomain = QStringLiteral("relay.norvi.test");
};

} // namespace norvi::server
