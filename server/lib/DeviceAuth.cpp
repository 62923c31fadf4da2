/*
 * Issues device tokens and checks them on HTTP calls and websockets, and checks device signatures
 * over challenges. A device signs a challenge, verifySession() confirms it, and issueToken() then
 * stores the token's hash with an expiry. Later calls hash the presented token and find its device
 * through lookup(), which reports expiry and removal but leaves the verdict to its callers.
 * Removal is a mark on the device row, so a removed device's token is still found and can be
 * answered as revoked instead of unknown.
 */
#include "DeviceAuth.h"

#include "ApiError.h"
#include "ApiRequest.h"
#include "BodyReader.h"
#include "Challenges.h"
#include "Database.h"
#include "DeviceKey.h"
#include "RequestHeaders.h"
#include "Secrets.h"
#include "ServiceContext.h"
#include "Signing.h"

namespace norvi::server {

namespace {
// last_seen_at is written at most this often per device.
constexpr qint64 SeenResolutionMs = 60 * 1000;
// Checked for socket tokens before any hashing or database work: 128 characters pass, 129 are
// refused.
constexpr int MaxTokenLength = 128;
} // namespace

DeviceAuth::DeviceAuth(ServiceContext &context, Challenges &challenges)
    : m_context(context)
    , m_challenges(challenges)
{}

// The plain token exists just in the returned value and cannot be read back from the table.
// tokenTtl is in seconds and the clock in milliseconds, so a TTL of 3600 adds 3,600,000. Earlier
// tokens of the device stay valid until they expire.
DeviceAuth::IssuedToken DeviceAuth::issueToken(const QString &deviceId)
{
    IssuedToken issued;
    issued.token = secrets::token(m_context.random);
    issued.expiresAt = m_context.now() + m_context.options.tokenTtl * 1000;
    m_context.db.exec(QStringLiteral("INSERT INTO tokens(hash, device_id, expires_at) VALUES(?, ?, ?)"),
                      {secrets::hash(issued.token), deviceId, issued.expiresAt});
    touch(deviceId);
    return issued;
}

QString DeviceAuth::verifySession(const Json &body)
{
    BodyReader reader(body);
    const QString deviceId = reader.text("deviceId", 64);
    const QString challenge = reader.text("challenge", 128);
    const QString signature = reader.text("signature", 128);
    reader.check();

    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT account_id, name, public_key, removed_at FROM devices WHERE id = ?"),
        {deviceId});
    // An unknown id is a device whose account was deleted: for the device it is the same as removed.
    if (!query.next() || !field(query, "removed_at").isNull())
        throw ApiError::deviceRevoked();
    const Caller caller{deviceId, field(query, "account_id").toString(), field(query, "name").toString(),
                        field(query, "public_key").toString()};
    // The device check above runs first, so a removed device does not use up a challenge.
    // Consuming comes before the signature check, so a wrong signature costs the challenge and the
    // next try needs a new one.
    m_challenges.consume(challenge);
    verifySignature(caller, signing::sessionMessage(deviceId, challenge), signature);
    return deviceId;
}

// The inner join means a token whose device row is gone is not found at all. Expired and removed
// rows are returned, so callers must check both.
std::optional<DeviceAuth::TokenRow> DeviceAuth::lookup(const QString &token)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT t.device_id AS device_id, d.account_id AS account_id, d.name AS name,"
                       " d.public_key AS public_key, t.expires_at AS expires_at, d.removed_at AS removed_at"
                       " FROM tokens t JOIN devices d ON d.id = t.device_id WHERE t.hash = ?"),
        {secrets::hash(token)});
    if (!query.next())
        return std::nullopt;
    TokenRow row;
    row.caller = Caller{field(query, "device_id").toString(), field(query, "account_id").toString(),
                        field(query, "name").toString(), field(query, "public_key").toString()};
    row.expiresAt = field(query, "expires_at").toLongLong();
    row.removed = !field(query, "removed_at").isNull();
    return row;
}

// The condition sits in the UPDATE, so no read is needed first. With a last_seen_at of 60,000, a
// call at 120,000 writes nothing and one at 120,001 does.
void DeviceAuth::touch(const QString &deviceId)
{
    const qint64 now = m_context.now();
    m_context.db.exec(QStringLiteral("UPDATE devices SET last_seen_at = ? WHERE id = ?"
                                     " AND (last_seen_at IS NULL OR last_seen_at < ?)"),
                      {now, deviceId, now - SeenResolutionMs});
}

Caller DeviceAuth::authenticate(const ApiRequest &request)
{
    const QString token = bearerToken(request.authorization);
    if (token.isEmpty())
        throw ApiError::unauthorized(QStringLiteral("a device token is required"));
    const auto row = lookup(token);
    // A token is dead at the very millisecond it expires, the same comparison purgeExpired() uses.
    // Expiry is checked before removal, so an expired token of a removed device gets 401 and not
    // DEVICE_REVOKED.
    if (!row || row->expiresAt <= m_context.now())
        throw ApiError::unauthorized(QStringLiteral("the device token is not valid"));
    if (row->removed)
        throw ApiError::deviceRevoked();
    touch(row->caller.deviceId);
    return row->caller;
}

void DeviceAuth::requireProof(const ApiRequest &request, const Caller &caller)
{
    const auto proof = splitProof(request.proof);
    if (!proof)
        throw ApiError::forbidden(QStringLiteral("REAUTH_REQUIRED"),
                                  QStringLiteral("a signed proof is required"));
    const QString &challenge = proof->challenge;
    const QString &signature = proof->signature;
    // Spent before either signature is tried, so a failed proof cannot be sent again with the same
    // challenge.
    m_challenges.consume(challenge);
    // The device signs the path as it wrote it; ids are plain, so both forms usually agree.
    const QString decoded = signing::sensitiveMessage(request.method, request.decodedPath, challenge);
    if (DeviceKey::verify(caller.publicKey, decoded, signature))
        return;
    const QString encoded = signing::sensitiveMessage(request.method, request.path, challenge);
    // When the path has no escapes both messages are equal and a second check could not succeed.
    // For a path holding "a%20b", the first try uses "a b" and this one the text as sent.
    if (encoded != decoded && DeviceKey::verify(caller.publicKey, encoded, signature))
        return;
    throw ApiError::badSignature();
}

void DeviceAuth::verifySignature(const Caller &caller, const QString &message, const QString &signature)
{
    if (!DeviceKey::verify(caller.publicKey, message, signature))
        throw ApiError::badSignature();
}

// Makes the same checks as authenticate() but reports through the return value instead of
// throwing. The peer is filled in on Valid and left untouched otherwise.
EventHub::TokenCheck DeviceAuth::checkSocketToken(const QString &token, EventHub::Peer &peer)
{
    if (token.size() > MaxTokenLength)
        return EventHub::TokenCheck::Invalid;
    const auto row = lookup(token);
    if (!row || row->expiresAt <= m_context.now())
        return EventHub::TokenCheck::Invalid;
    if (row->removed)
        return EventHub::TokenCheck::Revoked;
    peer.deviceId = row->caller.deviceId;
    peer.accountId = row->caller.accountId;
    touch(peer.deviceId);
    return EventHub::TokenCheck::Valid;
}

// Frees space without changing an answer: an expired token is refused the same way whether its row
// is still there or not.
void DeviceAuth::purgeExpired()
{
    m_context.db.exec(QStringLiteral("DELETE FROM tokens WHERE expires_at <= ?"), {m_context.now()});
}

} // namespace norvi::server
