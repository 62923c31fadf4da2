#pragma once

#include <QString>

namespace norvi::server {

// The enrolled device that made an authenticated request.
struct Caller
{
    QString deviceId;
    QString accountId;
    QString deviceName;
    QString publicKey;
};

} // namespace norvi::server
