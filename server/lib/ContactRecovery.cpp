/*
 * Lets a new device into an account once enough of the owner's trusted contacts have approved it.
 * A request starts as collecting; helpers answer with the code shown to the new device, and enough
 * approvals move it to waiting. When the wait is over it becomes ready, and complete() enrolls the
 * device. The state lives in recovery_requests and assist_answers. Moves that depend on time are
 * made by advance(), which load(), checkCanStart() and assists() call before they read.
 */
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
#include "RequestSecret.h"
#include "Secrets.h"
#include "ServiceContext.h"
#include "Signing.h"
#include "StatusNames.h"

namespace norvi::server {

namespace {
// The SQL counterpart of isRunning(); both must name the same states. It is put into the query
// text with arg(), so it has to stay a fixed literal.
const QString Running = QStringLiteral("('collecting', 'waiting', 'ready')");
const QString CodeKeyName = QStringLiteral("checkCodeKey");
constexpr int CodeKeyBytes = 32;
constexpr qint64 DayMs = 24 * 3600 * 1000;

using Status = ContactRecovery::Status;
// Maps both ways between the enum and the text stored in the status column. Many queries spell
// these words out themselves, so renaming one means changing those queries and the stored rows as
// well.
const std::pair<Status, const char *> StatusNames[] = {
    {Status::Collecting, "collecting"}, {Status::Waiting, "waiting"},     {Status::Ready, "ready"},
    {Status::Completed, "completed"},   {Status::Cancelled, "cancelled"}, {Status::Expired, "expired"},
};
} // namespace

ContactRecovery::ContactRecovery(ServiceContext &context, Accounts &accounts, Enrollment &enrollment,
                                 Contacts &contacts)
    : m_context(context)
    , m_accounts(accounts)
    , m_enrollment(enrollment)
    , m_contacts(contacts)
    , m_codeKey(loadCodeKey())
{}

QString ContactRecovery::statusText(Status status)
{
    return statusName(StatusNames, status);
}

ContactRecovery::Status ContactRecovery::statusFrom(const QString &text)
{
    return statusNamed(StatusNames, text);
}

bool ContactRecovery::isRunning(Status status)
{
    return status == Status::Collecting || status == Status::Waiting || status == Status::Ready;
}

QByteArray ContactRecovery::loadCodeKey()
{
    // The key is stored as 64 hex digits for 32 bytes. A missing or shortened value decodes to
    // another size and falls through to the new key.
    QByteArray key = QByteArray::fromHex(m_context.db.metaValue(CodeKeyName).toLatin1());
    if (key.size() == CodeKeyBytes)
        return key;
    // First start on this database (or a damaged value: the codes it keyed cannot be checked
    // either way, and a fresh key is better than a guessable one).
    key = m_context.random.bytes(CodeKeyBytes);
    // Stored at once, because the code hashes written from now on can be checked after a restart
    // only with this same key.
    m_context.db.setMetaValue(CodeKeyName, QString::fromLatin1(key.toHex()));
    return key;
}

std::optional<ContactRecovery::Row> ContactRecovery::load(const QString &requestId)
{
    // Time-based moves come first, so the status in the row is not one that has already run out.
    advance();
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT id, account_id, secret_hash, verify_code_hash, needed, status, collect_until,"
                       " ready_at, complete_until, enrolled_device_id, device_name, device_platform,"
                       " device_public_key FROM recovery_requests WHERE id = ?"),
        {requestId});
    if (!query.next())
        return std::nullopt;
    Row row;
    row.id = field(query, "id").toString();
    row.accountId = field(query, "account_id").toString();
    row.secretHash = field(query, "secret_hash").toString();
    row.verifyCodeHash = field(query, "verify_code_hash").toString();
    row.needed = field(query, "needed").toInt();
    row.status = statusFrom(field(query, "status").toString());
    row.collectUntil = field(query, "collect_until").toLongLong();
    // ready_at and complete_until stay variants because NULL has a meaning: the request has not
    // reached that stage. expiresAt() tests for it.
    row.readyAt = field(query, "ready_at");
    row.completeUntil = field(query, "complete_until");
    row.enrolledDeviceId = field(query, "enrolled_device_id").toString();
    row.deviceName = field(query, "device_name").toString();
    row.devicePlatform = field(query, "device_platform").toString();
    row.devicePublicKey = field(query, "device_public_key").toString();
    return row;
}

// Used by the calls the new device makes: it has no account session yet, so it proves itself with
// the secret it got from insert().
ContactRecovery::Row ContactRecovery::requireWithSecret(const QString &requestId, const Json &body)
{
    return requestSecret::require<Row>(
        requestId, body, [this](const QString &id) { return load(id); },
        QStringLiteral("no such recovery request"));
}

qint64 ContactRecovery::approvals(const QString &requestId)
{
    // A helper who has only entered wrong codes has a row with a NULL decision, which is not
    // counted.
    return m_context.db.count(
        QStringLiteral("SELECT COUNT(*) FROM assist_answers WHERE request_id = ? AND decision = 'approve'"),
        {requestId});
}

// Tests the latest stage first, because earlier times stay set as a request moves on. For a
// waiting request it works out ahead the complete_until that advance() will store: with ready_at
// at 10,000 ms and a collect time of 5 s, both give 15,000.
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
    return Json{{"status", toStd(statusText(row.status))},
                {"approvals", approvals(row.id)},
                {"needed", row.needed},
                {"readyAt", timeOrNull(row.readyAt)},
                {"expiresAt", toStd(isoTime(expiresAt(row)))}};
}

// Applies the moves that are due by the clock: waiting becomes ready, while collecting and ready
// become expired. One call moves a request by one step at most.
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
    // The due rows are copied out first, so the updates below do not change the table while the
    // query is still being read.
    QList<std::tuple<QString, QString, Status>> changes;
    while (due.next()) {
        changes.append({field(due, "id").toString(), field(due, "account_id").toString(),
                        statusFrom(field(due, "status").toString())});
    }
    for (const auto &[id, accountId, status] : changes) {
        if (status == Status::Waiting) {
            // The completion window counts from ready_at and not from now, which keeps it equal to
            // the end that expiresAt() gave during the wait.
            db.exec(QStringLiteral("UPDATE recovery_requests SET status = 'ready',"
                                   " complete_until = ready_at + ? WHERE id = ?"),
                    {completeWindow, id});
        } else {
            db.exec(QStringLiteral("UPDATE recovery_requests SET status = 'expired' WHERE id = ?"), {id});
        }
        m_context.events.sendToAccount(accountId, QStringLiteral("security.changed"));
    }
}

void ContactRecovery::checkCanStart(const QString &accountId)
{
    // Without this, a request whose time has run out would still count as running and block a new
    // start.
    advance();
    const qint64 running = m_context.db.count(
        QStringLiteral("SELECT COUNT(*) FROM recovery_requests WHERE account_id = ? AND status IN %1")
            .arg(Running),
        {accountId});
    // A start that was refused (its contacts declined, or the owner cancelled it) does not count:
    // otherwise strangers could use up the owner's starts for the day. How many one address may
    // start is limited apart, per address.
    const qint64 startedToday = m_context.db.count(
        QStringLiteral("SELECT COUNT(*) FROM recovery_requests WHERE account_id = ? AND created_at > ?"
                       " AND status <> 'cancelled'"),
        {accountId, m_context.now() - DayMs});
    // Both refusals read alike: a stranger learns nothing about the account's recoveries.
    if (running > 0 || startedToday >= MaxStartsPerDay)
        throw ApiError::tooMany(QStringLiteral("RATE_LIMITED"),
                                QStringLiteral("no recovery can be started for this account now"));
}

// The common path of create() and createSimulated(), so both meet the same limits and send the
// same events. The answer is the only place where the secret and the code appear in plain form;
// the row keeps hashes.
Json ContactRecovery::insert(const QString &accountId, const NewDevice &device)
{
    const Account account = m_accounts.require(accountId);
    if (m_contacts.activeCount(accountId) < account.threshold)
        throw ApiError::conflict(QStringLiteral("NOT_ENOUGH_CONTACTS"),
                                 QStringLiteral("the account has too few trusted contacts for a recovery"));
    checkCanStart(accountId);
    const QString id = secrets::randomId(m_context.random, "r_");
    const QString secret = secrets::token(m_context.random);
    // Six digits allow only a million values, so a plain hash could be matched by trying them all.
    // That is why the stored hash is keyed with m_codeKey.
    const QString verifyCode = secrets::digits(m_context.random, 6);
    const qint64 now = m_context.now();
    const qint64 collectUntil = now + m_context.options.recoveryCollectTtl * 1000;
    // The request and its activity entry are written together. The threshold is copied into
    // needed, so a later change to the account does not alter a request under way.
    m_context.db.transaction([&] {
        m_context.db.exec(
            QStringLiteral("INSERT INTO recovery_requests(id, account_id, secret_hash, verify_code_hash,"
                           " needed, status, created_at, collect_until, device_name, device_platform,"
                           " device_public_key) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, accountId, secrets::hash(secret), secrets::keyedHash(m_codeKey, verifyCode),
             account.threshold, statusText(Status::Collecting), now, collectUntil, device.name,
             device.platform, device.publicKey});
        m_context.activity.record(
            accountId, {QStringLiteral("recovery.started"), false, device.name, {}, {}, Json::object()});
    });
    // Events follow the transaction, so that a client which reloads on the event finds the new
    // row. The owner and each active helper are told.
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
    // The value is not kept: "device" is the one target accepted, and anything else becomes a
    // problem for check().
    reader.oneOf("target", {"device"});
    const NewDevice device = m_enrollment.readDevice(reader);
    // All members are read before this line, so one answer names every bad field, and no account
    // is looked up for a malformed body.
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

// Only a ready request passes the switch and enrolls its device. A completed one leads to the
// repeated answer, and the other states are refused with a conflict or as expired.
Json ContactRecovery::complete(const QString &requestId, const Json &body)
{
    const Row row = requireWithSecret(requestId, body);
    switch (row.status) {
    case Status::Completed:
        // The device may ask again while the completion window lasts, if an answer was lost.
        return requestSecret::repeatCompletion(
            m_accounts, m_enrollment, row.accountId, row.enrolledDeviceId,
            row.completeUntil.isNull() ? 0 : row.completeUntil.toLongLong(), m_context.now());
    case Status::Collecting:
    case Status::Waiting:
        throw ApiError::conflict(QStringLiteral("REQUEST_PENDING"),
                                 QStringLiteral("the recovery is not ready yet"));
    case Status::Cancelled:
    case Status::Expired:
        throw ApiError::expired(QStringLiteral("the recovery has ended"));
    case Status::Ready:
        break;
    }

    NewDevice device;
    device.name = row.deviceName;
    device.platform = row.devicePlatform;
    device.publicKey = row.devicePublicKey;
    Json answer;
    // Adding the device and marking the request completed belong together. If only the first were
    // kept, the request would still be ready and a second call would add the device again.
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

// The owner's way to stop a recovery, from a device that is already enrolled. A request of another
// account gets the same answer as an unknown one, so its existence is not revealed.
void ContactRecovery::cancel(const Caller &caller, const QString &requestId)
{
    const auto row = load(requestId);
    if (!row || row->accountId != caller.accountId)
        throw ApiError::notFound(QStringLiteral("no such recovery request"));
    // Ready counts as running, so the owner can still cancel after the wait, up to the moment the
    // device completes.
    if (!isRunning(row->status))
        throw ApiError::expired(QStringLiteral("the recovery has already ended"));
    m_context.db.exec(QStringLiteral("UPDATE recovery_requests SET status = 'cancelled' WHERE id = ?"),
                      {row->id});
    m_context.activity.record(
        caller.accountId,
        {QStringLiteral("recovery.cancelled"), false, caller.deviceName, {}, {}, Json::object()});
    m_context.events.sendToAccount(caller.accountId, QStringLiteral("security.changed"));
}

// The new device's own way to give up, proved by the request secret instead of a caller. The
// activity entry therefore carries the name of the requesting device.
void ContactRecovery::withdraw(const QString &requestId, const Json &body)
{
    const Row row = requireWithSecret(requestId, body);
    if (!isRunning(row.status))
        throw ApiError::expired(QStringLiteral("the recovery has already ended"));
    // Cancelled, so it does not count among the account's starts of the day.
    m_context.db.exec(QStringLiteral("UPDATE recovery_requests SET status = 'cancelled' WHERE id = ?"),
                      {row.id});
    m_context.activity.record(
        row.accountId, {QStringLiteral("recovery.cancelled"), false, row.deviceName, {}, {}, Json::object()});
    m_context.events.sendToAccount(row.accountId, QStringLiteral("security.changed"));
}

// Looked up for each answer, so a contact who is no longer active can't decide on a request that
// was started earlier.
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
    // The caller's account is bound twice: once to find its own answer, once to keep only owners
    // it actively helps. Wrong codes alone leave "answered" false, since the decision is still
    // NULL.
    QSqlQuery query = m_context.db.exec(
        QStringLiteral(
            "SELECT r.id AS id, a.handle AS handle, a.display_name AS display_name, r.needed AS needed,"
            " r.created_at AS created_at, r.collect_until AS collect_until,"
            " (SELECT COUNT(*) FROM assist_answers x WHERE x.request_id = r.id AND x.helper_id = ?"
            "  AND x.decision IS NOT NULL) AS answered"
            " FROM recovery_requests r JOIN accounts a ON a.id = r.account_id"
            " JOIN contacts c ON c.owner_id = r.account_id AND c.helper_id = ? AND c.status = 'active'"
            " WHERE r.status = 'collecting' ORDER BY r.created_at, r.id"),
        {caller.accountId, caller.accountId});
    Json list = Json::array();
    while (query.next()) {
        const QString id = field(query, "id").toString();
        list.push_back({{"id", toStd(id)},
                        {"handle", toStd(field(query, "handle").toString())},
                        {"displayName", toStd(field(query, "display_name").toString())},
                        {"approvals", approvals(id)},
                        {"needed", field(query, "needed").toInt()},
                        {"createdAt", toStd(isoTime(field(query, "created_at").toLongLong()))},
                        {"expiresAt", toStd(isoTime(field(query, "collect_until").toLongLong()))},
                        {"answered", field(query, "answered").toInt() > 0}});
    }
    return list;
}

Json ContactRecovery::decideAssist(const Caller &caller, const QString &requestId, const Json &body)
{
    BodyReader reader(body);
    const QString decision = reader.oneOf("decision", {"approve", "deny"});
    // Not trimmed, because the signature is checked against the code exactly as it was sent.
    // answer() trims it later, just before hashing.
    const auto verifyCode = reader.optionalText("verifyCode", 32, false);
    const QString signature = reader.text("signature", 128, false);
    reader.check();
    const auto row = load(requestId);
    if (!row || !isHelper(row->accountId, caller.accountId))
        throw ApiError::notFound(QStringLiteral("no such request for help"));
    // The signed message covers the request, the decision and the code, so a signature for one
    // answer does not fit another. It is checked before answer() can count a failure or store
    // anything.
    DeviceAuth::verifySignature(caller, signing::assistMessage(requestId, decision, verifyCode), signature);
    return answer(*row, caller.accountId, decision, verifyCode);
}

// Answers for a helper given by account id. It makes the same contact check as decideAssist() but
// takes no signature, and returns the state with the request id added.
Json ContactRecovery::answerAs(const QString &helperAccountId, const QString &requestId,
                               const QString &decision, const std::optional<QString> &verifyCode)
{
    const auto row = load(requestId);
    if (!row || !isHelper(row->accountId, helperAccountId))
        throw ApiError::notFound(QStringLiteral("no such request for help"));
    answer(*row, helperAccountId, decision, verifyCode);
    return describe(requestId);
}

// Records one helper's answer and moves the request on when that answer settles it. Callers must
// have confirmed that helperId is an active contact of the owner, as only the state of the request
// and earlier answers are checked here.
Json ContactRecovery::answer(const Row &row, const QString &helperId, const QString &decision,
                             const std::optional<QString> &verifyCode)
{
    if (row.status != Status::Collecting)
        throw ApiError::expired(QStringLiteral("the recovery no longer needs answers"));
    Database &db = m_context.db;
    QSqlQuery previous =
        db.exec(QStringLiteral(
                    "SELECT decision, failures FROM assist_answers WHERE request_id = ? AND helper_id = ?"),
                {row.id, helperId});
    // A row may exist from wrong codes alone. Only a decision that is not NULL makes the answer
    // final.
    const bool known = previous.next();
    if (known && !field(previous, "decision").isNull())
        throw ApiError::conflict(QStringLiteral("ALREADY_ANSWERED"),
                                 QStringLiteral("you have already answered"));
    const int failures = known ? field(previous, "failures").toInt() : 0;
    const bool approve = decision == QLatin1String("approve");
    // Guessing is cut off; declining stays possible.
    if (approve && failures >= MaxCodeFailures)
        throw ApiError::tooMany(QStringLiteral("RATE_LIMITED"), QStringLiteral("too many wrong codes"));
    const qint64 now = m_context.now();
    // An approval without a code is treated like one with a wrong code and adds to the failures. A
    // denial needs no code.
    if (approve && (!verifyCode || !secrets::sameHash(secrets::keyedHash(m_codeKey, verifyCode->trimmed()),
                                                      row.verifyCodeHash))) {
        // Written outside a transaction, so the count survives the exception thrown below. The
        // first wrong code inserts 1 and later ones add to it.
        db.exec(QStringLiteral("INSERT INTO assist_answers(request_id, helper_id, failures) VALUES(?, ?, 1)"
                               " ON CONFLICT(request_id, helper_id) DO UPDATE SET failures = failures + 1"),
                {row.id, helperId});
        // failures + 1 is the count just stored. On reaching the limit this helper can no longer
        // approve, which may leave too few helpers and end the request.
        if (failures + 1 >= MaxCodeFailures && endIfUnreachable(row))
            m_context.events.sendToAccount(row.accountId, QStringLiteral("security.changed"));
        throw ApiError(422, QStringLiteral("VERIFY_CODE_INVALID"), QStringLiteral("the code does not match"));
    }
    // The upsert fills in the decision on a row that wrong codes may have created, and leaves its
    // failure count alone.
    db.transaction([&] {
        db.exec(
            QStringLiteral("INSERT INTO assist_answers(request_id, helper_id, decision, answered_at)"
                           " VALUES(?, ?, ?, ?) ON CONFLICT(request_id, helper_id)"
                           " DO UPDATE SET decision = excluded.decision, answered_at = excluded.answered_at"),
            {row.id, helperId, decision, now});
        // Counted after the write, so this approval is included. With needed = 2, the first
        // approval gives 1 and the request goes on collecting; the second gives 2, and the wait
        // starts from now.
        if (approve && approvals(row.id) >= row.needed) {
            db.exec(
                QStringLiteral("UPDATE recovery_requests SET status = 'waiting', ready_at = ? WHERE id = ?"),
                {now + m_context.options.recoveryWait * 1000, row.id});
        }
    });
    // Only a denial needs this check. An approval moves the helper from the open ones to the
    // approvals, so the possible total stays the same.
    if (!approve)
        endIfUnreachable(row);
    m_context.events.sendToAccount(row.accountId, QStringLiteral("security.changed"));
    // Loaded again because row still holds the state from before the answer. With a wait of 0
    // seconds, load() turns the request from waiting to ready right here.
    return stateJson(*load(row.id));
}

// The best result still in reach: approvals given plus active helpers who can still approve. With
// needed = 2 and three helpers, one approval and one denial give 1 + 1 = 2, so the request goes
// on. If the third denies too, 1 + 0 falls short.
qint64 ContactRecovery::possibleApprovals(const Row &row)
{
    // Helpers who answered, or who may no longer try a code, cannot add an approval.
    const qint64 open = m_context.db.count(
        QStringLiteral("SELECT COUNT(*) FROM contacts c WHERE c.owner_id = ? AND c.status = 'active'"
                       " AND NOT EXISTS (SELECT 1 FROM assist_answers x WHERE x.request_id = ?"
                       "  AND x.helper_id = c.helper_id AND (x.decision IS NOT NULL OR x.failures >= ?))"),
        {row.accountId, row.id, MaxCodeFailures});
    return approvals(row.id) + open;
}

// Returns true only when this call ended the request, so the caller knows whether there is a
// change to announce.
bool ContactRecovery::endIfUnreachable(const Row &row)
{
    if (possibleApprovals(row) >= row.needed)
        return false;
    // Only collecting requests end here; the status check in the update keeps a request that
    // moved on meanwhile as it is.
    QSqlQuery ended = m_context.db.exec(
        QStringLiteral(
            "UPDATE recovery_requests SET status = 'cancelled' WHERE id = ? AND status = 'collecting'"),
        {row.id});
    // No row changed means the request was no longer collecting, so no cancellation is put in the
    // activity log.
    if (ended.numRowsAffected() < 1)
        return false;
    m_context.activity.record(row.accountId,
                              {QStringLiteral("recovery.cancelled"), false, {}, {}, {}, Json::object()});
    return true;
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

// Gives the newest running request of the account, or JSON null when there is none.
// checkCanStart() refuses a new start while one is running.
Json ContactRecovery::active(const QString &accountId)
{
    QSqlQuery query = m_context.db.exec(QStringLiteral("SELECT id, status, ready_at FROM recovery_requests"
                                                       " WHERE account_id = ? AND status IN %1"
                                                       " ORDER BY created_at DESC LIMIT 1")
                                            .arg(Running),
                                        {accountId});
    if (!query.next())
        return nullptr;
    return Json{{"id", toStd(field(query, "id").toString())},
                {"status", toStd(field(query, "status").toString())},
                {"readyAt", timeOrNull(field(query, "ready_at"))}};
}

} // namespace norvi::server
