/*
 * Opens one SQLite connection through Qt SQL, refuses a file with a foreign schema version,
 * creates the missing tables and then runs the service's statements. The other calls go through
 * exec(), which prepares, binds and runs a statement and turns a failure into an exception.
 * transaction() relies on that: an exception leaving the work is what triggers the rollback. The
 * object holds just the connection's name and looks the connection up in Qt's registry for each
 * use, so it belongs on the thread that created it.
 */
#include "Database.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>

#include <stdexcept>

// Receives the driver's own error text, which the exceptions thrown by exec() leave out.
Q_LOGGING_CATEGORY(lcStore, "norvi.server.store")

namespace norvi::server {

namespace {
// Qt keeps connections in one process-wide registry by name, and adding a name again replaces the
// earlier connection. The counter keeps several Database objects apart: the first is
// norvi-server-0, the next norvi-server-1.
QAtomicInt connectionCounter;

// Bumped whenever the tables change shape; older files are refused rather than misread.
constexpr int SchemaVersion = 1;

// Run in full on each open. IF NOT EXISTS leaves an existing table as it is, so an edited column
// list reaches new files but not old ones, which is why such an edit needs a new SchemaVersion. No
// foreign keys are declared, so deleting an account or device row does not remove the rows that
// refer to it; the code that deletes has to do so.
const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, handle TEXT NOT NULL UNIQUE,"
    " display_name TEXT NOT NULL, email TEXT, locale TEXT NOT NULL, created_at INTEGER NOT NULL,"
    " recovery_key_hash TEXT NOT NULL, key_saved_at INTEGER, key_method TEXT,"
    " threshold INTEGER NOT NULL DEFAULT 2, alias_forwarding INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS devices (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
    " name TEXT NOT NULL, platform TEXT NOT NULL, public_key TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, last_seen_at INTEGER, removed_at INTEGER,"
    " simulated INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS devices_account ON devices(account_id)",
    "CREATE TABLE IF NOT EXISTS tokens (hash TEXT PRIMARY KEY, device_id TEXT NOT NULL,"
    " expires_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS signin_requests (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
    " target TEXT NOT NULL, secret_hash TEXT NOT NULL, number INTEGER NOT NULL,"
    " numbers TEXT NOT NULL, status TEXT NOT NULL, client_name TEXT NOT NULL, product_id TEXT,"
    " product_name TEXT, ip TEXT, location TEXT, created_at INTEGER NOT NULL,"
    " expires_at INTEGER NOT NULL, decided_at INTEGER, device_name TEXT, device_platform TEXT,"
    " device_public_key TEXT, enrolled_device_id TEXT, closed_sent INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS signin_account ON signin_requests(account_id, status)",
    "CREATE TABLE IF NOT EXISTS signin_blocks (account_id TEXT NOT NULL, ip TEXT NOT NULL,"
    " until INTEGER NOT NULL, PRIMARY KEY(account_id, ip))",
    "CREATE TABLE IF NOT EXISTS pairing_codes (code_hash TEXT PRIMARY KEY,"
    " account_id TEXT NOT NULL, expires_at INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS recovery_requests (id TEXT PRIMARY KEY,"
    " account_id TEXT NOT NULL, secret_hash TEXT NOT NULL, verify_code_hash TEXT NOT NULL,"
    " needed INTEGER NOT NULL, status TEXT NOT NULL, created_at INTEGER NOT NULL,"
    " collect_until INTEGER NOT NULL, ready_at INTEGER, complete_until INTEGER,"
    " device_name TEXT NOT NULL, device_platform TEXT NOT NULL, device_public_key TEXT NOT NULL,"
    " enrolled_device_id TEXT)",
    "CREATE INDEX IF NOT EXISTS recovery_account ON recovery_requests(account_id, status)",
    "CREATE TABLE IF NOT EXISTS assist_answers (request_id TEXT NOT NULL,"
    " helper_id TEXT NOT NULL, decision TEXT, failures INTEGER NOT NULL DEFAULT 0,"
    " answered_at INTEGER, PRIMARY KEY(request_id, helper_id))",
    "CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL,"
    " helper_id TEXT, status TEXT NOT NULL, code_hash TEXT, invite_expires_at INTEGER,"
    " created_at INTEGER NOT NULL, accepted_at INTEGER)",
    "CREATE INDEX IF NOT EXISTS contacts_owner ON contacts(owner_id)",
    "CREATE INDEX IF NOT EXISTS contacts_helper ON contacts(helper_id)",
    "CREATE TABLE IF NOT EXISTS web_sessions (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
    " browser TEXT NOT NULL, ip TEXT, location TEXT, method TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, last_seen_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS passkeys (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
    " name TEXT NOT NULL, created_at INTEGER NOT NULL, last_used_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS apps (account_id TEXT NOT NULL, client_id TEXT NOT NULL,"
    " name TEXT NOT NULL, product TEXT, connected_at INTEGER NOT NULL, last_used_at INTEGER,"
    " PRIMARY KEY(account_id, client_id))",
    "CREATE TABLE IF NOT EXISTS aliases (id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
    " address TEXT NOT NULL UNIQUE, label TEXT, enabled INTEGER NOT NULL,"
    " created_at INTEGER NOT NULL, forwarded INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS activity (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " id TEXT NOT NULL, account_id TEXT NOT NULL, type TEXT NOT NULL, at INTEGER NOT NULL,"
    " suspicious INTEGER NOT NULL, actor TEXT, ip TEXT, location TEXT, meta TEXT)",
    "CREATE INDEX IF NOT EXISTS activity_account ON activity(account_id, seq)",
};
} // namespace

Database::Database(const QString &path)
    : m_connection(QStringLiteral("norvi-server-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    // SQLite's ":memory:" database lives as long as its connection, so without a path the state
    // ends with this object.
    db.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
    if (!db.open())
        throw std::runtime_error("the database cannot be opened: " + db.lastError().text().toStdString());
    // Write-ahead logging needs a file; a memory database keeps its own journal mode.
    if (!path.isEmpty())
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    // SQLite reports user_version 0 for a file where it was never set, so 0 is taken as a new
    // database. With SchemaVersion 1, the values 0 and 1 pass and 2 throws. The check stands
    // before createSchema() so that a refused file gains no tables.
    const int version = scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (version != 0 && version != SchemaVersion)
        throw std::runtime_error("the database was written by another version of the service");
    createSchema();
    exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

// removeDatabase() requires that no QSqlDatabase handle or query still uses the connection. The
// inner block ends the local handle's life first, and queries returned by exec() must be gone
// before this object is.
Database::~Database()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void Database::createSchema()
{
    // One transaction makes the schema appear whole or not at all, and spares a commit for each
    // statement.
    transaction([this] {
        for (const char *statement : schema)
            exec(QString::fromLatin1(statement));
    });
}

// Placeholders are filled by position, so binds must follow the order of the question marks. The
// returned query has run but stands before its first row: callers need next() before reading, or
// numRowsAffected() after a write.
QSqlQuery Database::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Must be set before the statement runs. Qt then need not cache rows for stepping back, so
    // callers can read a result once, from front to back.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        qCWarning(lcStore) << "statement cannot be prepared:" << query.lastError().text();
        throw std::runtime_error("statement cannot be prepared");
    }
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec()) {
        qCWarning(lcStore) << "statement failed:" << query.lastError().text();
        throw std::runtime_error("statement failed");
    }
    return query;
}

QVariant Database::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = exec(sql, binds);
    if (!query.next())
        return {};
    return query.value(0);
}

// A missing row or a NULL reads as 0, since an invalid QVariant converts to 0.
qint64 Database::count(const QString &sql, const QVariantList &binds)
{
    return scalar(sql, binds).toLongLong();
}

// The depth is above zero just while work runs, which is how a nested call knows to join. An
// exception in a nested call undoes nothing by itself: if the outer work catches it, the nested
// changes made so far are committed with the rest.
void Database::transaction(const std::function<void()> &work)
{
    // Nested calls join the outer transaction: SQLite has no nested BEGIN.
    if (m_transactionDepth > 0) {
        work();
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        throw std::runtime_error("a transaction cannot be started");
    ++m_transactionDepth;
    try {
        work();
    } catch (...) {
        // The depth is reset before the rollback and the rethrow; left at 1, later calls would
        // take themselves for nested and run without a transaction.
        --m_transactionDepth;
        db.rollback();
        throw;
    }
    --m_transactionDepth;
    if (!db.commit()) {
        // A failed commit can leave SQLite's transaction open, which would make the next BEGIN
        // fail.
        db.rollback();
        throw std::runtime_error("a transaction cannot be committed");
    }
}

// An absent key gives an empty string, so callers cannot tell it from a stored empty value.
QString Database::metaValue(const QString &key)
{
    return scalar(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {key}).toString();
}

// The key is the primary key of meta, so a second write replaces the value instead of failing on
// the duplicate.
void Database::setMetaValue(const QString &key, const QString &value)
{
    exec(QStringLiteral("INSERT INTO meta(key, value) VALUES(?, ?)"
                        " ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
         {key, value});
}

QVariant field(const QSqlQuery &query, const char *name)
{
    // The lookup goes by result column name, so joined statements need an alias such as
    // "t.device_id AS device_id". The query must already stand on a row.
    const int index = query.record().indexOf(QLatin1String(name));
    if (index < 0)
        throw std::runtime_error(std::string("no column ") + name + " in the statement");
    return query.value(index);
}

} // namespace norvi::server
