/*
 * Keeps the relations between an owner account and the accounts that help it as rows of the
 * contacts table. A row is either 'invited', with a code hash and an expiry but no helper, or
 * 'active', with a helper and neither of the two; ending a relation deletes the row. An invitation
 * from invite becomes active through accept, while addActive writes an active row directly.
 * Expired invitations are cleared out when the methods that list or count them run. Each change
 * made by a person is written first and then announced to the accounts concerned as
 * "security.changed".
 */
#include "Contacts.h"

#include "Accounts.h"
#include "Activity.h"
#include "ApiError.h"
#include "Database.h"
#include "EventHub.h"
#include "Secrets.h"
#include "ServiceContext.h"

namespace norvi::server {

Contacts::Contacts(ServiceContext &context, Accounts &accounts)
    : m_context(context)
    , m_accounts(accounts)
{}

// Sweeps the invitations of all owners, not just the one being asked about. The bound is
// inclusive, as in accept, so an invitation is over in the very millisecond of its expiry.
void Contacts::purgeExpiredInvitations()
{
    m_context.db.exec(
        QStringLiteral("DELETE FROM contacts WHERE status = 'invited' AND invite_expires_at <= ?"),
        {m_context.now()});
}

// Counts invited and active rows together, so an open invitation holds one of the Max places. The
// purge has to come first: with 4 active contacts and one expired invitation the result is 4 and
// another invitation fits, whereas without the purge it would be 5 and be refused.
qint64 Contacts::ownCount(const QString &ownerId)
{
    purgeExpiredInvitations();
    return m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE owner_id = ?"), {ownerId});
}

// Needs no purge, since only rows with the status 'invited' can expire.
qint64 Contacts::activeCount(const QString &ownerId)
{
    return m_context.db.count(
        QStringLiteral("SELECT COUNT(*) FROM contacts WHERE owner_id = ? AND status = 'active'"), {ownerId});
}

qint64 Contacts::invitedCount(const QString &ownerId)
{
    purgeExpiredInvitations();
    return m_context.db.count(
        QStringLiteral("SELECT COUNT(*) FROM contacts WHERE owner_id = ? AND status = 'invited'"), {ownerId});
}

// The query sets no order, so callers must not rely on the sequence of the ids.
QStringList Contacts::activeHelpers(const QString &ownerId)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT helper_id FROM contacts WHERE owner_id = ? AND status = 'active'"), {ownerId});
    QStringList helpers;
    while (query.next())
        helpers << field(query, "helper_id").toString();
    return helpers;
}

Json Contacts::overview(const Caller &caller)
{
    purgeExpiredInvitations();
    const Account account = m_accounts.require(caller.accountId);
    Json mine = Json::array();
    // The LEFT JOIN keeps open invitations in the list: their helper_id is NULL, so an inner join
    // would drop them. Their handle and display name then come out as null.
    QSqlQuery own = m_context.db.exec(
        QStringLiteral(
            "SELECT c.id AS id, a.handle AS handle, a.display_name AS display_name, c.status AS status,"
            " c.created_at AS created_at FROM contacts c"
            " LEFT JOIN accounts a ON a.id = c.helper_id WHERE c.owner_id = ? ORDER BY c.created_at, c.id"),
        {caller.accountId});
    while (own.next()) {
        mine.push_back({{"id", toStd(field(own, "id").toString())},
                        {"handle", textOrNull(field(own, "handle"))},
                        {"displayName", textOrNull(field(own, "display_name"))},
                        {"status", toStd(field(own, "status").toString())},
                        {"createdAt", toStd(isoTime(field(own, "created_at").toLongLong()))}});
    }
    Json helping = Json::array();
    // The same table seen from the other side, with the caller as helper. Ordering by accepted_at
    // matches the "since" shown, and the id settles ties.
    QSqlQuery helped = m_context.db.exec(
        QStringLiteral("SELECT c.id AS id, a.handle AS handle, a.display_name AS display_name,"
                       " c.accepted_at AS accepted_at FROM contacts c"
                       " JOIN accounts a ON a.id = c.owner_id WHERE c.helper_id = ? AND c.status = 'active'"
                       " ORDER BY c.accepted_at, c.id"),
        {caller.accountId});
    while (helped.next()) {
        helping.push_back({{"id", toStd(field(helped, "id").toString())},
                           {"handle", toStd(field(helped, "handle").toString())},
                           {"displayName", toStd(field(helped, "display_name").toString())},
                           {"since", toStd(isoTime(field(helped, "accepted_at").toLongLong()))}});
    }
    return Json{{"mine", mine}, {"helping", helping}, {"threshold", account.threshold}, {"max", Max}};
}

Json Contacts::invite(const Caller &caller)
{
    // The place is taken here rather than at acceptance, which is why accept has no limit check of
    // its own.
    if (ownCount(caller.accountId) >= Max)
        throw ApiError::conflict(QStringLiteral("LIMIT_REACHED"),
                                 QStringLiteral("the account has the most contacts"));
    const QString id = secrets::randomId(m_context.random, "c_");
    const QString code = secrets::crockford(m_context.random, 8);
    const qint64 now = m_context.now();
    // The lifetime is scaled by 1000 to the unit of now(): an inviteTtl of 600 ends 600000 after
    // now.
    const qint64 expiresAt = now + m_context.options.inviteTtl * 1000;
    // Only the hash of the code is stored. The plain code leaves in this answer and cannot be read
    // back later, so a lost code means a new invitation.
    m_context.db.exec(
        QStringLiteral("INSERT INTO contacts(id, owner_id, status, code_hash, invite_expires_at,"
                       " created_at) VALUES(?, ?, 'invited', ?, ?, ?)"),
        {id, caller.accountId, secrets::hash(code), expiresAt, now});
    m_context.events.sendToAccount(caller.accountId, QStringLiteral("security.changed"), caller.deviceId);
    return Json{{"contactId", toStd(id)},
                {"code", toStd(code)},
                {"link", toStd(m_context.publicUrl + QStringLiteral("/contacts/accept?code=") + code)},
                {"expiresAt", toStd(isoTime(expiresAt))}};
}

Json Contacts::accept(const QString &helperAccountId, const QString &code)
{
    // The typed code is brought to its normal form before hashing, because the lookup compares
    // hashes and a single differing character would find nothing.
    const QString normalized = secrets::normalizeCode(code);
    QSqlQuery query = m_context.db.exec(QStringLiteral("SELECT id, owner_id, invite_expires_at FROM contacts "
                                                       "WHERE code_hash = ? AND status = 'invited'"),
                                        {secrets::hash(normalized)});
    // The empty check stands first, so input with nothing left after normalizing is refused
    // whatever the query found.
    if (normalized.isEmpty() || !query.next())
        throw ApiError::notFound(QStringLiteral("no invitation with this code"));
    const QString id = field(query, "id").toString();
    const QString ownerId = field(query, "owner_id").toString();
    // Nothing is purged on this path, so the expiry is tested here. The person hears "expired"
    // once; the row is then gone and a second try gets "not found".
    if (field(query, "invite_expires_at").toLongLong() <= m_context.now()) {
        m_context.db.exec(QStringLiteral("DELETE FROM contacts WHERE id = ?"), {id});
        throw ApiError::expired(QStringLiteral("the invitation has expired"));
    }
    // Refusing here leaves the row untouched, so the right person can still use the invitation.
    if (ownerId == helperAccountId)
        throw ApiError::validation("code", "this is your own invitation");
    // A second active row for the same pair would make activeCount and activeHelpers count one
    // helper twice.
    if (m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE owner_id = ? AND helper_id = ?"
                                          " AND status = 'active'"),
                           {ownerId, helperAccountId}) > 0)
        throw ApiError::conflict(QStringLiteral("ALREADY_CONTACT"),
                                 QStringLiteral("you already help this account"));

    // Both accounts are loaded before the update, so a missing one stops the call while the
    // invitation is still unchanged.
    const Account owner = m_accounts.require(ownerId);
    const Account helper = m_accounts.require(helperAccountId);
    const qint64 now = m_context.now();
    // Clearing the hash and leaving the status 'invited' makes the code work once only.
    m_context.db.exec(QStringLiteral("UPDATE contacts SET helper_id = ?, status = 'active', code_hash = NULL,"
                                     " invite_expires_at = NULL, accepted_at = ? WHERE id = ?"),
                      {helperAccountId, now, id});
    m_context.activity.record(ownerId, {QStringLiteral("contact.added"),
                                        false,
                                        QLatin1Char('@') + helper.handle,
                                        {},
                                        {},
                                        Json{{"handle", toStd(helper.handle)}}});
    m_context.events.sendToAccount(ownerId, QStringLiteral("security.changed"));
    m_context.events.sendToAccount(helperAccountId, QStringLiteral("security.changed"));
    // The answer describes the owner, in the same shape as an entry of "helping" in overview,
    // because the helper is the one who receives it.
    return Json{{"id", toStd(id)},
                {"handle", toStd(owner.handle)},
                {"displayName", toStd(owner.displayName)},
                {"since", toStd(isoTime(now))}};
}

// Either side may end the relation, and the owner can also take back an open invitation this way.
void Contacts::remove(const Caller &caller, const QString &contactId)
{
    // Matching the caller in the query gives an outsider the same "no such contact" as an unknown
    // id.
    QSqlQuery query = m_context.db.exec(QStringLiteral("SELECT owner_id, helper_id, status FROM contacts "
                                                       "WHERE id = ? AND (owner_id = ? OR helper_id = ?)"),
                                        {contactId, caller.accountId, caller.accountId});
    if (!query.next())
        throw ApiError::notFound(QStringLiteral("no such contact"));
    const QString ownerId = field(query, "owner_id").toString();
    const QString helperId = field(query, "helper_id").toString();
    const bool active = field(query, "status").toString() == QLatin1String("active");
    m_context.db.exec(QStringLiteral("DELETE FROM contacts WHERE id = ?"), {contactId});
    // An invitation nobody accepted leaves no trace in the activity.
    if (active) {
        // The row is already deleted, so a helper account that cannot be found gives an empty
        // handle here instead of an error.
        const auto helper = m_accounts.byId(helperId);
        m_context.activity.record(ownerId,
                                  {QStringLiteral("contact.removed"),
                                   false,
                                   caller.deviceName,
                                   {},
                                   {},
                                   Json{{"handle", helper ? toStd(helper->handle) : std::string()}}});
    }
    m_context.events.sendToAccount(ownerId, QStringLiteral("security.changed"));
    // An open invitation has no helper, its NULL reads as an empty string, and there is nobody
    // else to tell.
    if (!helperId.isEmpty())
        m_context.events.sendToAccount(helperId, QStringLiteral("security.changed"));
}

QString Contacts::addActive(const QString &ownerId, const QString &helperId)
{
    if (ownerId == helperId)
        throw ApiError::validation("helper", "an account cannot help itself");
    // Tested before the limit, so adding an existing helper to a full account reports
    // ALREADY_CONTACT, not LIMIT_REACHED.
    if (m_context.db.count(
            QStringLiteral("SELECT COUNT(*) FROM contacts WHERE owner_id = ? AND helper_id = ?"),
            {ownerId, helperId}) > 0)
        throw ApiError::conflict(QStringLiteral("ALREADY_CONTACT"), QStringLiteral("already a contact"));
    if (ownCount(ownerId) >= Max)
        throw ApiError::conflict(QStringLiteral("LIMIT_REACHED"),
                                 QStringLiteral("the account has the most contacts"));
    const Account helper = m_accounts.require(helperId);
    const QString id = secrets::randomId(m_context.random, "c_");
    const qint64 now = m_context.now();
    // Both times are the same moment, as there was no invitation phase; accepted_at must be set
    // because overview sorts by it and shows it.
    m_context.db.exec(
        QStringLiteral("INSERT INTO contacts(id, owner_id, helper_id, status, created_at, accepted_at)"
                       " VALUES(?, ?, ?, 'active', ?, ?)"),
        {id, ownerId, helperId, now, now});
    m_context.activity.record(ownerId, {QStringLiteral("contact.added"),
                                        false,
                                        QLatin1Char('@') + helper.handle,
                                        {},
                                        {},
                                        Json{{"handle", toStd(helper.handle)}}});
    m_context.events.sendToAccount(ownerId, QStringLiteral("security.changed"));
    m_context.events.sendToAccount(helperId, QStringLiteral("security.changed"));
    return id;
}

} // namespace norvi::server
