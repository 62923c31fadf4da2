/*
 * Turns the proxy setting's text into a kind plus, for a fixed proxy, its address, and applies
 * that to a network manager. parse() falls back to the system kind for refused values,
 * socketProxy() maps the kind to a Qt proxy, and apply() uses that mapping.
 */
#include "ProxySetting.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QUrl>

namespace norvi {

ProxySetting ProxySetting::parse(const std::optional<QString> &value, QString *problem)
{
    // A default-constructed ProxySetting has Kind::system, so each refusal ends in the system's
    // configuration.
    const auto refuse = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return ProxySetting{};
    };
    if (!value)
        return {};
    const QString text = value->trimmed();
    if (text == QLatin1String("system"))
        return {};
    if (text == QLatin1String("none"))
        return ProxySetting{Kind::none, QNetworkProxy(QNetworkProxy::NoProxy)};

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return refuse(QStringLiteral("the proxy setting is not \"system\", \"none\" or an http:// address"));
    // The address is written to the log, so it must carry no secret; credentials are asked for
    // when the proxy wants them and kept in the system's secret store.
    if (!url.userInfo().isEmpty())
        return refuse(QStringLiteral("the proxy address carries a user name or password, which settings.json "
                                     "must not hold"));
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("the proxy address has more than a host and a port"));
    const int port = url.port(-1);
    if (port == 0)
        return refuse(QStringLiteral("the proxy address has port 0"));
    return ProxySetting{Kind::fixed,
                        QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(port > 0 ? port : 80))};
}

void ProxySetting::apply(QNetworkAccessManager &network) const
{
    // This switch is process-wide, so the last apply() decides for every manager and socket left
    // on DefaultProxy.
    QNetworkProxyFactory::setUseSystemConfiguration(kind == Kind::system);
    network.setProxy(socketProxy());
}

bool ProxySetting::goesThroughProxy(const QNetworkProxy &configured, const QUrl &url)
{
    QNetworkProxy proxy = configured;
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        // DefaultProxy names no proxy itself, so the application's configuration is asked for this
        // url and its first, preferred entry decides.
        const QList<QNetworkProxy> found = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
        proxy = found.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : found.constFirst();
    }
    return proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy ||
           proxy.type() == QNetworkProxy::HttpCachingProxy;
}

QNetworkProxy ProxySetting::socketProxy() const
{
    switch (kind) {
    case Kind::none:
        return QNetworkProxy(QNetworkProxy::NoProxy);
    case Kind::fixed:
        return proxy;
    case Kind::system:
        break;
    }
    // DefaultProxy defers to the application-wide configuration that apply() switches on for this
    // kind.
    return QNetworkProxy(QNetworkProxy::DefaultProxy);
}

} // namespace norvi
