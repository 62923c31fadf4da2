/*
 * Parses the home tab's answer and the connected-app records. Overview::fromJson is the outermost
 * step: it takes its counters from a nested object through a second reader and delegates the score
 * and the tiles to Protection and ProductTile. Protection reduces the list of checks to one pair
 * per id, which done() then searches. SecurityOverview embeds the same Protection record.
 */
#include "ModelsOverview.h"

#include "api/ApiJson.h"

#include <algorithm>

namespace norvi {

// Linear search that can stop at the first match, because fromJson stores each id once. Callers
// must tell none from false: none means the check was not listed, false means it was listed and is
// not done.
std::optional<bool> Protection::done(ProtectionCheck check) const
{
    const auto it = std::find_if(checks.cbegin(), checks.cend(),
                                 [check](const auto &entry) { return entry.first == check; });
    if (it == checks.cend())
        return std::nullopt;
    return it->second;
}

namespace {

// Lives only while parsing: it gives the list reader a type with a fromJson, and Protection copies
// the two values into a pair.
struct CheckEntry
{
    ProtectionCheck id = ProtectionCheck::noAlerts;
    bool done = false;

    static CheckEntry fromJson(const nlohmann::ordered_json &json)
    {
        const JsonReader r(json, "ProtectionCheck");
        CheckEntry result;
        result.id = r.enumeration("id", ProtectionCheck::noAlerts);
        result.done = r.boolean("done");
        return result;
    }
};

} // namespace

Protection Protection::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "Protection");
    Protection result;
    result.score = r.integer("score");
    r.array("checks");
    // A later entry with the same id (also one that falls back to noAlerts) replaces the value
    // in place, keeping the position where the id first appeared.
    for (const CheckEntry &entry : r.list<CheckEntry>("checks")) {
        // For example, entries noAlerts=false, then an unknown id with true, end as the single
        // pair noAlerts=true, because the unknown id was read as noAlerts and overwrote the first
        // value.
        const auto it = std::find_if(result.checks.begin(), result.checks.end(),
                                     [&](const auto &existing) { return existing.first == entry.id; });
        if (it != result.checks.end())
            it->second = entry.done;
        else
            result.checks.append({entry.id, entry.done});
    }
    return result;
}

ProductTile ProductTile::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "ProductTile");
    ProductTile result;
    result.id = r.enumeration("id", ProductId::mail);
    result.connected = r.boolean("connected");
    r.optionalDateTime("lastUsedAt");
    result.url = r.string("url");
    return result;
}

Overview Overview::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "Overview");
    Overview result;
    // Opened before the other members are read, so a missing counts object fails first. The label
    // carries the path to the nested object.
    const JsonReader counts(r.object("counts"), "Overview.counts");
    result.displayName = r.string("displayName");
    result.protection = r.record<Protection>("protection");
    result.aliases = counts.integer("aliases");
    result.devices = counts.integer("devices");
    result.pendingApprovals = counts.integer("pendingApprovals");
    result.alerts = counts.integer("alerts");
    result.products = r.list<ProductTile>("products");
    return result;
}

ConnectedApp ConnectedApp::fromJson(const nlohmann::ordered_json &json)
{
    const JsonReader r(json, "ConnectedApp");
    ConnectedApp result;
    result.clientId = r.string("clientId");
    result.name = r.string("name");
    result.product = r.optionalEnumeration("product", ProductId::mail);
    r.dateTime("connectedAt");
    result.lastUsedAt = r.optionalDateTime("lastUsedAt");
    return result;
}

} // namespace norvi
