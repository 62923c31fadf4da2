#pragma once

#include "DeviceKey.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace norvi {

class SecretBox;

// The enrolled device: its key, the id the service gave it and the service's base URL at
// enrollment. The session signs for no other service than that one.
struct DeviceIdentity
{
    DeviceKey key;
    QString deviceId;
    // Empty only for an identity stored before the service was kept with it.
    QString server;

    // Writes {"v":1,"seed","deviceId","server"} as compact JSON into the store.
    QCoro::Task<> save(SecretBox &store) const;
    // None when nothing is stored or the stored text is damaged (a missing "server" is not
    // damage: it loads as empty); a failure to read or unprotect the store propagates.
    static QCoro::Task<std::optional<DeviceIdentity>> load(SecretBox &store);
};

} // namespace norvi
