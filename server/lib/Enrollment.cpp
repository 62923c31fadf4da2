/*
 * Brings a new device into an account, either by creating the account at sign-up or by redeeming a
 * short-lived pairing code for an existing one. Both paths run in the same order: read and check
 * the whole body, look up the handle or code, verify the device's signed challenge, then write the
 * rows and build the answer inside one transaction. Pairing codes sit in the database as hashes,
 * and lookup and claim share one test of whether a code is live. A simulated claim shares that
 * test and the device insert, but skips the signature and gets no token.
 */
#include "Enrollment.h"

#include "Accounts.h"
#include "Activity.h"
#include "ApiError.h"
#include "Base64Url.h"
#include "BodyReader.h"
#include "Challenges.h"
#include "Database.h"
#include "DeviceAuth.h"
#include "DeviceKey.h"
#include "EventHub.h"
#include "RandomSource.h"
#include "Secrets.h"
#include "ServiceContext.h"
#include "Signing.h"

namespace norvi::server {

Enrollment::Enrollment(ServiceContext &context, Accounts &accounts, Challenges &challenges, DeviceAuth &auth)
    : m_context(context)
    , m_accounts(accounts)
    , m_challenges(challenges)
    , m_auth(auth)
{}

// Problems are collected, not thrown, so the returned fields may be unusable until the caller has
// run check() on its own reader. Signature and challenge are only read here; verifyDevice tests
// them.
NewDevice Enrollment::readDevice(BodyReader &reader)
{
    const Json &block = reader.object("device");
    BodyReader inner(block, "device.");
    NewDevice device;
    device.name = inner.text("name", MaxDeviceName);
    device.platform = inner.oneOf("platform", {"windows", "linux", "android"});
    device.publicKey = inner.text("publicKey", 64, false);
    device.challenge = inner.text("challenge", 128, false);
    device.signature = inner.text("signature", 128, false);
    // An empty key skips the decoding. A raw Ed25519 public key is 32 bytes, which is 43 base64url
    // characters without padding and so fits the limit of 64.
    if (!device.publicKey.isEmpty()) {
        const auto key = base64UrlDecode(device.publicKey);
        if (!key || key->size() != 32)
            inner.fail("publicKey", "not an Ed25519 public key");
    }
    // Without the merge, the problems found inside the block would be lost and the caller's
    // check() would not see them.
    reader.merge(inner);
    return device;
}

// The challenge goes first, so a bad signature still uses it up. The key count spans all accounts
// but skips removed devices, so the key of a removed device can be enrolled again.
void Enrollment::verifyDevice(const NewDevice &device)
{
    m_challenges.consume(device.challenge);
    if (!DeviceKey::verify(device.publicKey, signing::enrollMessage(device.publicKey, device.challenge),
                           device.signature))
        throw ApiError::badSignature();
    // One key, one device: a key that is already enrolled cannot join a second time.
    if (m_context.db.count(
            QStringLiteral("SELECT COUNT(*) FROM devices WHERE public_key = ? AND removed_at IS NULL"),
            {device.publicKey}) > 0)
        throw ApiError::validation("device.publicKey", "already enrolled");
}

QString Enrollment::addDevice(const QString &accountId, const NewDevice &device, bool simulated)
{
    const QString id = secrets::randomId(m_context.random, "d_");
    m_context.db.exec(
        QStringLiteral("INSERT INTO devices(id, account_id, name, platform, public_key, created_at,"
                       " simulated) VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {id, accountId, device.name, device.platform, device.publicKey, m_context.now(), simulated ? 1 : 0});
    m_context.activity.record(accountId,
                              {QStringLiteral("device.added"),
                               false,
                               device.name,
                               {},
                               {},
                               Json{{"name", toStd(device.name)}, {"platform", toStd(device.platform)}}});
    // The new id is the exception here: the account's other connected devices hear of the change,
    // the new one does not.
    m_context.events.sendToAccount(accountId, QStringLiteral("security.changed"), id);
    return id;
}

// The account is found through the device row, so addDevice must have run first, if need be in the
// same open transaction. Each call issues another token.
Json Enrollment::enrolled(const QString &deviceId, const std::optional<QString> &recoveryKey)
{
    const QString accountId =
        m_context.db.scalar(QStringLiteral("SELECT account_id FROM devices WHERE id = ?"), {deviceId})
            .toString();
    const Account account = m_accounts.require(accountId);
    const DeviceAuth::IssuedToken token = m_auth.issueToken(deviceId);
    Json answer = {{"token", toStd(token.token)},
                   {"expiresAt", toStd(isoTime(token.expiresAt))},
                   {"deviceId", toStd(deviceId)},
                   {"account", m_accounts.me(account)}};
    // Sign-up passes a key; with none given the member is left out, not sent as null.
    if (recoveryKey)
        answer["recoveryKey"] = toStd(*recoveryKey);
    return answer;
}

Json Enrollment::signup(const Json &body)
{
    BodyReader reader(body);
    const QString handle = reader.text("handle", 64);
    const QString displayName = reader.text("displayName", Accounts::MaxDisplayName);
    const QString locale = reader.oneOf("locale", {"ru", "en"});
    const auto email = reader.optionalText("email", Accounts::MaxEmail);
    const NewDevice device = readDevice(reader);
    if (!handle.isEmpty() && !Accounts::isValidHandle(handle))
        reader.fail("handle", "not a valid handle");
    if (email && !Accounts::isValidEmail(*email))
        reader.fail("email", "not an e-mail address");
    reader.check();

    // Checked before verifyDevice, so a taken handle does not cost the device its challenge.
    if (m_accounts.byHandle(handle))
        throw ApiError::conflict(QStringLiteral("HANDLE_TAKEN"), QStringLiteral("this handle is taken"));
    verifyDevice(device);
    Json answer;
    // Account, device and token belong together: a failure in a later step must not leave an
    // account that no device can reach.
    m_context.db.transaction([&] {
        const Accounts::Created created =
            m_accounts.create(handle, displayName, locale, email ? QVariant(*email) : QVariant());
        const QString deviceId = addDevice(created.account.id, device);
        answer = enrolled(deviceId, created.recoveryKey);
    });
    return answer;
}

Json Enrollment::issuePairingCode(const QString &accountId)
{
    const QString code = secrets::crockford(m_context.random, 8);
    // The lifetime is in seconds and the clock in milliseconds: 300 becomes 300000.
    const qint64 expiresAt = m_context.now() + m_context.options.pairingTtl * 1000;
    m_context.db.exec(
        QStringLiteral("INSERT INTO pairing_codes(code_hash, account_id, expires_at) VALUES(?, ?, ?)"),
        {secrets::hash(code), accountId, expiresAt});
    // The plain code exists only in this answer, since the table holds just its hash; it cannot be
    // shown again later.
    return Json{{"code", toStd(code)},
                {"expiresAt", toStd(isoTime(expiresAt))},
                {"link", toStd(QStringLiteral("norviid://pair?code=") + code)}};
}

// Expects a normalized code, because the hash must match the one stored at issue. The expiry
// moment itself is already too late: with expires_at 5000, a code passes at 4999 and fails at
// 5000.
QString Enrollment::livePairingAccount(const QString &code)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT account_id, expires_at, used FROM pairing_codes WHERE code_hash = ?"),
        {secrets::hash(code)});
    // Unknown, used and expired codes read alike: the code lives five minutes and works once.
    if (code.size() != 8 || !query.next() || field(query, "used").toInt() != 0 ||
        field(query, "expires_at").toLongLong() <= m_context.now())
        throw ApiError::expired(QStringLiteral("the code is wrong or has expired"));
    return field(query, "account_id").toString();
}

Json Enrollment::lookupPairing(const Json &body)
{
    BodyReader reader(body);
    // The limit of 32 applies to the text as typed; the exact length of 8 is tested after
    // normalizing.
    const QString code = secrets::normalizeCode(reader.text("code", 32));
    reader.check();
    // Read only: the code is neither spent nor given more time, so the claim that follows the
    // user's word is still the first use.
    const Account account = m_accounts.require(livePairingAccount(code));
    return Json{{"handle", toStd(account.handle)}, {"displayName", toStd(account.displayName)}};
}

Json Enrollment::claimPairing(const Json &body)
{
    BodyReader reader(body);
    const QString code = secrets::normalizeCode(reader.text("code", 32));
    const NewDevice device = readDevice(reader);
    reader.check();

    // A wrong code fails before the challenge is touched, and a bad signature after it leaves the
    // code unused.
    const QString accountId = livePairingAccount(code);
    verifyDevice(device);
    Json answer;
    // Spending the code and adding the device go together, so a failed insert does not burn the
    // code.
    m_context.db.transaction([&] {
        m_context.db.exec(QStringLiteral("UPDATE pairing_codes SET used = 1 WHERE code_hash = ?"),
                          {secrets::hash(code)});
        answer = enrolled(addDevice(accountId, device));
    });
    return answer;
}

Json Enrollment::claimPairingSimulated(const Json &body)
{
    BodyReader reader(body);
    const QString code = secrets::normalizeCode(reader.text("code", 32));
    NewDevice device;
    device.name = reader.optionalText("name", MaxDeviceName).value_or(QStringLiteral("Phone"));
    // A missing platform means android, while a value outside the list is still reported by
    // check().
    device.platform = reader.presence("platform") == BodyReader::Presence::Value
                          ? reader.oneOf("platform", {"android", "windows", "linux"})
                          : QStringLiteral("android");
    reader.check();

    const QString accountId = livePairingAccount(code);
    // Random bytes of a key's length fill the column. No private key belongs to them, so this
    // device cannot sign a challenge.
    device.publicKey = base64UrlEncode(m_context.random.bytes(32));
    QString deviceId;
    m_context.db.transaction([&] {
        m_context.db.exec(QStringLiteral("UPDATE pairing_codes SET used = 1 WHERE code_hash = ?"),
                          {secrets::hash(code)});
        deviceId = addDevice(accountId, device, true);
    });
    return Json{{"deviceId", toStd(deviceId)}, {"name", toStd(device.name)}};
}

} // namespace norvi::server
