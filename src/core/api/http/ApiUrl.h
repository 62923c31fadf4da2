#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace norvi::http {

// Query parameters in the order they are sent.
using QueryItems = QList<QPair<QString, QString>>;

inline constexpr auto apiPrefix = "/api/v1";

// The address of an operation: the base URL's scheme, user, host and port with the path
// "/api/v1" + path (any path of the base URL is discarded). path may already hold
// percent-encoded parts, which are kept as they are. Each query value is percent-encoded.
QUrl apiUrl(const QUrl &base, const QString &path, const std::optional<QueryItems> &query);

// ws or wss (for an https base URL) on the base URL's host and port, path /api/v1/ws.
QUrl webSocketUrl(const QUrl &base);

// Percent-encodes everything but the unreserved characters, so a value cannot add path
// segments or a query.
QString encodeComponent(const QString &value);

} // namespace norvi::http
