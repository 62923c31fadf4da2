/*
 * Computes the JSON views of an account from the database and the other services on each call,
 * with no cache of its own. overview and security gather counts and lists for the calling account,
 * and both embed the result of protection, which turns five yes-or-no checks into a score. The
 * account is loaded through Accounts::require, so a missing account ends in an exception rather
 * than an empty page. The services are held by reference and must outlive this object.
 */
#include "AccountPages.h"

#include "Accounts.h"
#include "Activity.h"
#include "ContactRecovery.h"
#include "Contacts.h"
#include "Database.h"
#include "EventHub.h"
#include "ServiceContext.h"
#include "Signins.h"

namespace norvi::server {

namespace {
// One part of the protection score: id goes to the client, and weight is added to the score when
// the check is met.
struct Check
{
    const char *id;
    int weight;
};
// The weights add up to 100: a fully protected account scores 100.
constexpr Check Checks[] = {
    {"passkey", 15}, {"two_devices", 20}, {"recovery_key", 25}, {"trusted_contacts", 20}, {"no_alerts", 20}};
// overview reports these names in this order; a row in apps with another product name does not
// show up there.
constexpr const char *Products[] = {"mail", "vpn", "notes", "tweak"};
} // namespace

AccountPages::AccountPages(ServiceContext &context, Accounts &accounts, Contacts &contacts, Signins &signins,
                           ContactRecovery &recovery)
    : m_context(context)
    , m_accounts(accounts)
    , m_contacts(contacts)
    , m_signins(signins)
    , m_recovery(recovery)
{}

// A device row with removed_at set no longer counts. The filter has to match the one in security,
// or the count and the list would differ.
qint64 AccountPages::activeDevices(const QString &accountId)
{
    return m_context.db.count(
        QStringLiteral("SELECT COUNT(*) FROM devices WHERE account_id = ? AND removed_at IS NULL"),
        {accountId});
}

Json AccountPages::protection(const QString &accountId)
{
    // Needed for keySavedAt, where null fails the recovery_key check, and for threshold, the
    // account's own bar for trusted_contacts. With a threshold of 2, one active contact fails that
    // check and two pass it.
    const Account account = m_accounts.require(accountId);
    // The entries stand in the order of Checks, since the loop below pairs them by index. A new
    // check needs an entry at the same place in both arrays, and the weights must be shared out
    // again to keep the total at 100.
    const bool done[] = {
        m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM passkeys WHERE account_id = ?"),
                           {accountId}) > 0,
        activeDevices(accountId) >= 2,
        !account.keySavedAt.isNull(),
        m_contacts.activeCount(accountId) >= account.threshold,
        m_context.activity.suspiciousSince(accountId, m_context.now() - AlertWindowMs) == 0,
    };
    // A check gives its full weight or nothing. With two active devices, a saved key and no recent
    // alerts, but no passkey and too few contacts, the score is 20 + 25 + 20 = 65.
    int score = 0;
    Json checks = Json::array();
    for (size_t i = 0; i < std::size(Checks); ++i) {
        if (done[i])
            score += Checks[i].weight;
        checks.push_back({{"id", Checks[i].id}, {"done", done[i]}});
    }
    return Json{{"score", score}, {"checks", checks}};
}

Json AccountPages::overview(const Caller &caller)
{
    const Account account = m_accounts.require(caller.accountId);
    const QString &id = caller.accountId;
    // alerts uses the same window as the no_alerts check: 30 days, or 2,592,000,000 ms, back from
    // now. An event right at the edge still counts.
    const Json counts = {
        {"aliases",
         m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM aliases WHERE account_id = ?"), {id})},
        {"devices", activeDevices(id)},
        {"pendingApprovals", m_signins.pendingCount(id)},
        {"alerts", m_context.activity.suspiciousSince(id, m_context.now() - AlertWindowMs)}};
    Json products = Json::array();
    for (const char *product : Products) {
        QSqlQuery query = m_context.db.exec(
            QStringLiteral("SELECT COUNT(*) AS connected, MAX(last_used_at) AS last_used_at FROM apps"
                           " WHERE account_id = ? AND product = ?"),
            {id, QString::fromLatin1(product)});
        // An aggregate without GROUP BY returns one row even when nothing matches, so the result
        // of next needs no test. A product the account has no app for gives a count of 0, hence
        // connected false, and a NULL time.
        query.next();
        products.push_back({{"id", product},
                            {"connected", field(query, "connected").toLongLong() > 0},
                            {"lastUsedAt", timeOrNull(field(query, "last_used_at"))},
                            {"url", toStd(m_context.publicUrl + QStringLiteral("/products/") +
                                          QString::fromLatin1(product))}});
    }
    return Json{{"counts", counts},
                {"displayName", toStd(account.displayName)},
                {"protection", protection(id)},
                {"products", products}};
}

Json AccountPages::security(const Caller &caller)
{
    const Account account = m_accounts.require(caller.accountId);
    Database &db = m_context.db;
    const QString &id = caller.accountId;

    Json passkeys = Json::array();
    // id breaks ties between equal created_at values, so the order stays the same from one call to
    // the next; the two lists below do likewise.
    QSqlQuery keys = db.exec(QStringLiteral("SELECT id, name, created_at, last_used_at FROM passkeys"
                                            " WHERE account_id = ? ORDER BY created_at, id"),
                             {id});
    while (keys.next()) {
        passkeys.push_back({{"id", toStd(field(keys, "id").toString())},
                            {"name", toStd(field(keys, "name").toString())},
                            {"createdAt", toStd(isoTime(field(keys, "created_at").toLongLong()))},
                            {"lastUsedAt", timeOrNull(field(keys, "last_used_at"))}});
    }

    Json devices = Json::array();
    QSqlQuery rows =
        db.exec(QStringLiteral("SELECT id, name, platform, created_at, last_seen_at FROM devices"
                               " WHERE account_id = ? AND removed_at IS NULL ORDER BY created_at, id"),
                {id});
    while (rows.next()) {
        // Also decides two values that are not columns of the row: current, by comparison with the
        // caller's device, and online, as the event hub sees it at this moment.
        const QString deviceId = field(rows, "id").toString();
        devices.push_back({{"id", toStd(deviceId)},
                           {"name", toStd(field(rows, "name").toString())},
                           {"platform", toStd(field(rows, "platform").toString())},
                           {"createdAt", toStd(isoTime(field(rows, "created_at").toLongLong()))},
                           {"lastSeenAt", timeOrNull(field(rows, "last_seen_at"))},
                           {"current", deviceId == caller.deviceId},
                           {"online", m_context.events.isOnline(deviceId)}});
    }

    // A device is never a web session, so no session is the caller's own.
    Json sessions = Json::array();
    QSqlQuery web =
        db.exec(QStringLiteral("SELECT id, browser, ip, location, method, created_at, last_seen_at"
                               " FROM web_sessions WHERE account_id = ? ORDER BY created_at, id"),
                {id});
    while (web.next()) {
        sessions.push_back({{"id", toStd(field(web, "id").toString())},
                            {"browser", toStd(field(web, "browser").toString())},
                            {"ip", textOrNull(field(web, "ip"))},
                            {"location", textOrNull(field(web, "location"))},
                            {"method", toStd(field(web, "method").toString())},
                            {"createdAt", toStd(isoTime(field(web, "created_at").toLongLong()))},
                            {"lastSeenAt", timeOrNull(field(web, "last_seen_at"))},
                            {"current", false}});
    }

    // contactsActive and threshold go out together, so a client can tell how many contacts are
    // lacking: 1 active with a threshold of 3 lacks 2. max is a constant of Contacts, not a
    // setting of the account.
    const Json recovery = {{"activeRequest", m_recovery.active(id)},
                           {"keySavedAt", timeOrNull(account.keySavedAt)},
                           {"keyMethod", textOrNull(account.keyMethod)},
                           {"contactsActive", m_contacts.activeCount(id)},
                           {"contactsInvited", m_contacts.invitedCount(id)},
                           {"threshold", account.threshold},
                           {"max", Contacts::Max}};
    return Json{{"passkeys", passkeys},
                {"devices", devices},
                {"sessions", sessions},
                {"recovery", recovery},
                {"protection", protection(id)}};
}

} // namespace norvi::server
