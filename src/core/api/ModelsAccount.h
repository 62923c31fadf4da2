#pragma once

#include "DeviceKey.h"
#include "api/ApiEnums.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace norvi {

// Records of the account and of device enrollment. Each fromJson throws FormatError when a
// required member is missing or of the wrong type; members it does not name are ignored.

// A challenge to sign, from /device/challenge.
struct Challenge
{
    QString challenge;

    static Challenge fromJson(const nlohmann::ordered_json &json);
};

// The account.
struct Me
{
    QString handle;
    QString displayName;
    QString locale; // "ru" or "en"
    std::optional<QString> email;

    static Me fromJson(const nlohmann::ordered_json &json);
};

// The answer of every operation that enrolls a device or issues a device token. token and
// recoveryKey are secrets: never log them.
struct DeviceEnrolled
{
    QString token;
    QString deviceId;
    QDateTime expiresAt;
    Me account;
    std::optional<QString> recoveryKey; // only when the server has just issued one

    static DeviceEnrolled fromJson(const nlohmann::ordered_json &json);
};

struct HandleCheck
{
    bool valid = false;
    bool available = false;

    static HandleCheck fromJson(const nlohmann::ordered_json &json);
};

// The account a pairing code belongs to, from /pairing/lookup: what the device shows before it
// claims a code it did not get from the user's own hands.
struct PairingAccount
{
    QString handle;
    QString displayName;

    static PairingAccount fromJson(const nlohmann::ordered_json &json);
};

// A pairing code that another device of the signed-in account claims to join it, from
// /pairing/codes. The code is a secret: it is never logged or written down.
struct PairingCode
{
    QString code;
    QString link;
    QDateTime expiresAt;

    static PairingCode fromJson(const nlohmann::ordered_json &json);
};

// A device about to be enrolled; built by the client, never parsed.
struct NewDevice
{
    DeviceKey key;
    QString name;
    DevicePlatform platform = thisPlatform();
};

} // namespace norvi
