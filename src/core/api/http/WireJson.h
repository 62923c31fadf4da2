#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

namespace norvi::http {

using Json = nlohmann::ordered_json;

// JSON text in UTF-8. Invalid UTF-16 in a QString never reaches here: toStdString() replaces it.
inline Json jsonText(const QString &text)
{
    return Json(text.toStdString());
}

inline QString qstring(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// Compact UTF-8 encoding, member order kept.
inline QByteArray encodeJson(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Nothing the service sends nests deeper than a few levels. Deeper input is refused while it is
// parsed, before anything that walks a value recursively (dump(), comparisons) can meet it.
inline constexpr int maxJsonDepth = 64;

// The value, or none when the bytes are not JSON or nest deeper than maxJsonDepth.
std::optional<Json> parseJson(QByteArrayView bytes);

} // namespace norvi::http
