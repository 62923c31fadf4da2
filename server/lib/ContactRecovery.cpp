#include "ContactRecovery.h"

#include "Accounts.h"
#include "Activity.h"
#include "ApiError.h"
#include "Base64Url.h"
#include "BodyReader.h"
#include "Contacts.h"
#include "Database.h"
#include "DeviceAuth.h"
#include "Enrollment.h"
#include "EventHub.h"
#include "RandomSource.h"
#include "Secrets.h"
#include "ServiceContext.h"
#include "Signing.h"

namespace norvi::server {

namespace {
const QString Running = QStringLiteral("('collecting', 'waiting', 'ready')");
} // namespace

ContactRecovery::ContactRecovery(ServiceContext &context, Accounts &accounts, Enrollment &enrollment,
                                 Contacts &contacts)
    : m_context(context)
    , m_accounts(accounts)
    , m_enrollment(enrollment)
    , m_contacts(contacts)
{}

std::optional<ContactRecovery::Row> ContactRecovery::load(const QString &requestId)
{
    advance();
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT id, account_id, secret_hash, verify_code_hash, needed, status, collect_until,"
                       " ready_at, complete_until, enrolled_device_id FROM recovery_requests WHERE id = ?"),
        {requestId});
    if (!query.next())
        return std::nullopt;
    Row row;
    row.id = query.value(0).toString();
    row.accountId = query.value(1).toString();
    row.secretHash = query.value(2).toString();
    row.verifyCodeHash = query.value(3).toString();
    row.needed = query.value(4).toInt();
    row.status = query.value(5).toString();
    row.collectUntil = query.value(6).toLongLong();
    row.readyAt = query.value(7);
    row.completeUntil = query.value(8);
    row.enrolledDeviceId = query.value(9).toString();
    return row;
}

ContactRecovery::Row ContactRecovery::requireWithSecret(const QString &requestId, const Json &body)
{
    BodyReader reader(body);
    const QString secret = reader.text("secret", 128, false);
    reader.check();
    const auto row = load(requestId);
    if (!row || row->secretHash != secrets::hash(secret))
        throw ApiError::notFound(QStringLiteral("no such recovery request"));
    return *row;
}

qint64 ContactRecovery::approvals(const QString &requestId)
{
    return m_context.db.count(
        QStringLiteral("SELECT COUNT(*) FROM assist_answers WHERE request_id = ? AND decision = 'approve'"),
        {requestId});
}

qint64 ContactRecovery::expiresAt(const Row &row) const
{
    if (!row.completeUntil.isNull())
        return row.completeUntil.toLongLong();
    if (!row.readyAt.isNull())
        return row.readyAt.toLongLong() + m_context.options.recoveryCollectTtl * 1000;
    return row.collectUntil;
}

Json ContactRecovery::stateJson(const Row &row)
{
    return Json{{"status", toStd(row.status)},
                {"approvals", approvals(row.id)},
                {"needed", row.needed},
                {"readyAt", timeOrNull(row.readyAt)},
                {"expiresAt", toStd(isoTime(expiresAt(row)))}};
}

void ContactRecovery::advance()
{
    Database &db = m_context.db;
    const qint64 now = m_context.now();
    const qint64 completeWindow = m_context.options.recoveryCollectTtl * 1000;
    QSqlQuery due = db.exec(QStringLiteral("SELECT id, account_id, status FROM recovery_requests WHERE"
                                           " (status = 'collecting' AND collect_until <= ?)"
                                           " OR (status = 'waiting' AND ready_at <= ?)"
                                           " OR (status = 'ready' AND complete_until <= ?)"),
                            {now, now, now});
    QList<std::tuple<QString, QString, QString>> changes;
    while (due.next())
        changes.append({due.value(0).toString(), due.value(1).toString(), due.value(2).toString()});
    for (const auto &[id, accountId, status] : changes) {
        if (status == QLatin1String("waiting")) {
            db.exec(QStringLiteral("UPDATE recovery_requests SET status = 'ready',"
                                   " complete_until = ready_at + ? WHERE id = ?"),
                    {completeWindow, id});
        } else {
            db.exec(QStringLiteral("UPDATE recovery_requests SET status = 'expired' WHERE id = ?"), {id});
        }
        m_context.events.sendToAccount(accountId, QStringLiteral("security.changed"));
    }
}

Json ContactRecovery::insert(const QString &accountId, const NewDevice &device)
{
    const Account account = m_accounts.require(accountId);
    if (m_contacts.activeCount(accountId) < account.threshold)
        throw ApiError::conflict(QStringLiteral("NOT_ENOUGH_CONTACTS"),
                                 QStringLiteral("the account has too few trusted contacts for a recovery"));
    const QString id = secrets::randomId(m_context.random, "r_");
    const QString secret = secrets::token(m_context.random);
    const QString verifyCode = secrets::digits(m_context.random, 6);
    const qint64 now = m_context.now();
    const qint64 collectUntil = now + m_context.options.recoveryCollectTtl * 1000;
    m_context.db.transaction([&] {
        // A new recovery replaces one that is still running: only the latest can complete.
        m_context.db.exec(
            QStringLiteral("UPDATE recovery_requests SET status = 'expired' WHERE account_id = ?"
                           " AND status IN %1")
                .arg(Running),
            {accountId});
        m_context.db.exec(
            QStringLiteral("INSERT INTO recovery_requests(id, account_id, secret_hash, verify_code_hash,"
                           " needed, status, created_at, collect_until, device_name, device_platform,"
                           " device_public_key) VALUES(?, ?, ?, ?, ?, 'collecting', ?, ?, ?, ?, ?)"),
            {id, accountId, secrets::hash(secret), secrets::hash(verifyCode), account.threshold, now,
             collectUntil, device.name, device.platform, device.publicKey});
        m_context.activity.record(
            accountId, {QStringLiteral("recovery.started"), false, device.name, {}, {}, Json::object()});
    });
    m_context.events.sendToAccount(accountId, QStringLiteral("recovery.started"));
    for (const QString &helperId : m_contacts.activeHelpers(accountId))
        m_context.events.sendToAccount(helperId, QStringLiteral("assist.new"));
    return Json{{"requestId", toStd(id)},
                {"secret", toStd(secret)},
                {"verifyCode", toStd(verifyCode)},
                {"needed", account.threshold},
                {"expiresAt", toStd(isoTime(collectUntil))}};
}

Json ContactRecovery::create(const Json &body)
{
    BodyReader reader(body);
    const QString handle = reader.text("handle", 64);
    reader.oneOf("target", {"device"});
    const NewDevice device = m_enrollment.readDevice(reader);
    reader.check();
    const Account account = m_accounts.requireByHandle(handle);
    m_enrollment.verifyDevice(device);
    return insert(account.id, device);
}

Json ContactRecovery::createSimulated(const QString &accountId)
{
    NewDevice device;
    device.name = QStringLiteral("New device");
    device.platform = QStringLiteral("android");
    // A public key nobody holds the seed of: this device can never complete on its own.
    device.publicKey = base64UrlEncode(m_context.random.bytes(32));
    return insert(accountId, device);
}

Json ContactRecovery::status(const QString &requestId, const Json &body)
{
    return stateJson(requireWithSecret(requestId, body));
}

Json ContactRecovery::complete(const QString &requestId, const Json &body)
{
    const Row row = requireWithSecret(requestId, body);
    if (row.status == QLatin1String("completed")) {
        if (m_accounts.activeDeviceIds(row.accountId).contains(row.enrolledDeviceId))
            return m_enrollment.enrolled(row.enrolledDeviceId);
        throw ApiError::deviceRevoked();
    }
    if (row.status == QLatin1String("collecting") || row.status == QLatin1String("waiting"))
        throw ApiError::conflict(QStringLiteral("REQUEST_PENDING"),
                                 QStringLiteral("the recovery is not ready yet"));
    if (row.status != QLatin1String("ready"))
        throw ApiError::expired(QStringLiteral("the recovery has ended"));

    QSqlQuery query = m_context.db.exec(
        QStringLiteral(
            "SELECT device_name, device_platform, device_public_key FROM recovery_requests WHERE id = ?"),
        {row.id});
    query.next();
    NewDevice device;
    device.name = query.value(0).toString();
    device.platform = query.value(1).toString();
    device.publicKey = query.value(2).toString();
    Json answer;
    m_context.db.transaction([&] {
        const QString deviceId = m_enrollment.addDevice(row.accountId, device);
        m_context.db.exec(
            QStringLiteral("UPDATE recovery_requests SET status = 'completed', enrolled_device_id = ?"
                           " WHERE id = ?"),
            {deviceId, row.id});
        m_context.activity.record(
            row.accountId,
            {QStringLiteral("recovery.completed"), false, device.name, {}, {}, Json::object()});
        answer = m_enrollment.enrolled(deviceId);
    });
    return answer;
}

void ContactRecovery::cancel(const Caller &caller, const QString &requestId)
{
    const auto row = load(requestId);
    if (!row || row->accountId != caller.accountId)
        throw ApiError::notFound(QStringLiteral("no such recovery request"));
    if (row->status != QLatin1String("collecting") && row->status != QLatin1String("waiting") &&
        row->status != QLatin1String("ready"))
        throw ApiError::expired(QStringLiteral("the recovery has already ended"));
    m_context.db.exec(QStringLiteral("UPDATE recovery_requests SET status = 'cancelled' WHERE id = ?"),
                      {row->id});
    m_context.activity.record(
        caller.accountId,
        {QStringLiteral("recovery.cancelled"), false, caller.deviceName, {}, {}, Json::object()});
    m_context.events.sendToAccount(caller.accountId, QStringLiteral("security.changed"));
}

bool ContactRecovery::isHelper(const QString &ownerId, const QString &helperId)
{
    return m_context.db.count(
               QStringLiteral("SELECT COUNT(*) FROM contacts WHERE owner_id = ? AND helper_id = ?"
                              " AND status = 'active'"),
               {ownerId, helperId}) > 0;
}

Json ContactRecovery::assists(const Caller &caller)
{
    advance();
    QSqlQuery query = m_context.db.exec(
        QStringLiteral(
            "SELECT r.id, a.handle, a.display_name, r.needed, r.created_at, r.collect_until,"
            " (SELECT COUNT(*) FROM assist_answers x WHERE x.request_id = r.id AND x.helper_id = ?"
            "  AND x.decision IS NOT NULL)"
            " FROM recovery_requests r JOIN accounts a ON a.id = r.account_id"
            " JOIN contacts c ON c.owner_id = r.account_id AND c.helper_id = ? AND c.status = 'active'"
            " WHERE r.status = 'collecting' ORDER BY r.created_at, r.id"),
        {caller.accountId, caller.accountId});
    Json list = Json::array();
    while (query.next()) {
        const QString id = query.value(0).toString();
        list.push_back({{"id", toStd(id)},
                        {"handle", toStd(query.value(1).toString())},
                        {"displayName", toStd(query.value(2).toString())},
                        {"approvals", approvals(id)},
                        {"needed", query.value(3).toInt()},
                        {"createdAt", toStd(isoTime(query.value(4).toLongLong()))},
                        {"expiresAt", toStd(isoTime(query.value(5).toLongLong()))},
                        {"answered", query.value(6).toInt() > 0}});
    }
    return list;
}

Json ContactRecovery::decideAssist(const Caller &caller, const QString &requestId, const Json &body)
{
    BodyReader reader(body);
    const QString decision = reader.oneOf("decision", {"approve", "deny"});
    const auto verifyCode = reader.optionalText("verifyCode", 32, false);
    const QString signature = reader.text("signature", 128, false);
    reader.check();
    const auto row = load(requestId);
    if (!row || !isHelper(row->accountId, caller.accountId))
        throw ApiError::notFound(QStringLiteral("no such request for help"));
    DeviceAuth::verifySignature(caller, signing::assistMessage(requestId, decision, verifyCode), signature);
    return answer(*row, caller.accountId, decision, verifyCode);
}

Json ContactRecovery::answerAs(const QString &helperAccountId, const QString &requestId,
                               const QString &decision, const std::optional<QString> &verifyCode)
{
    const auto row = load(requestId);
    if (!row || !isHelper(row->accountId, helperAccountId))
        throw ApiError::notFound(QStringLiteral("no such request for help"));
    answer(*row, helperAccountId, decision, verifyCode);
    return describe(requestId);
}

Json ContactRecovery::answer(const Row &row, const QString &helperId, const QString &decision,
                             const std::optional<QString> &verifyCode)
{
    if (row.status != QLatin1String("collecting"))
        throw ApiError::expired(QStringLiteral("the recovery no longer needs answers"));
    Database &db = m_context.db;
    QSqlQuery previous =
        db.exec(QStringLiteral(
                    "SELECT decision, failures FROM assist_answers WHERE request_id = ? AND helper_id = ?"),
                {row.id, helperId});
    const bool known = previous.next();
    if (known && !previous.value(0).isNull())
        throw ApiError::conflict(QStringLiteral("ALREADY_ANSWERED"),
                                 QStringLiteral("you have already answered"));
    const int failures = known ? previous.value(1).toInt() : 0;
    const bool approve = decision == QLatin1String("approve");
    // Guessing is cut off; declining stays possible.
    if (approve && failures >= MaxCodeFailures)
        throw ApiError::tooMany(QStringLiteral("RATE_LIMITED"), QStringLiteral("too many wrong codes"));
    const qint64 now = m_context.now();
    if (approve && (!verifyCode || secrets::hash(verifyCode->trimmed()) != row.verifyCodeHash)) {
        db.exec(QStringLiteral("INSERT INTO assist_answers(request_id, helper_id, failures) VALUES(?, ?, 1)"
                               " ON CONFLICT(request_id, helper_id) DO UPDATE SET failures = failures + 1"),
                {row.id, helperId});
        throw ApiError(422, QStringLiteral("VERIFY_CODE_INVALID"), QStringLiteral("the code does not match"));
    }
    db.transaction([&] {
        db.exec(
            QStringLiteral("INSERT INTO assist_answers(request_id, helper_id, decision, answered_at)"
                           " VALUES(?, ?, ?, ?) ON CONFLICT(request_id, helper_id)"
                           " DO UPDATE SET decision = excluded.decision, answered_at = excluded.answered_at"),
            {row.id, helperId, decision, now});
        if (approve && approvals(row.id) >= row.needed) {
            db.exec(
                QStringLiteral("UPDATE recovery_requests SET status = 'waiting', ready_at = ? WHERE id = ?"),
                {now + m_context.options.recoveryWait * 1000, row.id});
        }
    });
    m_context.events.sendToAccount(row.accountId, QStringLiteral("security.changed"));
    return stateJson(*load(row.id));
}

Json ContactRecovery::describe(const QString &requestId)
{
    const auto row = load(requestId);
    if (!row)
        throw ApiError::notFound(QStringLiteral("no such recovery request"));
    Json state = stateJson(*row);
    state["requestId"] = toStd(row->id);
    return state;
}

Json ContactRecovery::active(const QString &accountId)
{
    QSqlQuery query = m_context.db.exec(QStringLiteral("SELECT id, status, ready_at FROM recovery_requests"
                                                       " WHERE account_id = ? AND status IN %1"
                                                       " ORDER BY created_at DESC LIMIT 1")
                                            .arg(Running),
                                        {accountId});
    if (!query.next())
        return nullptr;
    return Json{{"id", toStd(query.value(0).toString())},
                {"status", toStd(query.value(1).toString())},
                {"readyAt", timeOrNull(query.value(2))}};
}

} // namespace norvi::server
