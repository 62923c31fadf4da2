/*
 * Changes what is attached to an account: devices, web sessions, passkeys and connected apps. The
 * methods that change something follow one path: validate the body if there is one, write with the
 * account id as part of the match, record an activity entry where the change calls for one, and
 * finally send security.changed to the account's devices. Rows of another account are answered as
 * not found, just like rows that do not exist. Devices are marked with removed_at and kept, while
 * sessions, passkeys and apps are deleted outright.
 */
#include "DeviceManager.h"

#include "Activity.h"
#include "ApiError.h"
#include "BodyReader.h"
#include "Database.h"
#include "EventHub.h"
#include "Secrets.h"
#include "ServiceContext.h"

namespace norvi::server {

namespace {
// An invalid QVariant is bound as SQL NULL, so an absent field is stored as NULL.
QVariant optional(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}
} // namespace

DeviceManager::DeviceManager(ServiceContext &context)
    : m_context(context)
{}

// Called after the writes, so that a client which reloads on this event finds the new state.
// Methods acting for a Caller pass its device as the exception, since that device learns the
// outcome from its own response.
void DeviceManager::changed(const QString &accountId, const QString &exceptDeviceId)
{
    m_context.events.sendToAccount(accountId, QStringLiteral("security.changed"), exceptDeviceId);
}

// The row and its name stay, and removed_at takes the device out of use: DeviceAuth reads it on
// later calls and answers DEVICE_REVOKED. Removing a device twice gives not found the second time,
// because the lookup skips marked rows.
void DeviceManager::removeDevice(const QString &accountId, const QString &deviceId, const QString &actor,
                                 const QString &callerDeviceId)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT name FROM devices WHERE id = ? AND account_id = ? AND removed_at IS NULL"),
        {deviceId, accountId});
    if (!query.next())
        throw ApiError::notFound(QStringLiteral("no such device"));
    const QString name = field(query, "name").toString();
    // The mark and its activity entry are stored together or not at all. The socket calls wait
    // until after the commit, as a rollback could not take back what a device was already told.
    m_context.db.transaction([&] {
        m_context.db.exec(QStringLiteral("UPDATE devices SET removed_at = ? WHERE id = ?"),
                          {m_context.now(), deviceId});
        m_context.activity.record(
            accountId, {QStringLiteral("device.removed"), false, actor, {}, {}, Json{{"name", toStd(name)}}});
    });
    // A device that removes itself just has its connection closed; another device goes through
    // revokeDevice() instead.
    if (deviceId == callerDeviceId)
        m_context.events.closeDevice(deviceId);
    else
        m_context.events.revokeDevice(deviceId);
    changed(accountId);
}

void DeviceManager::renameDevice(const Caller &caller, const QString &deviceId, const Json &body)
{
    BodyReader reader(body);
    const QString name = reader.text("name", MaxName);
    reader.check();
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT name FROM devices WHERE id = ? AND account_id = ? AND removed_at IS NULL"),
        {deviceId, caller.accountId});
    if (!query.next())
        throw ApiError::notFound(QStringLiteral("no such device"));
    // Read before the UPDATE, because the activity entry names both the old and the new name.
    const QString previous = field(query, "name").toString();
    m_context.db.exec(QStringLiteral("UPDATE devices SET name = ? WHERE id = ?"), {name, deviceId});
    m_context.activity.record(caller.accountId, {QStringLiteral("device.renamed"),
                                                 false,
                                                 caller.deviceName,
                                                 {},
                                                 {},
                                                 Json{{"from", toStd(previous)}, {"name", toStd(name)}}});
    changed(caller.accountId, caller.deviceId);
}

// The DELETE doubles as the existence check: no affected row means the id is unknown or belongs to
// another account. No activity entry is written for a single session.
void DeviceManager::revokeSession(const Caller &caller, const QString &sessionId)
{
    QSqlQuery query =
        m_context.db.exec(QStringLiteral("DELETE FROM web_sessions WHERE id = ? AND account_id = ?"),
                          {sessionId, caller.accountId});
    if (query.numRowsAffected() < 1)
        throw ApiError::notFound(QStringLiteral("no such session"));
    changed(caller.accountId, caller.deviceId);
}

// Leaves the calling device as the account's one active device and ends its web sessions without
// exception. With no other devices it still clears the sessions and records the action, with a
// device count of 0.
void DeviceManager::revokeOthers(const Caller &caller)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT id FROM devices WHERE account_id = ? AND id <> ? AND removed_at IS NULL"),
        {caller.accountId, caller.deviceId});
    QStringList others;
    // The ids are collected before the UPDATE, since afterwards the removed_at filter could no
    // longer tell these devices from ones removed earlier.
    while (query.next())
        others << field(query, "id").toString();
    m_context.db.transaction([&] {
        m_context.db.exec(QStringLiteral("UPDATE devices SET removed_at = ? WHERE account_id = ? AND id <> ?"
                                         " AND removed_at IS NULL"),
                          {m_context.now(), caller.accountId, caller.deviceId});
        m_context.db.exec(QStringLiteral("DELETE FROM web_sessions WHERE account_id = ?"),
                          {caller.accountId});
        // The number covers devices and not web sessions: an account with three active devices
        // records 2 here, however many sessions were deleted.
        m_context.activity.record(caller.accountId, {QStringLiteral("sessions.revoked_others"),
                                                     false,
                                                     caller.deviceName,
                                                     {},
                                                     {},
                                                     Json{{"devices", others.size()}}});
    });
    // Runs after the commit, so no device is told it was revoked while the change could still be
    // rolled back.
    for (const QString &deviceId : others)
        m_context.events.revokeDevice(deviceId);
    changed(caller.accountId, caller.deviceId);
}

void DeviceManager::removePasskey(const Caller &caller, const QString &passkeyId)
{
    QSqlQuery query =
        m_context.db.exec(QStringLiteral("SELECT name FROM passkeys WHERE id = ? AND account_id = ?"),
                          {passkeyId, caller.accountId});
    if (!query.next())
        throw ApiError::notFound(QStringLiteral("no such passkey"));
    // The name has to be read before the row is deleted, as the activity entry is the place where
    // it lives on.
    const QString name = field(query, "name").toString();
    m_context.db.exec(QStringLiteral("DELETE FROM passkeys WHERE id = ?"), {passkeyId});
    m_context.activity.record(
        caller.accountId,
        {QStringLiteral("passkey.removed"), false, caller.deviceName, {}, {}, Json{{"name", toStd(name)}}});
    changed(caller.accountId, caller.deviceId);
}

void DeviceManager::renamePasskey(const Caller &caller, const QString &passkeyId, const Json &body)
{
    BodyReader reader(body);
    const QString name = reader.text("name", MaxName);
    reader.check();
    // SQLite counts matched rows even when the value stays the same, so renaming a passkey to its
    // present name succeeds. As with a single session, no activity entry is written.
    QSqlQuery query =
        m_context.db.exec(QStringLiteral("UPDATE passkeys SET name = ? WHERE id = ? AND account_id = ?"),
                          {name, passkeyId, caller.accountId});
    if (query.numRowsAffected() < 1)
        throw ApiError::notFound(QStringLiteral("no such passkey"));
    changed(caller.accountId, caller.deviceId);
}

Json DeviceManager::apps(const QString &accountId)
{
    // client_id breaks ties between apps connected in the same millisecond, which keeps the order
    // stable from call to call.
    QSqlQuery query =
        m_context.db.exec(QStringLiteral("SELECT client_id, name, product, connected_at, last_used_at"
                                         " FROM apps WHERE account_id = ? ORDER BY connected_at, client_id"),
                          {accountId});
    // Starts as an array so that an account without apps gets an empty list.
    Json list = Json::array();
    while (query.next()) {
        list.push_back({{"clientId", toStd(field(query, "client_id").toString())},
                        {"name", toStd(field(query, "name").toString())},
                        {"product", textOrNull(field(query, "product"))},
                        {"connectedAt", toStd(isoTime(field(query, "connected_at").toLongLong()))},
                        {"lastUsedAt", timeOrNull(field(query, "last_used_at"))}});
    }
    return list;
}

// A client id is unique just within an account, so both values are needed to pick the row; the
// same client stays connected to other accounts.
void DeviceManager::disconnectApp(const Caller &caller, const QString &clientId)
{
    QSqlQuery query =
        m_context.db.exec(QStringLiteral("SELECT name FROM apps WHERE account_id = ? AND client_id = ?"),
                          {caller.accountId, clientId});
    if (!query.next())
        throw ApiError::notFound(QStringLiteral("no such app"));
    const QString name = field(query, "name").toString();
    m_context.db.exec(QStringLiteral("DELETE FROM apps WHERE account_id = ? AND client_id = ?"),
                      {caller.accountId, clientId});
    m_context.activity.record(caller.accountId, {QStringLiteral("app.disconnected"),
                                                 false,
                                                 caller.deviceName,
                                                 {},
                                                 {},
                                                 Json{{"client", toStd(clientId)}, {"name", toStd(name)}}});
    changed(caller.accountId, caller.deviceId);
}

// Takes an account id and no Caller, so the change event goes out with no device left out. Fields
// missing from the body get defaults: an empty object makes a "Firefox on Linux" session with
// method "approval" and neither ip nor location.
Json DeviceManager::addSession(const QString &accountId, const Json &body)
{
    BodyReader reader(body);
    const QString browser =
        reader.optionalText("browser", MaxName).value_or(QStringLiteral("Firefox on Linux"));
    const auto ip = reader.optionalText("ip", 64);
    const auto location = reader.optionalText("location", 128);
    const QString method = reader.optionalText("method", 32).value_or(QStringLiteral("approval"));
    reader.check();
    const QString id = secrets::randomId(m_context.random, "w_");
    const qint64 now = m_context.now();
    m_context.db.exec(QStringLiteral("INSERT INTO web_sessions(id, account_id, browser, ip, location, method,"
                                     " created_at, last_seen_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, accountId, browser, optional(ip), optional(location), method, now, now});
    // Of the methods a body may name, just "passkey" leaves a sign-in entry here; with the default
    // "approval" the session is added without one.
    if (method == QLatin1String("passkey")) {
        m_context.activity.record(accountId,
                                  {QStringLiteral("signin.passkey"), false, browser, ip.value_or(QString()),
                                   location.value_or(QString()), Json::object()});
    }
    changed(accountId);
    return Json{{"id", toStd(id)}, {"browser", toStd(browser)}};
}

Json DeviceManager::addPasskey(const QString &accountId, const Json &body)
{
    BodyReader reader(body);
    const QString name = reader.optionalText("name", MaxName).value_or(QStringLiteral("Passkey"));
    reader.check();
    const QString id = secrets::randomId(m_context.random, "p_");
    // last_used_at is not listed, so it stays NULL for a passkey that has not been used.
    m_context.db.exec(
        QStringLiteral("INSERT INTO passkeys(id, account_id, name, created_at) VALUES(?, ?, ?, ?)"),
        {id, accountId, name, m_context.now()});
    m_context.activity.record(
        accountId,
        {QStringLiteral("passkey.added"), false, QStringLiteral("web"), {}, {}, Json{{"name", toStd(name)}}});
    changed(accountId);
    return Json{{"id", toStd(id)}, {"name", toStd(name)}};
}

// Adds an app or updates the one with the same client id; both cases record app.connected and
// notify the account.
Json DeviceManager::addApp(const QString &accountId, const Json &body)
{
    BodyReader reader(body);
    const QString clientId = reader.text("clientId", 128);
    const QString name = reader.text("name", MaxName);
    const auto product = reader.optionalText("product", 16);
    // A missing product is accepted and stored as NULL; a given one must match one of these names
    // exactly. The failure is noted before check(), so a wrong product stops the request before
    // the INSERT.
    if (product && !QStringList{QStringLiteral("mail"), QStringLiteral("vpn"), QStringLiteral("notes"),
                                QStringLiteral("tweak")}
                        .contains(*product))
        reader.fail("product", "not a product");
    const auto used = reader.optionalBool("used");
    reader.check();
    const qint64 now = m_context.now();
    // On a repeated client id just the name and product are replaced. An app added at 1000 and
    // sent again at 5000 keeps connected_at 1000, and so its place in apps(), and last_used_at is
    // kept as well. A repeat without a product sets the stored one to NULL.
    m_context.db.exec(
        QStringLiteral("INSERT INTO apps(account_id, client_id, name, product, connected_at, last_used_at)"
                       " VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(account_id, client_id) DO UPDATE SET"
                       " name = excluded.name, product = excluded.product"),
        {accountId, clientId, name, optional(product), now,
         used.value_or(true) ? QVariant(now) : QVariant()});
    // The app's own name serves as the actor here, whereas disconnectApp() records the name of the
    // calling device.
    m_context.activity.record(accountId, {QStringLiteral("app.connected"),
                                          false,
                                          name,
                                          {},
                                          {},
                                          Json{{"client", toStd(clientId)}, {"name", toStd(name)}}});
    changed(accountId);
    return Json{{"clientId", toStd(clientId)}, {"name", toStd(name)}};
}

} // namespace norvi::server
