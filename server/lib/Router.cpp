/*
 * Keeps routes as lists of segments and runs the first one added whose path and method both fit. A
 * path that fits only under another method is remembered, so the final refusal is 405 rather than
 * not found. What a handler throws passes through to the caller of dispatch().
 */
#include "Router.h"

#include "ApiError.h"

#include <QUrl>

namespace norvi::server {

namespace {
constexpr int MaxSegmentLength = 256;

bool isParameter(const QString &segment)
{
    return segment.size() > 2 && segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'));
}
} // namespace

void Router::add(const QString &method, const QString &pattern, Handler handler)
{
    // The leading slash gives an empty first segment in pattern and path alike. A trailing slash
    // adds one more, so "/a/" does not match "/a".
    m_routes.append(Route{method, pattern.split(QLatin1Char('/')), std::move(handler)});
}

bool Router::match(const Route &route, const QStringList &segments, QHash<QString, QString> &params)
{
    if (route.segments.size() != segments.size())
        return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &expected = route.segments.at(i);
        const QString &actual = segments.at(i);
        if (isParameter(expected)) {
            if (actual.isEmpty() || actual.size() > MaxSegmentLength)
                return false;
            // Decoding comes after the split, so "a%2Fb" stays one segment and reaches the handler
            // as "a/b". The length limit above counts the encoded form.
            const QString decoded = QUrl::fromPercentEncoding(actual.toUtf8());
            found.insert(expected.mid(1, expected.size() - 2), decoded);
        } else if (expected != actual) {
            return false;
        }
    }
    params = found;
    return true;
}

ApiResponse Router::dispatch(ApiRequest &request) const
{
    const QStringList segments = request.path.split(QLatin1Char('/'));
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        QHash<QString, QString> params;
        if (!match(route, segments, params))
            continue;
        pathKnown = true;
        if (route.method != request.method)
            continue;
        request.params = params;
        return route.handler(request);
    }
    if (pathKnown)
        throw ApiError(405, QStringLiteral("METHOD_NOT_ALLOWED"), QStringLiteral("method not allowed"));
    throw ApiError::notFound(QStringLiteral("no such operation"));
}

} // namespace norvi::server
