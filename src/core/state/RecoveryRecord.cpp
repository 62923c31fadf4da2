/*
 * Turns a contact recovery into JSON text and back. Writing wipes the raw seed, the two secret
 * JSON members and the dumped text as soon as each has been used. Reading parses without
 * exceptions, checks the required members before it builds the record, and then wipes the same two
 * members in the JSON tree. A member that cannot be used gives no record at all, not a partly
 * filled one.
 */
#include "RecoveryRecord.h"

#include "Base64Url.h"
#include "api/ApiJson.h"
#include "crypto/MemoryWipe.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace norvi {

namespace {

using Json = nlohmann::ordered_json;

std::optional<QString> stringMember(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

std::optional<int> integerMember(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end())
        return std::nullopt;
    // The unsigned case comes first because is_number_integer() is true for unsigned values too.
    // Read as int64, 18446744073709551615 would become -1 and pass the range check; here it is
    // above the int maximum and gives none.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(value);
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(value);
    }
    return std::nullopt;
}

std::optional<DeviceKey> keyFromSeedText(QString seedText)
{
    std::optional<QByteArray> seed = base64UrlDecode(seedText);
    wipe(seedText);
    if (!seed)
        return std::nullopt;
    std::optional<DeviceKey> key = DeviceKey::fromSeed(*seed);
    wipe(*seed);
    return key;
}

std::optional<RecoveryRecord> parseObject(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    auto requestId = stringMember(json, "requestId");
    auto secret = stringMember(json, "secret");
    auto verifyCode = stringMember(json, "verifyCode");
    auto needed = integerMember(json, "needed");
    auto expiresText = stringMember(json, "expiresAt");
    auto seedText = stringMember(json, "seed");
    if (!requestId || !secret || !verifyCode || !needed || !expiresText || !seedText)
        return std::nullopt;
    std::optional<QDateTime> expiresAt = parseDateTime(*expiresText);
    if (!expiresAt)
        return std::nullopt;
    // Moved in, so that no second string here goes on holding the seed text after the function
    // wipes its own.
    std::optional<DeviceKey> key = keyFromSeedText(std::move(*seedText));
    if (!key)
        return std::nullopt;

    RecoveryRequestCreated request;
    request.requestId = std::move(*requestId);
    request.secret = std::move(*secret);
    request.verifyCode = std::move(*verifyCode);
    request.needed = *needed;
    request.expiresAt = expiresAt->toLocalTime();
    return RecoveryRecord{std::move(request), std::move(*key),
                          stringMember(json, "name").value_or(QString())};
}

} // namespace

QString RecoveryRecord::formatExpiry(const QDateTime &when)
{
    // The Z is quoted text in the format and would be written for any zone, so the time is turned
    // to UTC first: 10:05:41 at UTC+1 becomes 09:05:41.000Z.
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString RecoveryRecord::serialize() const
{
    QByteArray seed = key.seed();
    std::string seedText = base64UrlEncode(seed).toStdString();
    wipe(seed);

    // An ordered_json keeps the order of insertion, so the assignments below fix the order of the
    // members in the text.
    Json json;
    json["v"] = 1;
    json["requestId"] = request.requestId.toStdString();
    json["secret"] = request.secret.toStdString();
    json["verifyCode"] = request.verifyCode.toStdString();
    json["needed"] = request.needed;
    json["expiresAt"] = formatExpiry(request.expiresAt).toStdString();
    json["seed"] = std::move(seedText);
    json["name"] = name.toStdString();
    std::string text = json.dump();
    // The dump has its own copy of both values by now, so those in the tree can go.
    wipe(json["seed"].get_ref<std::string &>());
    wipe(json["secret"].get_ref<std::string &>());

    QString result = QString::fromStdString(text);
    wipe(text);
    return result;
}

std::optional<RecoveryRecord> RecoveryRecord::parse(const QString &text)
{
    std::string bytes = text.toStdString();
    // With exceptions off, malformed text gives a discarded value, which is no object, so
    // parseObject() returns none.
    Json json = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    wipe(bytes);
    std::optional<RecoveryRecord> record = parseObject(json);
    if (json.is_object()) {
        for (const char *key : {"seed", "secret"}) {
            auto it = json.find(key);
            // The type is checked first because get_ref() throws on a member that is not a string.
            if (it != json.end() && it->is_string())
                wipe(it->get_ref<std::string &>());
        }
    }
    return record;
}

} // namespace norvi
