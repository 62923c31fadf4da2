#pragma once

#include "Caller.h"
#include "Json.h"

#include <QString>

namespace norvi::server {

struct ServiceContext;

// What has access to the account besides the recovery paths: devices, web sessions, passkeys
// and connected apps, with the changes the security page and the web account make.
class DeviceManager
{
public:
    static constexpr int MaxName = 64;

    explicit DeviceManager(ServiceContext &context);

    // A device removing itself (signing out) is closed quietly; any other removed device is told
    // "device.revoked" and its sockets are closed.
    void removeDevice(const QString &accountId, const QString &deviceId, const QString &actor,
                      const QString &callerDeviceId);
    void renameDevice(const Caller &caller, const QString &deviceId, const Json &body);
    void revokeSession(const Caller &caller, const QString &sessionId);
    // Every other device and every web session is signed out.
    void revokeOthers(const Caller &caller);

    void removePasskey(const Caller &caller, const QString &passkeyId);
    void renamePasskey(const Caller &caller, const QString &passkeyId, const Json &body);

    Json apps(const QString &accountId);
    void disconnectApp(const Caller &caller, const QString &clientId);

    // The web account and browsers, as the control surface plays them.
    Json addSession(const QString &accountId, const Json &body);
    Json addPasskey(const QString &accountId, const Json &body);
    Json addApp(const QString &accountId, const Json &body);

private:
    void changed(const QString &accountId, const QString &exceptDeviceId = {});

    ServiceContext &m_context;
};

} // namespace norvi::server
