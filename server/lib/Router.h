#pragma once

#include "ApiRequest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace norvi::server {

// Matches a method and a path such as /api/v1/devices/{id} to a handler; {name} takes one
// path segment. A path that exists under another method answers METHOD_NOT_ALLOWED.
class Router
{
public:
    using Handler = std::function<ApiResponse(ApiRequest &)>;

    void add(const QString &method, const QString &pattern, Handler handler);
    ApiResponse dispatch(ApiRequest &request) const;

private:
    struct Route
    {
        QString method;
        QStringList segments;
        Handler handler;
    };
    static bool match(const Route &route, const QStringList &segments, QHash<QString, QString> &params);

    QList<Route> m_routes;
};

} // namespace norvi::server
