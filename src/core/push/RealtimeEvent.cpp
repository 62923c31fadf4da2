#include "RealtimeEvent.h"

#include "api/http/WireJson.h"

namespace norvi {

std::optional<QString> realtimeEventName(QByteArrayView frame)
{
    // The same reader as the service's answers: a frame nested too deeply is refused while it is
    // parsed, before anything walks it.
    const std::optional<http::Json> message = http::parseJson(frame);
    if (!message || !message->is_object())
        return std::nullopt;
    const auto name = message->find("event");
    if (name == message->end() || !name->is_string() || name->get_ref<const std::string &>().empty())
        return std::nullopt;
    return http::qstring(*name);
}

} // namespace norvi
