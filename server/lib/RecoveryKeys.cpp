/*
 * Handles the recovery key from its use to its replacement. A right key enrolls a new device and
 * is swapped for a fresh one in the same transaction, so each key works once; a signed-in device
 * can also swap it or note how it was kept. The clear key leaves only in the answer, and use() and
 * replace() must hash the same normalized form or no key would match.
 */
#include "RecoveryKeys.h"

#include "Accounts.h"
#include "Activity.h"
#include "ApiError.h"
#include "BodyReader.h"
#include "Database.h"
#include "Enrollment.h"
#include "EventHub.h"
#include "Secrets.h"
#include "ServiceContext.h"

namespace norvi::server {

RecoveryKeys::RecoveryKeys(ServiceContext &context, Accounts &accounts, Enrollment &enrollment)
    : m_context(context)
    , m_accounts(accounts)
    , m_enrollment(enrollment)
{}

QString RecoveryKeys::replace(const QString &accountId)
{
    const QString key = secrets::recoveryKey(m_context.random);
    // The hash covers the 24 bare characters, not the 29 with hyphens that are returned, so a key
    // typed in lower case or without hyphens still matches.
    m_context.db.exec(QStringLiteral("UPDATE accounts SET recovery_key_hash = ?, key_saved_at = NULL,"
                                     " key_method = NULL WHERE id = ?"),
                      {secrets::hash(secrets::normalizeCode(key)), accountId});
    return key;
}

Json RecoveryKeys::use(const Json &body, const QString &ip)
{
    BodyReader reader(body);
    const QString handle = reader.text("handle", 64);
    const QString key = reader.text("recoveryKey", 64);
    reader.oneOf("target", {"device"});
    const NewDevice device = m_enrollment.readDevice(reader);
    reader.check();

    const Account account = m_accounts.requireByHandle(handle);
    const QString normalized = secrets::normalizeCode(key);
    // Text that normalizes to another length gets the same refusal as a wrong key, so the answer
    // does not say which it was.
    if (normalized.size() != 24 || secrets::hash(normalized) != account.recoveryKeyHash) {
        // Recorded before the throw and outside the transaction below, so the failed try stays in
        // the history.
        m_context.activity.record(account.id,
                                  {QStringLiteral("recovery.key_failed"), true, {}, ip, {}, Json::object()});
        m_context.events.sendToAccount(account.id, QStringLiteral("security.changed"));
        throw ApiError::forbidden(QStringLiteral("RECOVERY_KEY_INVALID"),
                                  QStringLiteral("the recovery key does not match"));
    }
    // Runs after the key check and before the transaction, so a device refused here leaves the old
    // key in force.
    m_enrollment.verifyDevice(device);
    Json answer;
    m_context.db.transaction([&] {
        const QString newKey = replace(account.id);
        const QString deviceId = m_enrollment.addDevice(account.id, device);
        m_context.activity.record(
            account.id, {QStringLiteral("recovery.key_used"), false, device.name, ip, {}, Json::object()});
        answer = m_enrollment.enrolled(deviceId, newKey);
    });
    return answer;
}

Json RecoveryKeys::rotate(const Caller &caller)
{
    QString key;
    m_context.db.transaction([&] {
        key = replace(caller.accountId);
        m_context.activity.record(
            caller.accountId,
            {QStringLiteral("recovery.key_rotated"), false, caller.deviceName, {}, {}, Json::object()});
    });
    // Sent after the transaction, so a device that reacts by reading again finds the new state.
    m_context.events.sendToAccount(caller.accountId, QStringLiteral("security.changed"), caller.deviceId);
    return Json{{"recoveryKey", toStd(key)}};
}

void RecoveryKeys::markSaved(const Caller &caller, const Json &body)
{
    BodyReader reader(body);
    const QString method = reader.oneOf("method", {"printed", "written", "copied", "file"});
    reader.check();
    m_context.db.exec(QStringLiteral("UPDATE accounts SET key_saved_at = ?, key_method = ? WHERE id = ?"),
                      {m_context.now(), method, caller.accountId});
    m_context.events.sendToAccount(caller.accountId, QStringLiteral("security.changed"), caller.deviceId);
}

} // namespace norvi::server
