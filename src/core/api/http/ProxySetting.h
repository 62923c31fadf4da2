#pragma once

#include <QNetworkProxy>
#include <QString>

#include <optional>

class QNetworkAccessManager;
class QUrl;

namespace norvi {

// How calls and the websocket reach the service, from the "proxy" member of settings.json:
// "system" (or no member: the system's configuration, which on Linux covers the environment,
// the desktop's settings and PAC files, on Windows the Internet settings), "none" (straight to
// the service), or the address of an HTTP proxy, "http://proxy:3128". A proxy named in the
// settings is used for every address, loopback included. Anything else is logged and the
// system's configuration is used.
struct ProxySetting
{
    enum class Kind
    {
        system,
        none,
        fixed,
    };

    Kind kind = Kind::system;
    // For fixed: the HTTP proxy.
    QNetworkProxy proxy;

    // The setting's value; problem (when given) gets a sentence for the log when the value was
    // refused. Never throws.
    static ProxySetting parse(const std::optional<QString> &value, QString *problem = nullptr);

    // Switches the system's configuration on (for "system") and sets the manager's proxy; the
    // websocket takes its proxy from the manager (HttpNorviApi::socketProxy).
    void apply(QNetworkAccessManager &network) const;
    // The proxy a socket of this choice is opened with.
    QNetworkProxy socketProxy() const;

    // Whether a connection to url made with the configured proxy (a manager's or a socket's) goes
    // through a proxy: an explicit one, or one the system's configuration names for url.
    static bool goesThroughProxy(const QNetworkProxy &configured, const QUrl &url);

    bool operator==(const ProxySetting &other) const
    {
        return kind == other.kind && (kind != Kind::fixed || proxy == other.proxy);
    }
};

} // namespace norvi
