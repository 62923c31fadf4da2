/*
 * Carries a sign-in request from creation to its end in the signin_requests table. Creation runs
 * its checks, stores a pending row and tells the account's devices; the asking side then follows
 * the request by its id and secret. Both ways of deciding meet in apply(), which writes the
 * outcome, the activity entry and, for an approved browser, the web session. An approved device is
 * enrolled later, when it calls complete(). Time limits are judged against the service clock on
 * reading, so an overdue request stops counting as pending before expireDue() has marked it.
 */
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
#include "RequestSecret.h"
#include "Secrets.h"
#include "ServiceContext.h"
#include "Signing.h"
#include "SourceLimiter.h"
#include "StatusNames.h"

#include <QHostAddress>
#include <QSet>

namespace norvi::server {

namespace {
// approvalJson() and pendingFor() read these columns by name, so a column dropped here breaks
// them. The number is listed for pendingFor() alone.
const QString ApprovalColumns =
    QStringLiteral("id, numbers, target, client_name, product_id, product_name, ip, location, created_at, "
                   "expires_at, number");

using Status = Signins::Status;
// Used in both directions, for writing the column and for reading it back. Queries below also
// spell 'pending', 'completed' and 'expired' out, so a changed text must change there and in
// stored rows too.
const std::pair<Status, const char *> StatusNames[] = {
    {Status::Pending, "pending"}, {Status::Approved, "approved"}, {Status::Denied, "denied"},
    {Status::Blocked, "blocked"}, {Status::Expired, "expired"},   {Status::Completed, "completed"},
};

// Absent values are stored as SQL NULL, not as empty text; approvalJson() relies on this when it
// tests product_id with isNull().
QVariant nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}
} // namespace

// Keeps references only: the context, accounts and enrollment must outlive this object.
Signins::Signins(ServiceContext &context, Accounts &accounts, Enrollment &enrollment)
    : m_context(context)
    , m_accounts(accounts)
    , m_enrollment(enrollment)
{}

QString Signins::statusText(Status status)
{
    return statusName(StatusNames, status);
}

Signins::Status Signins::statusFrom(const QString &text)
{
    return statusNamed(StatusNames, text);
}

// Gives nothing for an unknown id. The status returned is the effective one and can differ from
// the stored column, so callers should decide on it and not query the column themselves.
std::optional<Signins::Row> Signins::load(const QString &requestId)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral(
            "SELECT id, account_id, target, secret_hash, number, status, client_name, ip, location,"
            " expires_at, decided_at, enrolled_device_id, device_name, device_platform,"
            " device_public_key FROM signin_requests WHERE id = ?"),
        {requestId});
    if (!query.next())
        return std::nullopt;
    Row row;
    row.id = field(query, "id").toString();
    row.accountId = field(query, "account_id").toString();
    row.target = field(query, "target").toString();
    row.secretHash = field(query, "secret_hash").toString();
    row.number = field(query, "number").toInt();
    row.status = statusFrom(field(query, "status").toString());
    row.clientName = field(query, "client_name").toString();
    row.ip = field(query, "ip").toString();
    row.location = field(query, "location").toString();
    row.expiresAt = field(query, "expires_at").toLongLong();
    row.enrolledDeviceId = field(query, "enrolled_device_id").toString();
    row.deviceName = field(query, "device_name").toString();
    row.devicePlatform = field(query, "device_platform").toString();
    row.devicePublicKey = field(query, "device_public_key").toString();
    // A request decided just before its end still gives the asking device one lifetime to pick
    // up its token; after that the secret no longer completes anything.
    const QVariant decidedAt = field(query, "decided_at");
    // With signinTtl at 120, a request created at second 0 expires at 120; approved at 110, it
    // stays usable until 230. The option is in seconds and the columns in milliseconds, hence the
    // factor.
    row.usableUntil = decidedAt.isNull()
                          ? row.expiresAt
                          : qMax(row.expiresAt, decidedAt.toLongLong() + m_context.options.signinTtl * 1000);
    // A request whose time is up reads as expired even before the sweep has written it. A web
    // request is done once approved (the session opens then); a device still has to complete.
    const qint64 now = m_context.now();
    // Changes only the returned copy, not the table. A request is over at exactly expiresAt, which
    // matches the "expires_at > ?" of the pending queries. Completed rows keep their status here,
    // and complete() passes usableUntil on for them.
    if ((row.status == Status::Pending && row.expiresAt <= now) ||
        (row.status == Status::Approved && row.target == QLatin1String("device") && row.usableUntil <= now))
        row.status = Status::Expired;
    return row;
}

// Gives status() and complete() one way in: the lookup goes through load(), so the row they get
// already has expiry applied.
Signins::Row Signins::requireWithSecret(const QString &requestId, const Json &body)
{
    return requestSecret::require<Row>(
        requestId, body, [this](const QString &id) { return load(id); },
        QStringLiteral("no such sign-in request"));
}

// Blocks are written by apply() when a device reports a request. They end by time alone: a row may
// stay in the table, but stops nothing once its time is reached.
void Signins::checkBlocked(const QString &accountId, const QString &ip)
{
    const QVariant until = m_context.db.scalar(
        QStringLiteral("SELECT until FROM signin_blocks WHERE account_id = ? AND ip = ?"), {accountId, ip});
    if (until.isValid() && until.toLongLong() > m_context.now())
        throw ApiError::forbidden(QStringLiteral("SIGNIN_BLOCKED"),
                                  QStringLiteral("sign-in from this address is blocked for now"));
}

// Overdue rows still stored as pending are left out, so they free their place before the sweep
// reaches them.
qint64 Signins::pendingCount(const QString &accountId)
{
    return m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM signin_requests WHERE account_id = ?"
                                             " AND status = 'pending' AND expires_at > ?"),
                              {accountId, m_context.now()});
}

void Signins::checkCapacity(const QString &accountId)
{
    // Without an active device nobody could approve, and the request would only wait for its end.
    if (m_accounts.activeDeviceIds(accountId).isEmpty())
        throw ApiError::conflict(QStringLiteral("NO_APPROVER"), QStringLiteral("the account has no device"));
    if (pendingCount(accountId) >= MaxPendingPerAccount)
        throw ApiError::tooMany(QStringLiteral("TOO_MANY_REQUESTS_FOR_ACCOUNT"),
                                QStringLiteral("too many sign-in requests for this account"));
}

// The source part groups IPv6 addresses by their /64, so moving within one network does not start
// a new count. The account is part of the key, so refusals by one account do not hold back
// requests to another.
QString Signins::refusalKey(const QString &accountId, const QString &ip)
{
    return SourceLimiter::sourceKey(QHostAddress(ip)) + QLatin1Char(' ') + accountId;
}

// Under the signinRefusals policy, refusals at minutes 0 and 4 hold the address back until minute
// 10, when the older one leaves the ten-minute window.
void Signins::checkSource(const QString &accountId, const QString &ip)
{
    // An address whose requests the account's devices refused waits before it may prompt them
    // again, and one address never holds more than a few of the account's pending requests, so
    // the owner's own request from elsewhere still finds room.
    m_context.limits.require(limits::signinRefusals(), refusalKey(accountId, ip));
    // Compares the exact address text, unlike the refusal count above. With two requests pending,
    // a third is refused; web requests stored with the same address count as well.
    if (m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM signin_requests WHERE account_id = ?"
                                          " AND ip = ? AND status = 'pending' AND expires_at > ?"),
                           {accountId, ip, m_context.now()}) >= MaxPendingPerSource)
        throw ApiError::tooMany(QStringLiteral("RATE_LIMITED"),
                                QStringLiteral("this address already has sign-in requests waiting"));
}

// Checks nothing itself: callers must have run the block and capacity checks first. The secret
// leaves in clear in the returned object only, since the row keeps just its hash.
Json Signins::insert(const QString &accountId, const QString &target, const WebRequest &web,
                     const QString &deviceName, const QString &devicePlatform, const QString &devicePublicKey)
{
    RandomSource &random = m_context.random;
    // Starting at 10 avoids a leading zero: a draw of 32 gives 42, and draws from 0 to 89 cover
    // the two-digit numbers.
    const int number = 10 + int(random.uniform(90));
    QList<int> numbers;
    // Draws again when a decoy equals the number or the other decoy, so the three choices always
    // differ and one pick has one meaning.
    while (numbers.size() < 2) {
        const int decoy = 10 + int(random.uniform(90));
        if (decoy != number && !numbers.contains(decoy))
            numbers.append(decoy);
    }
    // Places the number at random among the decoys. With 17 and 63 as decoys and 42 as the number,
    // a draw of 0 gives 42, 17, 63 and a draw of 2 gives 17, 63, 42. This order is stored, so the
    // account's devices list the same sequence.
    numbers.insert(qsizetype(random.uniform(3)), number);
    Json numbersJson = Json::array();
    for (int n : numbers)
        numbersJson.push_back(n);

    const QString id = secrets::randomId(random, "s_");
    const QString secret = secrets::token(random);
    const qint64 now = m_context.now();
    const qint64 expiresAt = now + m_context.options.signinTtl * 1000;
    // The values are bound by position: 16 of them for 17 columns, because the status is written
    // into the statement. A new column must take the same place in all three lists.
    m_context.db.exec(
        QStringLiteral("INSERT INTO signin_requests(id, account_id, target, secret_hash, number,"
                       " numbers, status, client_name, product_id, product_name, ip, location,"
                       " created_at, expires_at, device_name, device_platform, device_public_key)"
                       " VALUES(?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, accountId, target, secrets::hash(secret), number, fromStd(numbersJson.dump()), web.clientName,
         nullIfEmpty(web.productId), nullIfEmpty(web.productName), nullIfEmpty(web.ip),
         nullIfEmpty(web.location), now, expiresAt, nullIfEmpty(deviceName), nullIfEmpty(devicePlatform),
         nullIfEmpty(devicePublicKey)});
    // Sent after the row is stored, so a device that fetches its approvals on this event can find
    // the request.
    m_context.events.sendToAccount(accountId, QStringLiteral("approval.new"));
    return Json{{"requestId", toStd(id)},
                {"secret", toStd(secret)},
                {"number", number},
                {"expiresAt", toStd(isoTime(expiresAt))},
                {"numbers", numbersJson}};
}

// The checks run before insert(), so a refused request leaves no row and prompts no device. The
// address comes from the connection through the route, not from the body.
Json Signins::createDeviceRequest(const Json &body, const QString &ip)
{
    BodyReader reader(body);
    const QString handle = reader.text("handle", 64);
    reader.oneOf("target", {"device"});
    const NewDevice device = m_enrollment.readDevice(reader);
    reader.check();

    const Account account = m_accounts.requireByHandle(handle);
    checkBlocked(account.id, ip);
    checkSource(account.id, ip);
    checkCapacity(account.id);
    m_enrollment.verifyDevice(device);
    // The device's name doubles as the client name shown in approvals. It is also stored as
    // device_name, from which complete() enrolls the device.
    WebRequest origin;
    origin.clientName = device.name;
    origin.ip = ip;
    Json created =
        insert(account.id, QStringLiteral("device"), origin, device.name, device.platform, device.publicKey);
    // The asking device gets only the number it has to show; the list of choices is for the
    // devices that approve.
    created.erase("numbers");
    return created;
}

// Takes an account id already resolved by the caller. The address is optional here, and without
// one there is no block to look up. Unlike the answer to a device, this one keeps the list of
// choices.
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
    // expiresAt is the end of the time for deciding, not usableUntil, so an approved device
    // request can still be completed after the moment shown here.
    return Json{{"status", toStd(statusText(row.status))}, {"expiresAt", toStd(isoTime(row.expiresAt))}};
}

Json Signins::complete(const QString &requestId, const Json &body)
{
    const Row row = requireWithSecret(requestId, body);
    // A web request has nothing to complete, as its session opens on approval; it is answered like
    // an unknown id.
    if (row.target != QLatin1String("device"))
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    // Approved is the one status that goes on to the enrollment below; the others return or throw.
    // A status added later needs its own case, or it would fall through and enroll a device.
    switch (row.status) {
    case Status::Completed:
        // The answer of an earlier completion was lost: the same device gets a new token.
        return requestSecret::repeatCompletion(m_accounts, m_enrollment, row.accountId, row.enrolledDeviceId,
                                               row.usableUntil, m_context.now());
    case Status::Pending:
        throw ApiError::conflict(QStringLiteral("REQUEST_PENDING"),
                                 QStringLiteral("the request is not decided yet"));
    case Status::Denied:
        throw ApiError::forbidden(QStringLiteral("REQUEST_DENIED"), QStringLiteral("the request was denied"));
    case Status::Blocked:
        throw ApiError::forbidden(QStringLiteral("SIGNIN_BLOCKED"),
                                  QStringLiteral("the request was blocked"));
    // Also reached by an approved device request whose usableUntil has passed, because load()
    // turns it into Expired.
    case Status::Expired:
        throw ApiError::expired();
    case Status::Approved:
        break;
    }

    // The device is rebuilt from the stored row, not from this call's body, so what gets enrolled
    // is what was described when the request was made.
    NewDevice device;
    device.name = row.deviceName;
    device.platform = row.devicePlatform;
    device.publicKey = row.devicePublicKey;
    // The key may have been enrolled since the request was created, for example through a second
    // request with the same key. Removed devices do not count, so their keys can be used again.
    if (m_context.db.count(
            QStringLiteral("SELECT COUNT(*) FROM devices WHERE public_key = ? AND removed_at IS NULL"),
            {device.publicKey}) > 0)
        throw ApiError::validation("device.publicKey", "already enrolled");
    Json answer;
    // Both writes belong together. A device added without the completed status would make a retry
    // fail on the key check above, and the stored device id is what a repeated completion works
    // from.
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
    // Parsing runs with exceptions off: unreadable text yields a value that is not an array and
    // becomes an empty list, so one bad row cannot break the whole answer.
    Json numbers = Json::parse(field(query, "numbers").toString().toStdString(), nullptr, false);
    if (!numbers.is_array())
        numbers = Json::array();
    Json product = nullptr;
    if (!field(query, "product_id").isNull()) {
        product = Json{{"clientId", toStd(field(query, "product_id").toString())},
                       {"name", toStd(field(query, "product_name").toString())}};
    }
    return Json{{"product", product},
                {"id", toStd(field(query, "id").toString())},
                {"numbers", numbers},
                {"target", toStd(field(query, "target").toString())},
                {"clientName", toStd(field(query, "client_name").toString())},
                {"ip", textOrNull(field(query, "ip"))},
                {"location", textOrNull(field(query, "location"))},
                {"createdAt", toStd(isoTime(field(query, "created_at").toLongLong()))},
                {"expiresAt", toStd(isoTime(field(query, "expires_at").toLongLong()))}};
}

// Lists the oldest request first. The right number is added on demand only, next to the choices
// that are there in either case.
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
            approval["number"] = field(query, "number").toInt();
        list.push_back(std::move(approval));
    }
    return list;
}

Json Signins::approvals(const Caller &caller)
{
    // Leaves the right number out, so the person approving has to read it from the side that asks.
    return pendingFor(caller.accountId, false);
}

// Malformed input is rejected before anything is written and leaves the request pending, whereas a
// well-formed but wrong number reaches apply() and ends it.
Json Signins::decide(const Caller &caller, const QString &requestId, const Json &body)
{
    BodyReader reader(body);
    const QString decision = reader.oneOf("decision", {"approve", "report"});
    const auto number = reader.optionalInteger("number", 0, 999999);
    const QString signature = reader.text("signature", 128, false);
    // Skipped when reading has already failed, so a malformed number is not reported as a missing
    // one too.
    if (decision == QLatin1String("approve") && !number && !reader.failed())
        reader.fail("number", "required to approve");
    reader.check();

    const auto row = load(requestId);
    // Another account's request is answered like an unknown id, so the caller does not learn that
    // it exists.
    if (!row || row->accountId != caller.accountId)
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    if (row->status != Status::Pending)
        throw ApiError::expired(QStringLiteral("the request was already decided or has expired"));
    // The signed message is built from the request id, the decision and the number, so a signature
    // made for one choice does not fit another. It is checked before apply(), which writes. The
    // range read above fits an int.
    const std::optional<int> picked = number ? std::optional<int>(int(*number)) : std::nullopt;
    DeviceAuth::verifySignature(caller, signing::approvalMessage(requestId, decision, picked), signature);
    return Json{{"status", toStd(statusText(apply(*row, decision, picked, caller.deviceName)))}};
}

// Repeats the account, state and number checks of decide() and accepts "deny" as well. Other texts
// than "report" and "deny" are treated by apply() as an approval attempt, so callers must pass one
// of the three names.
QString Signins::decideAs(const QString &accountId, const QString &deviceName, const QString &requestId,
                          const QString &decision, std::optional<int> number)
{
    const auto row = load(requestId);
    if (!row || row->accountId != accountId)
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    if (row->status != Status::Pending)
        throw ApiError::expired(QStringLiteral("the request was already decided or has expired"));
    if (decision == QLatin1String("approve") && !number)
        throw ApiError::validation("number", "required to approve");
    return statusText(apply(*row, decision, number, deviceName));
}

// Expects a row that load() has just returned as pending. It settles the status and the activity
// entry first, then stores them, and sends the events last.
Signins::Status Signins::apply(const Row &row, const QString &decision, std::optional<int> number,
                               const QString &actor)
{
    const qint64 now = m_context.now();
    const Json meta = {{"client", toStd(row.clientName)}, {"target", toStd(row.target)}};
    Status status = Status::Denied;
    Activity::Entry entry{{}, false, actor, row.ip, row.location, meta};
    if (decision == QLatin1String("report")) {
        status = Status::Blocked;
        entry.type = QStringLiteral("signin.reported");
        entry.suspicious = true;
        if (!row.ip.isEmpty()) {
            // A repeated report restarts the hour instead of adding to it: reports at minutes 0
            // and 30 block the address until minute 90.
            m_context.db.exec(
                QStringLiteral("INSERT INTO signin_blocks(account_id, ip, until) VALUES(?, ?, ?)"
                               " ON CONFLICT(account_id, ip) DO UPDATE SET until = excluded.until"),
                {row.accountId, row.ip, now + BlockMs});
        }
    } else if (decision == QLatin1String("deny")) {
        status = Status::Denied;
        entry.type = QStringLiteral("signin.denied");
    } else if (number && *number == row.number) {
        // Needs an exact match: with 42 stored, picking 42 approves, while picking 17 goes to the
        // branch below.
        status = Status::Approved;
        entry.type = QStringLiteral("signin.approved");
    } else {
        // A wrong number ends the request: guessing again is not possible.
        status = Status::Denied;
        entry.type = QStringLiteral("signin.wrong_number");
        entry.suspicious = true;
    }
    // The status, the session and the activity entry are written as one unit, so an approval is
    // not stored without its session or its log entry.
    m_context.db.transaction([&] {
        // The condition on 'pending' keeps this statement from overwriting a request that has been
        // closed in the meantime.
        m_context.db.exec(
            QStringLiteral("UPDATE signin_requests SET status = ?, decided_at = ?, closed_sent = 1"
                           " WHERE id = ? AND status = 'pending'"),
            {statusText(status), now, row.id});
        // A browser has no completion step, so its session is created here; an approved device
        // gets nothing until it calls complete().
        if (status == Status::Approved && row.target == QLatin1String("web")) {
            m_context.db.exec(
                QStringLiteral("INSERT INTO web_sessions(id, account_id, browser, ip, location, method,"
                               " created_at, last_seen_at) VALUES(?, ?, ?, ?, ?, 'approval', ?, ?)"),
                {secrets::randomId(m_context.random, "w_"), row.accountId, row.clientName,
                 nullIfEmpty(row.ip), nullIfEmpty(row.location), now, now});
        }
        m_context.activity.record(row.accountId, entry);
    });
    // Reports, denials and wrong numbers count alike, and checkSource() consults this count before
    // the next device request. Recording after the transaction means a failed write adds no
    // refusal.
    if (status != Status::Approved && !row.ip.isEmpty())
        m_context.limits.record(limits::signinRefusals(), refusalKey(row.accountId, row.ip));
    // Sent once the outcome is stored, so devices that reload on these events read the new state.
    m_context.events.sendToAccount(row.accountId, QStringLiteral("approval.closed"));
    m_context.events.sendToAccount(row.accountId, QStringLiteral("security.changed"));
    return status;
}

// Looks the request up by id alone, without its secret or an account. The status can read expired
// while the row still says pending.
Json Signins::describe(const QString &requestId)
{
    const auto row = load(requestId);
    if (!row)
        throw ApiError::notFound(QStringLiteral("no such sign-in request"));
    return Json{{"requestId", toStd(row->id)},
                {"status", toStd(statusText(row->status))},
                {"target", toStd(row->target)},
                {"clientName", toStd(row->clientName)},
                {"expiresAt", toStd(isoTime(row->expiresAt))}};
}

// Three due requests of two accounts give three updates, two events and a result of 3. Approved
// device requests that ran out are not touched here; load() alone reports those as expired.
int Signins::expireDue()
{
    QSqlQuery query = m_context.db.exec(QStringLiteral("SELECT id, account_id FROM signin_requests"
                                                       " WHERE status = 'pending' AND expires_at <= ?"),
                                        {m_context.now()});
    // The ids are gathered before any update, so the table is not changed while the query is still
    // being read. The set keeps an account from being told twice in one sweep.
    QStringList ids;
    QSet<QString> accounts;
    while (query.next()) {
        ids << field(query, "id").toString();
        accounts.insert(field(query, "account_id").toString());
    }
    for (const QString &id : ids) {
        // decided_at stays empty, so load() takes expiresAt as the end of such a request.
        m_context.db.exec(
            QStringLiteral("UPDATE signin_requests SET status = 'expired', closed_sent = 1 WHERE id = ?"),
            {id});
    }
    for (const QString &accountId : accounts)
        m_context.events.sendToAccount(accountId, QStringLiteral("approval.closed"));
    return int(ids.size());
}

} // namespace norvi::server
