#include "RealtimeEvent.h"

#include <nlohmann/json.hpp>

namespace norvi {

std::optional<QString> realtimeEventName(QByteArrayView frame)
{
    using Json = nlohmann::ordered_json;
    const Json message = Json::parse(frame.begin(), frame.end(), nullptr, /*allow_exceptions=*/false);
    if (!message.is_object())
        return std::nullopt;
    const auto name = message.find("event");
    if (name == message.end() || !name->is_string() || name->get_ref<const std::string &>().empty())
        return std::nullopt;
    return QString::fromStdString(name->get_ref<const std::string &>());
}

} // namespace norvi
