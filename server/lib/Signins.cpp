#include "Signins.h"

#include "Accounts.h"
#include "Activity.h"
#include "ApiError.h"
#include "BodyReader.h"
#include "Database.h"
#include "DeviceAuth.h"
#include "Enrollment.h"
#include "EventHub.h"
#include "RandomSource.h"
#include "Secrets.h"
#include "ServiceContext.h"
#include "Signing.h"

#include <QSet>

namespace norvi::server {

namespace {
const QString Pending = QStringLiteral("pending");
const QString ApprovalColumns =
    QStringLiteral("id, numbers, target, client_name, product_id, product_name, ip, location, created_at, "
                   "expires_at, number");

QVariant nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}
} // namespace

Signins::Signins(ServiceContext &context, Accounts &accounts, Enrollment &enrollment)
    : m_context(context)
    , m_accounts(accounts)
    , m_enrollment(enrollment)
{}

std::optional<Signins::Row> Signins::load(const QString &requestId)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral(
            "SELECT id, account_id, target, secret_hash, number, status, client_name, ip, location,"
            " expires_at, enrolled_device_id FROM signin_requests WHERE id = ?"),
        {requestId});
    if (!query.next())
        return std::nullopt;
    Row row;
    row.id = query.value(0).toString();
    row.accountId = query.value(1).toString();
    row.target = query.value(2).toString();
    row.secretHash = query.value(3).toString();
    row.number = query.value(4).toInt();
    row.status = query.value(5).toString();
    row.clientName = query.value(6).toString();
    row.ip = query.value(7).toString();
    row.location = query.value(8).toString();
    row.expiresAt = query.value(9).toLongLong();
    row.enrolledDeviceId = query.value(10).toString();
    // A request whose time is up reads as expired even before the sweep has written it.
    if (row.status == Pending && row.expiresAt <= m_context.now())
        row.status = QStringLiteral("expired");
    return row;
}

Signins::Row Signins::requireWithSecret(const QString &requestId, const Json &body)
{
    BodyReader reader(body);
    const QString secret = reader.text("secret", 128, false);
    reader.check();
    const auto row = load(requestId);
    // A wrong secret and an unknown request read alike.
    if (!row || row->secretHash != secrets::hash(secret))
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    return *row;
}

void Signins::checkBlocked(const QString &accountId, const QString &ip)
{
    const QVariant until = m_context.db.scalar(
        QStringLiteral("SELECT until FROM signin_blocks WHERE account_id = ? AND ip = ?"), {accountId, ip});
    if (until.isValid() && until.toLongLong() > m_context.now())
        throw ApiError::forbidden(QStringLiteral("SIGNIN_BLOCKED"),
                                  QStringLiteral("sign-in from this address is blocked for now"));
}

qint64 Signins::pendingCount(const QString &accountId)
{
    return m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM signin_requests WHERE account_id = ?"
                                             " AND status = 'pending' AND expires_at > ?"),
                              {accountId, m_context.now()});
}

void Signins::checkCapacity(const QString &accountId)
{
    if (m_accounts.activeDeviceIds(accountId).isEmpty())
        throw ApiError::conflict(QStringLiteral("NO_APPROVER"), QStringLiteral("the account has no device"));
    if (pendingCount(accountId) >= MaxPendingPerAccount)
        throw ApiError::tooMany(QStringLiteral("TOO_MANY_REQUESTS_FOR_ACCOUNT"),
                                QStringLiteral("too many sign-in requests for this account"));
}

Json Signins::insert(const QString &accountId, const QString &target, const WebRequest &web,
                     const QString &deviceName, const QString &devicePlatform, const QString &devicePublicKey)
{
    RandomSource &random = m_context.random;
    const int number = 10 + int(random.uniform(90));
    QList<int> numbers;
    while (numbers.size() < 2) {
        const int decoy = 10 + int(random.uniform(90));
        if (decoy != number && !numbers.contains(decoy))
            numbers.append(decoy);
    }
    numbers.insert(qsizetype(random.uniform(3)), number);
    Json numbersJson = Json::array();
    for (int n : numbers)
        numbersJson.push_back(n);

    const QString id = secrets::randomId(random, "s_");
    const QString secret = secrets::token(random);
    const qint64 now = m_context.now();
    const qint64 expiresAt = now + m_context.options.signinTtl * 1000;
    m_context.db.exec(
        QStringLiteral("INSERT INTO signin_requests(id, account_id, target, secret_hash, number,"
                       " numbers, status, client_name, product_id, product_name, ip, location,"
                       " created_at, expires_at, device_name, device_platform, device_public_key)"
                       " VALUES(?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, accountId, target, secrets::hash(secret), number, fromStd(numbersJson.dump()), web.clientName,
         nullIfEmpty(web.productId), nullIfEmpty(web.productName), nullIfEmpty(web.ip),
         nullIfEmpty(web.location), now, expiresAt, nullIfEmpty(deviceName), nullIfEmpty(devicePlatform),
         nullIfEmpty(devicePublicKey)});
    m_context.events.sendToAccount(accountId, QStringLiteral("approval.new"));
    return Json{{"requestId", toStd(id)},
                {"secret", toStd(secret)},
                {"number", number},
                {"expiresAt", toStd(isoTime(expiresAt))},
                {"numbers", numbersJson}};
}

Json Signins::createDeviceRequest(const Json &body, const QString &ip)
{
    BodyReader reader(body);
    const QString handle = reader.text("handle", 64);
    reader.oneOf("target", {"device"});
    const NewDevice device = m_enrollment.readDevice(reader);
    reader.check();

    const Account account = m_accounts.requireByHandle(handle);
    checkBlocked(account.id, ip);
    checkCapacity(account.id);
    m_enrollment.verifyDevice(device);
    WebRequest origin;
    origin.clientName = device.name;
    origin.ip = ip;
    Json created =
        insert(account.id, QStringLiteral("device"), origin, device.name, device.platform, device.publicKey);
    created.erase("numbers");
    return created;
}

Json Signins::createWebRequest(const QString &accountId, const WebRequest &web)
{
    if (!web.ip.isEmpty())
        checkBlocked(accountId, web.ip);
    checkCapacity(accountId);
    return insert(accountId, QStringLiteral("web"), web, {}, {}, {});
}

Json Signins::status(const QString &requestId, const Json &body)
{
    const Row row = requireWithSecret(requestId, body);
    return Json{{"status", toStd(row.status)}, {"expiresAt", toStd(isoTime(row.expiresAt))}};
}

Json Signins::complete(const QString &requestId, const Json &body)
{
    const Row row = requireWithSecret(requestId, body);
    if (row.target != QLatin1String("device"))
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    if (row.status == QLatin1String("completed")) {
        // The answer of an earlier completion was lost: the same device gets a new token.
        if (m_accounts.activeDeviceIds(row.accountId).contains(row.enrolledDeviceId))
            return m_enrollment.enrolled(row.enrolledDeviceId);
        throw ApiError::deviceRevoked();
    }
    if (row.status == Pending)
        throw ApiError::conflict(QStringLiteral("REQUEST_PENDING"),
                                 QStringLiteral("the request is not decided yet"));
    if (row.status == QLatin1String("denied"))
        throw ApiError::forbidden(QStringLiteral("REQUEST_DENIED"), QStringLiteral("the request was denied"));
    if (row.status == QLatin1String("blocked"))
        throw ApiError::forbidden(QStringLiteral("SIGNIN_BLOCKED"),
                                  QStringLiteral("the request was blocked"));
    if (row.status != QLatin1String("approved"))
        throw ApiError::expired();

    QSqlQuery query = m_context.db.exec(
        QStringLiteral(
            "SELECT device_name, device_platform, device_public_key FROM signin_requests WHERE id = ?"),
        {row.id});
    query.next();
    NewDevice device;
    device.name = query.value(0).toString();
    device.platform = query.value(1).toString();
    device.publicKey = query.value(2).toString();
    if (m_context.db.count(
            QStringLiteral("SELECT COUNT(*) FROM devices WHERE public_key = ? AND removed_at IS NULL"),
            {device.publicKey}) > 0)
        throw ApiError::validation("device.publicKey", "already enrolled");
    Json answer;
    m_context.db.transaction([&] {
        const QString deviceId = m_enrollment.addDevice(row.accountId, device);
        m_context.db.exec(
            QStringLiteral("UPDATE signin_requests SET status = 'completed', enrolled_device_id = ?"
                           " WHERE id = ?"),
            {deviceId, row.id});
        answer = m_enrollment.enrolled(deviceId);
    });
    return answer;
}

Json Signins::approvalJson(const QSqlQuery &query) const
{
    Json numbers = Json::parse(query.value(1).toString().toStdString(), nullptr, false);
    if (!numbers.is_array())
        numbers = Json::array();
    Json product = nullptr;
    if (!query.value(4).isNull()) {
        product =
            Json{{"clientId", toStd(query.value(4).toString())}, {"name", toStd(query.value(5).toString())}};
    }
    return Json{{"product", product},
                {"id", toStd(query.value(0).toString())},
                {"numbers", numbers},
                {"target", toStd(query.value(2).toString())},
                {"clientName", toStd(query.value(3).toString())},
                {"ip", textOrNull(query.value(6))},
                {"location", textOrNull(query.value(7))},
                {"createdAt", toStd(isoTime(query.value(8).toLongLong()))},
                {"expiresAt", toStd(isoTime(query.value(9).toLongLong()))}};
}

Json Signins::pendingFor(const QString &accountId, bool withNumbers)
{
    QSqlQuery query = m_context.db.exec(QStringLiteral("SELECT %1 FROM signin_requests WHERE account_id = ?"
                                                       " AND status = 'pending' AND expires_at > ?"
                                                       " ORDER BY created_at")
                                            .arg(ApprovalColumns),
                                        {accountId, m_context.now()});
    Json list = Json::array();
    while (query.next()) {
        Json approval = approvalJson(query);
        if (withNumbers)
            approval["number"] = query.value(10).toInt();
        list.push_back(std::move(approval));
    }
    return list;
}

Json Signins::approvals(const Caller &caller)
{
    return pendingFor(caller.accountId, false);
}

Json Signins::decide(const Caller &caller, const QString &requestId, const Json &body)
{
    BodyReader reader(body);
    const QString decision = reader.oneOf("decision", {"approve", "report"});
    const auto number = reader.optionalInteger("number", 0, 999999);
    const QString signature = reader.text("signature", 128, false);
    if (decision == QLatin1String("approve") && !number && !reader.failed())
        reader.fail("number", "required to approve");
    reader.check();

    const auto row = load(requestId);
    if (!row || row->accountId != caller.accountId)
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    if (row->status != Pending)
        throw ApiError::expired(QStringLiteral("the request was already decided or has expired"));
    const std::optional<int> picked = number ? std::optional<int>(int(*number)) : std::nullopt;
    DeviceAuth::verifySignature(caller, signing::approvalMessage(requestId, decision, picked), signature);
    return Json{{"status", toStd(apply(*row, decision, picked, caller.deviceName))}};
}

QString Signins::decideAs(const QString &accountId, const QString &deviceName, const QString &requestId,
                          const QString &decision, std::optional<int> number)
{
    const auto row = load(requestId);
    if (!row || row->accountId != accountId)
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    if (row->status != Pending)
        throw ApiError::expired(QStringLiteral("the request was already decided or has expired"));
    if (decision == QLatin1String("approve") && !number)
        throw ApiError::validation("number", "required to approve");
    return apply(*row, decision, number, deviceName);
}

QString Signins::apply(const Row &row, const QString &decision, std::optional<int> number,
                       const QString &actor)
{
    const qint64 now = m_context.now();
    const Json meta = {{"client", toStd(row.clientName)}, {"target", toStd(row.target)}};
    QString status;
    Activity::Entry entry{{}, false, actor, row.ip, row.location, meta};
    if (decision == QLatin1String("report")) {
        status = QStringLiteral("blocked");
        entry.type = QStringLiteral("signin.reported");
        entry.suspicious = true;
        if (!row.ip.isEmpty()) {
            m_context.db.exec(
                QStringLiteral("INSERT INTO signin_blocks(account_id, ip, until) VALUES(?, ?, ?)"
                               " ON CONFLICT(account_id, ip) DO UPDATE SET until = excluded.until"),
                {row.accountId, row.ip, now + BlockMs});
        }
    } else if (decision == QLatin1String("deny")) {
        status = QStringLiteral("denied");
        entry.type = QStringLiteral("signin.denied");
    } else if (number && *number == row.number) {
        status = QStringLiteral("approved");
        entry.type = QStringLiteral("signin.approved");
    } else {
        // A wrong number ends the request: guessing again is not possible.
        status = QStringLiteral("denied");
        entry.type = QStringLiteral("signin.wrong_number");
        entry.suspicious = true;
    }
    m_context.db.transaction([&] {
        m_context.db.exec(
            QStringLiteral("UPDATE signin_requests SET status = ?, decided_at = ?, closed_sent = 1"
                           " WHERE id = ? AND status = 'pending'"),
            {status, now, row.id});
        if (status == QLatin1String("approved") && row.target == QLatin1String("web")) {
            m_context.db.exec(
                QStringLiteral("INSERT INTO web_sessions(id, account_id, browser, ip, location, method,"
                               " created_at, last_seen_at) VALUES(?, ?, ?, ?, ?, 'approval', ?, ?)"),
                {secrets::randomId(m_context.random, "w_"), row.accountId, row.clientName,
                 nullIfEmpty(row.ip), nullIfEmpty(row.location), now, now});
        }
        m_context.activity.record(row.accountId, entry);
    });
    m_context.events.sendToAccount(row.accountId, QStringLiteral("approval.closed"));
    m_context.events.sendToAccount(row.accountId, QStringLiteral("security.changed"));
    return status;
}

Json Signins::describe(const QString &requestId)
{
    const auto row = load(requestId);
    if (!row)
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    return Json{{"requestId", toStd(row->id)},
                {"status", toStd(row->status)},
                {"target", toStd(row->target)},
                {"clientName", toStd(row->clientName)},
                {"expiresAt", toStd(isoTime(row->expiresAt))}};
}

int Signins::expireDue()
{
    QSqlQuery query = m_context.db.exec(QStringLiteral("SELECT id, account_id FROM signin_requests"
                                                       " WHERE status = 'pending' AND expires_at <= ?"),
                                        {m_context.now()});
    QStringList ids;
    QSet<QString> accounts;
    while (query.next()) {
        ids << query.value(0).toString();
        accounts.insert(query.value(1).toString());
    }
    for (const QString &id : ids) {
        m_context.db.exec(
            QStringLiteral("UPDATE signin_requests SET status = 'expired', closed_sent = 1 WHERE id = ?"),
            {id});
    }
    for (const QString &accountId : accounts)
        m_context.events.sendToAccount(accountId, QStringLiteral("approval.closed"));
    return int(ids.size());
}

} // namespace norvi::server
