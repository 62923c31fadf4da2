/*
 * Turns the JSON answers about the account, device enrollment and pairing into plain value
 * records. Each fromJson wraps its object in a JsonReader labelled with the record's name, reads
 * members by name and returns the filled record, keeping no state between calls. A read whose
 * result is dropped still has a purpose: the member must be there and well formed, or the parse
 * fails.
 */
#include "ModelsAccount.h"

#include "api/ApiJson.h"

namespace norvi {

Challenge Challenge::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "Challenge");
    Challenge result;
    result.challenge = r.string("challenge");
    // The record has no field for the expiry, so callers of Challenge cannot tell when it runs
    // out.
    r.dateTime("expiresAt");
    return result;
}

Me Me::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "Me");
    Me result;
    r.string("id");
    result.handle = r.string("handle");
    result.displayName = r.string("displayName");
    result.email = r.optionalString("email");
    result.locale = r.string("locale");
    r.dateTime("createdAt");
    return result;
}

DeviceEnrolled DeviceEnrolled::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "DeviceEnrolled");
    DeviceEnrolled result;
    result.token = r.string("token");
    result.expiresAt = r.dateTime("expiresAt");
    result.deviceId = r.string("deviceId");
    // Me::fromJson parses the nested object, so an account without, say, a locale rejects the
    // whole enrollment, token included.
    result.account = r.record<Me>("account");
    result.recoveryKey = r.optionalString("recoveryKey");
    return result;
}

HandleCheck HandleCheck::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "HandleCheck");
    HandleCheck result;
    r.string("handle");
    result.valid = r.boolean("valid");
    result.available = r.boolean("available");
    return result;
}

PairingAccount PairingAccount::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "PairingAccount");
    PairingAccount result;
    result.handle = r.string("handle");
    result.displayName = r.string("displayName");
    return result;
}

PairingCode PairingCode::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "PairingCode");
    PairingCode result;
    result.code = r.string("code");
    result.link = r.string("link");
    result.expiresAt = r.dateTime("expiresAt");
    return result;
}

} // namespace norvi
