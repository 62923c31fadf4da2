/*
 * Turns the device's key, id and service address into JSON text in a SecretBox and back. Saving
 * encodes the seed, builds the JSON and hands the text to the store; loading reads the text,
 * parses it and rebuilds the key from the decoded seed. Both directions wipe each buffer that held
 * the seed as soon as the next form exists, so the order of the steps matters.
 */
#include "DeviceIdentity.h"

#include "Base64Url.h"
#include "MemoryWipe.h"
#include "SecretBox.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcIdentity, "norvi.storage.identity")

namespace norvi {

namespace {

using Json = nlohmann::ordered_json;

// Does not throw on a wrong shape: each type is checked before get_ref, which throws on a
// mismatch. None means damage.
std::optional<DeviceIdentity> parseIdentity(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto seedIt = json.find("seed");
    const auto deviceIdIt = json.find("deviceId");
    const auto serverIt = json.find("server");
    if (seedIt == json.end() || !seedIt->is_string() || deviceIdIt == json.end() || !deviceIdIt->is_string())
        return std::nullopt;
    // Files of early versions may lack the service (absent or null): the session then takes the
    // configured one and keeps it. A value of another type is damage.
    const bool noServer = serverIt == json.end() || serverIt->is_null();
    if (!noServer && !serverIt->is_string())
        return std::nullopt;
    QString seedText = QString::fromStdString(seedIt->get_ref<const std::string &>());
    std::optional<QByteArray> seed = base64UrlDecode(seedText);
    wipe(seedText);
    if (!seed)
        return std::nullopt;
    std::optional<DeviceKey> key = DeviceKey::fromSeed(*seed);
    wipe(*seed);
    if (!key)
        return std::nullopt;
    return DeviceIdentity{std::move(*key), QString::fromStdString(deviceIdIt->get_ref<const std::string &>()),
                          noServer ? QString()
                                   : QString::fromStdString(serverIt->get_ref<const std::string &>())};
}

std::optional<DeviceIdentity> parseStored(const std::string &text)
{
    // With exceptions off, malformed text yields a discarded value, which is not an object, so
    // parseIdentity answers none.
    Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    std::optional<DeviceIdentity> identity = parseIdentity(json);
    // The parsed tree holds its own copy of the seed. It is wiped only after parseIdentity has
    // read it, and also when parsing was refused.
    if (json.is_object()) {
        auto seedIt = json.find("seed");
        if (seedIt != json.end() && seedIt->is_string())
            wipe(seedIt->get_ref<std::string &>());
    }
    return identity;
}

} // namespace

// Everything needed from the identity is copied out before the only wait.
QCoro::Task<> DeviceIdentity::save(SecretBox &store) const
{
    QByteArray seed = key.seed();
    QString seedText = base64UrlEncode(seed);
    wipe(seed);

    Json stored;
    stored["v"] = 1;
    stored["seed"] = seedText.toStdString();
    stored["deviceId"] = deviceId.toStdString();
    stored["server"] = server.toStdString();
    wipe(seedText);
    std::string text = stored.dump();
    // get_ref reaches the string inside the tree, not a copy, and dump() must have run first.
    wipe(stored["seed"].get_ref<std::string &>());

    QString payload = QString::fromStdString(text);
    wipe(text);
    // Moved, not copied: wipe overwrites only a buffer with a single owner, so a reference kept
    // here would stop the store from clearing the text.
    co_await store.write(std::move(payload));
}

QCoro::Task<std::optional<DeviceIdentity>> DeviceIdentity::load(SecretBox &store)
{
    std::optional<QString> stored = co_await store.read();
    if (!stored)
        co_return std::nullopt;

    std::string text = stored->toStdString();
    wipe(*stored);
    std::optional<DeviceIdentity> identity = parseStored(text);
    wipe(text);
    // The caller gets none for damage as for an empty store; only this warning tells them apart.
    if (!identity)
        qCWarning(lcIdentity) << "the stored device identity is damaged; treating the device as not enrolled";
    co_return identity;
}

} // namespace norvi
