#pragma once

#include "DeviceKey.h"
#include "api/ModelsSignin.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace norvi {

// A contact recovery in progress, as kept in the protected "recovery" store so that it survives a
// restart: the request, the new device's key and the name sent with it. The text is one compact
// JSON object with the members "v", "requestId", "secret", "verifyCode", "needed", "expiresAt",
// "seed", "name" in that order. The secret and the seed are secrets.
struct RecoveryRecord
{
    RecoveryRequestCreated request;
    DeviceKey key;
    QString name;

    QString serialize() const;
    // None when the text is not such a record: not JSON, a member missing or of the wrong type,
    // an expiry that is no date-time, or a seed that makes no key. "v" and "name" are not
    // required; the expiry comes back in local time.
    static std::optional<RecoveryRecord> parse(const QString &text);

    // UTC with milliseconds and "Z": 2025-03-07T09:05:41.000Z. The clock has no finer unit, so no
    // microseconds are ever written.
    static QString formatExpiry(const QDateTime &when);
};

} // namespace norvi
