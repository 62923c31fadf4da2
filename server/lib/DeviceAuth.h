#pragma once

#include "Caller.h"
#include "EventHub.h"
#include "Json.h"

#include <QString>

namespace norvi::server {

class Challenges;
struct ApiRequest;
struct ServiceContext;

// Device tokens from signed challenges, the bearer check of every authenticated call, and the
// signed proof of sensitive calls. Tokens are stored only as hashes.
class DeviceAuth
{
public:
    struct IssuedToken
    {
        QString token;
        qint64 expiresAt = 0;
    };

    DeviceAuth(ServiceContext &context, Challenges &challenges);

    IssuedToken issueToken(const QString &deviceId);
    // Checks {"deviceId", "challenge", "signature"}; returns the device id to issue a token for.
    // DEVICE_REVOKED for a removed or unknown device, BAD_SIGNATURE for a wrong signature.
    QString verifySession(const Json &body);
    // UNAUTHORIZED (401) without a valid token, DEVICE_REVOKED for a removed device.
    Caller authenticate(const ApiRequest &request);
    // REAUTH_REQUIRED without a proof, CHALLENGE_EXPIRED for a stale challenge, BAD_SIGNATURE
    // when the proof was not made by this device for this method and path.
    void requireProof(const ApiRequest &request, const Caller &caller);
    // BAD_SIGNATURE unless signature is the caller's signature of message.
    static void verifySignature(const Caller &caller, const QString &message, const QString &signature);

    EventHub::TokenCheck checkSocketToken(const QString &token, EventHub::Peer &peer);
    void purgeExpired();

private:
    struct TokenRow
    {
        Caller caller;
        qint64 expiresAt = 0;
        bool removed = false;
    };
    std::optional<TokenRow> lookup(const QString &token);
    void touch(const QString &deviceId);

    ServiceContext &m_context;
    Challenges &m_challenges;
};

} // namespace norvi::server
