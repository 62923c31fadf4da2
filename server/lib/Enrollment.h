#pragma once

#include "Json.h"

#include <QString>

#include <optional>

namespace norvi::server {

class Accounts;
class BodyReader;
class Challenges;
class DeviceAuth;
struct ServiceContext;

// A device about to join an account, as its enrollment block described it.
struct NewDevice
{
    QString name;
    QString platform;
    QString publicKey;
    QString challenge;
    QString signature;
};

// Everything that makes a new device part of an account: the enrollment block with its signed
// challenge, sign-up, pairing codes, and the DeviceEnrolled answer.
class Enrollment
{
public:
    static constexpr int MaxDeviceName = 64;

    Enrollment(ServiceContext &context, Accounts &accounts, Challenges &challenges, DeviceAuth &auth);

    // Reads the "device" member; problems go into reader.
    NewDevice readDevice(BodyReader &reader);
    // Consumes the challenge and checks the enroll signature (BAD_SIGNATURE).
    void verifyDevice(const NewDevice &device);
    // Adds the device to the account and tells the account's other devices.
    QString addDevice(const QString &accountId, const NewDevice &device, bool simulated = false);
    // {"token", "expiresAt", "deviceId", "account", "recoveryKey"?}
    Json enrolled(const QString &deviceId, const std::optional<QString> &recoveryKey = std::nullopt);

    Json signup(const Json &body);
    // {"code", "expiresAt", "link"}: the code the web account shows under "Add device".
    Json issuePairingCode(const QString &accountId);
    // {"handle", "displayName"} of the account a live code belongs to; the code stays as it was.
    Json lookupPairing(const Json &body);
    Json claimPairing(const Json &body);
    // The same claim by a device the control API plays, which has no key of its own:
    // {"code", "name"?, "platform"?} gives {"deviceId", "name"}.
    Json claimPairingSimulated(const Json &body);

private:
    // The account of a pairing code that is neither used nor expired; REQUEST_EXPIRED for every
    // other code. Lookups and claims both go through here, so a guess fails here alike.
    QString livePairingAccount(const QString &code);

    ServiceContext &m_context;
    Accounts &m_accounts;
    Challenges &m_challenges;
    DeviceAuth &m_auth;
};

} // namespace norvi::server
