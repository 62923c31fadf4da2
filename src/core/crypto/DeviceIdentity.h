#pragma once

#include "DeviceKey.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace norvi {

class SecretBox;

// The enrolled device: its key, the id the service gave it and the service's base URL at
// enrollment (informational; the settings choose the server).
struct DeviceIdentity
{
    DeviceKey key;
    QString deviceId;
    QString server;

    // Writes {"v":1,"seed","deviceId","server"} as compact JSON into the store.
    QCoro::Task<> save(SecretBox &store) const;
    // None when nothing is stored or the stored text is damaged; a failure to read or unprotect
    // the store propagates.
    static QCoro::Task<std::optional<DeviceIdentity>> load(SecretBox &store);
};

} // namespace norvi
