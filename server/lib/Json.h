#pragma once

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

// Every JSON that goes on the wire keeps its member order, so answers read the same way the
// records of the client list their members.
namespace norvi::server {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

inline QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// UTC, ISO 8601 with milliseconds and a trailing "Z", for example 2025-03-07T09:05:41.000Z.
QString isoTime(qint64 msSinceEpoch);

// A nullable column as JSON: null when the value is null, otherwise the text or the time.
Json textOrNull(const QVariant &value);
Json timeOrNull(const QVariant &value);

} // namespace norvi::server
