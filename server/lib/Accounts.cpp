/*
 * Stores accounts in the database and answers questions about them. Lookups by id or handle go
 * through load, which turns a row into an Account; the require variants throw where the by
 * variants return nothing. Handles are brought to one form before they are stored or looked up, so
 * both sides agree. create and updateProfile add an activity entry after the change, while remove
 * deletes the account and its history in one transaction. An Account is a snapshot and does not
 * follow later writes.
 */
#include "Accounts.h"

#include "Activity.h"
#include "ApiError.h"
#include "BodyReader.h"
#include "Database.h"
#include "Secrets.h"
#include "ServiceContext.h"

#include <QRegularExpression>

namespace norvi::server {

namespace {
// load reads these columns by name, so a new field of Account has to be added in both places.
const QString Columns =
    QStringLiteral("id, handle, display_name, email, locale, created_at, recovery_key_hash,"
                   " key_saved_at, key_method, threshold, alias_forwarding");
} // namespace

Accounts::Accounts(ServiceContext &context)
    : m_context(context)
{}

bool Accounts::isValidHandle(const QString &handle)
{
    // The middle part takes 1 to 30 characters, which with the two ends gives 3 to 32. The pattern
    // has no upper case: "anna" passes, "Anna" does not until it is normalized.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9._-]{1,30}[a-z0-9]$"));
    return pattern.match(handle).hasMatch();
}

bool Accounts::isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= MaxEmail && pattern.match(email).hasMatch();
}

QString Accounts::normalizeHandle(const QString &handle)
{
    return handle.trimmed().toLower();
}

// Compares exactly, so the handle must be in lower case already. create normalizes it first, and
// handleCheck gets here only with a handle that passed the pattern.
bool Accounts::isReserved(const QString &handle)
{
    static const QStringList reserved = {QStringLiteral("admin"),   QStringLiteral("root"),
                                         QStringLiteral("support"), QStringLiteral("security"),
                                         QStringLiteral("system"),  QStringLiteral("norvi")};
    return reserved.contains(handle);
}

// where goes into the SQL text as a column name, because a name cannot be bound as a parameter.
// Pass fixed names alone, as byId and byHandle do; the value itself is bound.
std::optional<Account> Accounts::load(const QString &where, const QVariant &value)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT %1 FROM accounts WHERE %2 = ?").arg(Columns, where), {value});
    if (!query.next())
        return std::nullopt;
    Account account;
    account.id = field(query, "id").toString();
    account.handle = field(query, "handle").toString();
    account.displayName = field(query, "display_name").toString();
    // Kept as a QVariant, like keySavedAt and keyMethod below, so that NULL stays distinct from an
    // empty text or 0.
    account.email = field(query, "email");
    account.locale = field(query, "locale").toString();
    account.createdAt = field(query, "created_at").toLongLong();
    account.recoveryKeyHash = field(query, "recovery_key_hash").toString();
    account.keySavedAt = field(query, "key_saved_at");
    account.keyMethod = field(query, "key_method");
    account.threshold = field(query, "threshold").toInt();
    account.aliasForwarding = field(query, "alias_forwarding").toInt() != 0;
    return account;
}

std::optional<Account> Accounts::byId(const QString &id)
{
    return load(QStringLiteral("id"), id);
}

std::optional<Account> Accounts::byHandle(const QString &handle)
{
    return load(QStringLiteral("handle"), normalizeHandle(handle));
}

Account Accounts::requireByHandle(const QString &handle)
{
    auto account = byHandle(handle);
    if (!account)
        throw ApiError(404, QStringLiteral("ACCOUNT_NOT_FOUND"),
                       QStringLiteral("no account with this handle"));
    return *account;
}

Account Accounts::require(const QString &id)
{
    auto account = byId(id);
    if (!account)
        throw ApiError::notFound(QStringLiteral("the account no longer exists"));
    return *account;
}

QStringList Accounts::activeDeviceIds(const QString &accountId)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral(
            "SELECT id FROM devices WHERE account_id = ? AND removed_at IS NULL ORDER BY created_at"),
        {accountId});
    QStringList ids;
    while (query.next())
        ids << field(query, "id").toString();
    return ids;
}

// Leaves out the recovery key hash and the other recovery fields; whatever is added here reaches
// the client.
Json Accounts::me(const Account &account) const
{
    return Json{{"id", toStd(account.id)},
                {"handle", toStd(account.handle)},
                {"displayName", toStd(account.displayName)},
                {"email", textOrNull(account.email)},
                {"locale", toStd(account.locale)},
                {"createdAt", toStd(isoTime(account.createdAt))}};
}

Json Accounts::handleCheck(const QString &handle)
{
    const bool valid = isValidHandle(handle);
    // The database is asked only about a valid handle that is not reserved. "admin" gives valid
    // true and available false; "Anna" gives false for both, as the handle is tested the way it
    // came.
    const bool available = valid && !isReserved(handle) && !byHandle(handle);
    return Json{{"handle", toStd(handle)}, {"valid", valid}, {"available", available}};
}

Accounts::Created Accounts::create(const QString &handle, const QString &displayName, const QString &locale,
                                   const QVariant &email)
{
    // The shape of the handle and the e-mail address is not checked here, so that falls to the
    // caller. A reserved handle gets the same error as one in use.
    const QString normalized = normalizeHandle(handle);
    if (isReserved(normalized) || byHandle(normalized))
        throw ApiError::conflict(QStringLiteral("HANDLE_TAKEN"), QStringLiteral("this handle is taken"));
    Created created;
    created.recoveryKey = secrets::recoveryKey(m_context.random);
    Account &account = created.account;
    account.id = secrets::randomId(m_context.random, "a_");
    account.handle = normalized;
    account.displayName = displayName;
    account.email = email;
    account.locale = locale;
    account.createdAt = m_context.now();
    // A key typed in later has to go through the same normalizeCode before hashing, or the hashes
    // will not match.
    account.recoveryKeyHash = secrets::hash(secrets::normalizeCode(created.recoveryKey));
    // threshold and alias_forwarding are not named, so the table's defaults fill them, while the
    // returned Account carries the struct's own defaults, 2 and false.
    m_context.db.exec(
        QStringLiteral("INSERT INTO accounts(id, handle, display_name, email, locale, created_at,"
                       " recovery_key_hash) VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {account.id, account.handle, account.displayName, account.email, account.locale, account.createdAt,
         account.recoveryKeyHash});
    m_context.activity.record(account.id,
                              {QStringLiteral("account.created"), false, {}, {}, {}, Json::object()});
    return created;
}

Json Accounts::updateProfile(const QString &accountId, const QString &actor, const Json &body)
{
    BodyReader reader(body);
    const QString displayName = reader.text("displayName", MaxDisplayName);
    const QString locale = reader.oneOf("locale", {"ru", "en"});
    // Three cases for the address: a missing field keeps it, null removes it, and a value replaces
    // it after the shape check.
    const auto emailPresence = reader.presence("email");
    std::optional<QString> email;
    if (emailPresence == BodyReader::Presence::Value) {
        email = reader.optionalText("email", MaxEmail);
        if (email && !isValidEmail(*email))
            reader.fail("email", "not an e-mail address");
    }
    // Stands before the first database access, so that a refused body leaves the account
    // untouched.
    reader.check();

    Account account = require(accountId);
    if (emailPresence == BodyReader::Presence::Null)
        account.email = QVariant();
    else if (email)
        account.email = *email;
    account.displayName = displayName;
    account.locale = locale;
    // Writes email in every case; when the body did not mention it, this is the value just loaded.
    m_context.db.exec(
        QStringLiteral("UPDATE accounts SET display_name = ?, locale = ?, email = ? WHERE id = ?"),
        {account.displayName, account.locale, account.email, account.id});
    m_context.activity.record(account.id,
                              {QStringLiteral("profile.updated"), false, actor, {}, {}, Json::object()});
    return me(account);
}

void Accounts::remove(const QString &accountId)
{
    Database &db = m_context.db;
    // The order matters: tokens and assist_answers are found through devices and
    // recovery_requests, so they go while those rows still exist.
    db.transaction([&] {
        db.exec(QStringLiteral(
                    "DELETE FROM tokens WHERE device_id IN (SELECT id FROM devices WHERE account_id = ?)"),
                {accountId});
        db.exec(QStringLiteral("DELETE FROM assist_answers WHERE helper_id = ? OR request_id IN"
                               " (SELECT id FROM recovery_requests WHERE account_id = ?)"),
                {accountId, accountId});
        // The account can be on either side of a contact, as owner or as helper.
        db.exec(QStringLiteral("DELETE FROM contacts WHERE owner_id = ? OR helper_id = ?"),
                {accountId, accountId});
        for (const char *table :
             {"devices", "signin_requests", "signin_blocks", "pairing_codes", "recovery_requests",
              "web_sessions", "passkeys", "apps", "aliases", "activity"}) {
            // Table names cannot be bound, so they are put in from the fixed list above. A new
            // table with an account_id column has to join that list, or its rows stay behind.
            db.exec(QStringLiteral("DELETE FROM %1 WHERE account_id = ?").arg(QLatin1String(table)),
                    {accountId});
        }
        db.exec(QStringLiteral("DELETE FROM accounts WHERE id = ?"), {accountId});
    });
}

} // namespace norvi::server
