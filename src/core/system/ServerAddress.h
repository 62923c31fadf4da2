#pragma once

#include <QString>
#include <QUrl>

namespace norvi {

// Which base URLs of the identity service the client may talk to. The device token and the
// session proofs travel in every request and in the websocket handshake, so plain http (and ws)
// is allowed only to this computer itself; everything else must be https (and wss).
class ServerAddress
{
public:
    enum class Verdict
    {
        allowed,
        notUrl,            // empty, relative or without a host
        unsupportedScheme, // neither http nor https (ws and wss for the channel)
        insecure,          // plain http or ws to a host other than this computer
    };

    ServerAddress() = delete;

    static Verdict check(const QUrl &url);
    static bool isAllowed(const QUrl &url) { return check(url) == Verdict::allowed; }
    // "localhost" and every address of 127.0.0.0/8 and ::1 (also written as IPv4 in IPv6).
    static bool isLoopbackHost(const QString &host);

    // The form that two spellings of the same service share: scheme and host in lower case, the
    // scheme's default port left out, no trailing slash, no query or fragment.
    static QString canonical(const QUrl &url);
    static bool sameService(const QString &a, const QString &b);

    // One sentence for the window and the log, in the current language; it names the address
    // (a base URL holds no secret).
    static QString refusal(const QUrl &url, Verdict verdict);
};

} // namespace norvi
