#include "Answer.h"

#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/FormatError.h"

namespace norvi::http {

namespace {

// The parser's own message is not kept: it quotes the bytes around the fault, which could be
// anything the server sent.
std::optional<Json> parseBody(int status, const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    std::optional<Json> value = parseJson(body);
    if (!value)
        throw FormatError(QStringLiteral("the answer (HTTP %1) is not valid JSON").arg(status));
    return value;
}

struct TooDeep
{};

} // namespace

std::optional<Json> parseJson(QByteArrayView bytes)
{
    // The parser keeps its own stack, so it is safe to let it reach the limit and stop there.
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json &) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= maxJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        Json value = Json::parse(bytes.begin(), bytes.end(), limit);
        return value;
    } catch (const Json::exception &) {
        return std::nullopt;
    } catch (const TooDeep &) {
        return std::nullopt;
    }
}

namespace {

std::optional<QString> stringMember(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return qstring(*it);
}

} // namespace

std::optional<Json> decodeAnswer(int status, const QByteArray &body)
{
    std::optional<Json> value = parseBody(status, body);
    if (status < 400) {
        if (!value || value->is_object())
            return value;
        Json wrapped = Json::object();
        wrapped[wrappedMember] = std::move(*value);
        return wrapped;
    }

    std::optional<QString> code;
    std::optional<QString> message;
    if (value && value->is_object()) {
        const auto error = value->find("error");
        if (error != value->end() && error->is_object()) {
            code = stringMember(*error, "code");
            message = stringMember(*error, "message");
        }
    }
    throw ApiException(code.value_or(QString(ErrorCode::internal)),
                       message.value_or(QStringLiteral("HTTP %1").arg(status)), status);
}

} // namespace norvi::http
