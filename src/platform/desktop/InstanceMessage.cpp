/*
 * Carries one launch's arguments to the running instance as a line of JSON. ofThisLaunch() fills
 * the message, encode() writes it, and decode() checks every field before it hands anything back.
 * The token passes the same shape check at both ends, but a bad one is merely left out when
 * sending, while on receipt it rejects the whole message.
 */
#include "InstanceMessage.h"

#include "platform/WindowControl.h"

#include <nlohmann/json.hpp>

namespace norvi {

using Json = nlohmann::ordered_json;

InstanceMessage InstanceMessage::ofThisLaunch(const QStringList &arguments)
{
    InstanceMessage message;
    message.arguments = arguments;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (WindowControl::isActivationToken(token))
        message.activationToken = token;
    return message;
}

bool InstanceMessage::minimized() const
{
    // The same rule as at start-up: the whole argument, spelled exactly so.
    return arguments.contains(QStringLiteral("--minimized"), Qt::CaseSensitive);
}

QByteArray InstanceMessage::encode() const
{
    Json args = Json::array();
    for (const QString &argument : arguments)
        args.push_back(argument.toStdString());
    // Pairs that each begin with a string make this initializer list a JSON object, not an array.
    Json message{{"version", version}, {"args", std::move(args)}};
    if (!activationToken.isEmpty())
        message["activationToken"] = activationToken.toStdString();
    // A lone surrogate in an argument must not make the launch fail: it is replaced.
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    // JSON escapes line breaks inside arguments, so this newline is the only raw one.
    text.push_back('\n');
    return QByteArray::fromStdString(text);
}

std::optional<InstanceMessage> InstanceMessage::decode(const QByteArray &line)
{
    if (line.size() > maxSize)
        return std::nullopt;
    // With exceptions off, malformed text yields a discarded value, which fails the object check
    // below.
    const Json message = Json::parse(line.cbegin(), line.cend(), nullptr, false);
    if (!message.is_object())
        return std::nullopt;
    const auto version = message.find("version");
    const auto args = message.find("args");
    if (version == message.end() || !version->is_number_integer() || args == message.end() ||
        !args->is_array() || args->size() > size_t(maxArguments))
        return std::nullopt;
    // A number too large for the signed type turns negative here (18446744073709551615 becomes
    // -1), so the range check refuses it as well.
    const auto number = version->get<Json::number_integer_t>();
    if (number < 1 || number > 1000)
        return std::nullopt;
    InstanceMessage decoded;
    decoded.version = int(number);
    for (const Json &argument : *args) {
        if (!argument.is_string())
            return std::nullopt;
        decoded.arguments << QString::fromStdString(argument.get<std::string>());
    }
    if (const auto token = message.find("activationToken"); token != message.end()) {
        if (!token->is_string())
            return std::nullopt;
        const QString text = QString::fromStdString(token->get<std::string>());
        if (!WindowControl::isActivationToken(text))
            return std::nullopt;
        decoded.activationToken = text;
    }
    return decoded;
}

} // namespace norvi
