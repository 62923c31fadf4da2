#include "Answer.h"

#include "api/ApiException.h"
#include "api/FormatError.h"

namespace norvi::http {

namespace {

// The parser's own message is not kept: it quotes the bytes around the fault, which could be
// anything the server sent.
std::optional<Json> parseBody(int status, const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    try {
        return Json::parse(body.begin(), body.end());
    } catch (const Json::exception &) {
        throw FormatError(QStringLiteral("the answer (HTTP %1) is not valid JSON").arg(status));
    }
}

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
    throw ApiException(code.value_or(QStringLiteral("INTERNAL")),
                       message.value_or(QStringLiteral("HTTP %1").arg(status)), status);
}

} // namespace norvi::http
