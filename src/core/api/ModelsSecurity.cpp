/*
 * Parses the security page and the activity history. SecurityOverview::fromJson assembles the page
 * from the passkey, device, session and recovery records defined here, plus Protection from the
 * home tab's records. The history comes in pages: ActivityPage pairs the events with a cursor that
 * NorviApi::activity takes back as its before argument. An event keeps its extra details as text
 * pairs, which metaValue looks up by name.
 */
#include "ModelsSecurity.h"

#include "api/ApiJson.h"

namespace norvi {

DeviceInfo DeviceInfo::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "DeviceInfo");
    DeviceInfo result;
    result.id = r.string("id");
    result.name = r.string("name");
    // A platform this client does not know reads as android, so that value alone does not prove
    // what the device runs.
    result.platform = r.enumeration("platform", DevicePlatform::android);
    r.dateTime("createdAt");
    result.lastSeenAt = r.optionalDateTime("lastSeenAt");
    result.current = r.boolean("current");
    result.online = r.boolean("online");
    return result;
}

WebSessionInfo WebSessionInfo::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "WebSessionInfo");
    WebSessionInfo result;
    result.id = r.string("id");
    result.browser = r.string("browser");
    result.ip = r.optionalString("ip");
    result.location = r.optionalString("location");
    // "method" is an enumeration that cannot fail and is not shown.
    result.createdAt = r.dateTime("createdAt");
    result.lastSeenAt = r.optionalDateTime("lastSeenAt");
    result.current = r.boolean("current");
    return result;
}

PasskeyInfo PasskeyInfo::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "PasskeyInfo");
    PasskeyInfo result;
    result.id = r.string("id");
    result.name = r.string("name");
    r.dateTime("createdAt");
    result.lastUsedAt = r.optionalDateTime("lastUsedAt");
    return result;
}

ActiveRecovery ActiveRecovery::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "ActiveRecovery");
    ActiveRecovery result;
    result.id = r.string("id");
    // An unknown status falls back to collecting here, but to expired in RecoveryRequestState.
    // This record describes a recovery that is running, so the account's owner still sees it as
    // running.
    result.status = r.enumeration("status", RecoveryStatus::collecting);
    r.optionalDateTime("readyAt");
    return result;
}

RecoveryInfo RecoveryInfo::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "RecoveryInfo");
    RecoveryInfo result;
    // None means that no recovery is running. When the object is present, ActiveRecovery::fromJson
    // parses it and its id is required.
    result.activeRequest = r.optionalRecord<ActiveRecovery>("activeRequest");
    result.keySavedAt = r.optionalDateTime("keySavedAt");
    result.keyMethod = r.optionalEnumeration("keyMethod", RecoverySaveMethod::written);
    result.contactsActive = r.integer("contactsActive");
    r.integer("contactsInvited");
    result.threshold = r.integer("threshold");
    r.integer("max");
    return result;
}

SecurityOverview SecurityOverview::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "SecurityOverview");
    SecurityOverview result;
    result.passkeys = r.list<PasskeyInfo>("passkeys");
    result.devices = r.list<DeviceInfo>("devices");
    result.sessions = r.list<WebSessionInfo>("sessions");
    result.recovery = r.record<RecoveryInfo>("recovery");
    // Parsed by the same code as on the home tab, so repeated check ids are merged in the same
    // way.
    result.protection = r.record<Protection>("protection");
    return result;
}

// Returns a copy of the first value whose name equals key, compared case-sensitively. With the
// pairs a="1" and b="", asking for b gives an empty string while asking for c gives none, so test
// for presence before testing for emptiness.
std::optional<QString> ActivityEvent::metaValue(const QString &key) const
{
    for (const auto &[name, value] : meta) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

ActivityEvent ActivityEvent::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "ActivityEvent");
    ActivityEvent result;
    r.string("id");
    // Kept as text instead of an enumeration, so a type this client does not know arrives
    // unchanged and is not replaced by a fallback.
    result.type = r.string("type");
    result.at = r.dateTime("at");
    result.suspicious = r.boolean("suspicious");
    result.actor = r.optionalString("actor");
    result.ip = r.optionalString("ip");
    result.location = r.optionalString("location");
    result.meta = r.stringMap("meta");
    return result;
}

ActivityPage ActivityPage::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "ActivityPage");
    ActivityPage result;
    result.items = r.list<ActivityEvent>("items");
    // Stays none on the last page, which is how a caller knows to stop loading.
    result.next = r.optionalString("next");
    return result;
}

} // namespace norvi
