/*
 * Parses the answers about trusted contacts, contact invitations and e-mail aliases.
 * ContactsOverview and AliasList are the containers: they build their lists from the element
 * records defined here and add the limits that the server sends alongside. Members that are read
 * without being assigned are checked for presence and form, then dropped.
 */
#include "ModelsContacts.h"

#include "api/ApiJson.h"

namespace norvi {

TrustedContact TrustedContact::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "TrustedContact");
    TrustedContact result;
    result.id = r.string("id");
    // Optional here but required in HelpingContact, where the other account is already known.
    result.handle = r.optionalString("handle");
    result.displayName = r.optionalString("displayName");
    // The second argument is the fallback: a status this client does not know reads as invited,
    // which is also the field's default.
    result.status = r.enumeration("status", ContactStatus::invited);
    r.dateTime("createdAt");
    return result;
}

HelpingContact HelpingContact::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "HelpingContact");
    HelpingContact result;
    result.id = r.string("id");
    result.handle = r.string("handle");
    result.displayName = r.string("displayName");
    result.since = r.dateTime("since");
    return result;
}

ContactsOverview ContactsOverview::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "ContactsOverview");
    ContactsOverview result;
    result.mine = r.list<TrustedContact>("mine");
    result.helping = r.list<HelpingContact>("helping");
    // Both limits are the server's own numbers; neither is derived from the length of mine.
    result.threshold = r.integer("threshold");
    result.max = r.integer("max");
    return result;
}

ContactInvite ContactInvite::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "ContactInvite");
    ContactInvite result;
    r.string("contactId");
    result.code = r.string("code");
    result.link = r.string("link");
    result.expiresAt = r.dateTime("expiresAt");
    return result;
}

Alias Alias::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "Alias");
    Alias result;
    result.id = r.string("id");
    result.address = r.string("address");
    result.label = r.optionalString("label");
    result.enabled = r.boolean("enabled");
    r.dateTime("createdAt");
    // Required although Alias has no field for it: an alias without this count fails to parse.
    r.integer("forwarded");
    return result;
}

AliasList AliasList::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "AliasList");
    AliasList result;
    result.items = r.list<Alias>("items");
    r.string("domain");
    result.forwarding = r.boolean("forwarding");
    result.max = r.integer("max");
    return result;
}

} // namespace norvi
