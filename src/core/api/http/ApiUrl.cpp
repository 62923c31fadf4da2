/*
 * Builds the addresses for HTTP calls and the websocket from one base URL. Both builders start
 * from a copy without query and fragment, then set their own path.
 */
#include "ApiUrl.h"

namespace norvi::http {

namespace {

// Leaves the path in place; both callers replace it with setPath().
QUrl withoutPathAndQuery(const QUrl &base)
{
    QUrl url = base;
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

QUrl apiUrl(const QUrl &base, const QString &path, const std::optional<QueryItems> &query)
{
    QUrl url = withoutPathAndQuery(base);
    url.setPath(QLatin1String(apiPrefix) + path, QUrl::TolerantMode);
    if (query && !query->isEmpty()) {
        QStringList pairs;
        for (const auto &[key, value] : *query)
            pairs.append(encodeComponent(key) + QLatin1Char('=') + encodeComponent(value));
        // Keys and values are already encoded, so a value "a&b" arrives as "a%26b" and cannot
        // split into two pairs.
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

QUrl webSocketUrl(const QUrl &base)
{
    QUrl url = withoutPathAndQuery(base);
    url.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QLatin1String(apiPrefix) + QStringLiteral("/ws"));
    return url;
}

QString encodeComponent(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace norvi::http
