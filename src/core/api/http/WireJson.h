#pragma once

#include <QString>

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

} // namespace norvi::http
