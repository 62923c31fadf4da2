#pragma once

#include "Json.h"
#include "SourceLimiter.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QUrlQuery>

namespace norvi::server {

// One request as the handlers see it: the body is always an object (empty when none was sent).
struct ApiRequest
{
    QString method; // upper case
    QString path;   // as received, percent-encoded, without the query
    QString decodedPath;
    QUrlQuery query;
    QHash<QString, QString> params; // path parameters, percent-decoded
    Json body = Json::object();
    QByteArray authorization;
    QByteArray proof;
    QHostAddress peer;

    QString param(const QString &name) const { return params.value(name); }
    // The key the peer's address is counted under by the per-source limits.
    QString source() const { return SourceLimiter::sourceKey(peer); }
};

struct ApiResponse
{
    int status = 200;
    std::optional<Json> body;

    static ApiResponse json(Json body, int status = 200) { return ApiResponse{status, std::move(body)}; }
    static ApiResponse noContent() { return ApiResponse{204, std::nullopt}; }
};

} // namespace norvi::server
