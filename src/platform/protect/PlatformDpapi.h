#pragma once

#include "api/http/ProxyCredentials.h"
#include "crypto/Dpapi.h"

#include <QString>

#include <memory>

namespace norvi::platform {

// The data protection of this platform. Start-up makes it active (Dpapi::setActive) and awaits
// its prepare() before the first protected file is read.
//
// On Linux the master key is kept in the Secret Service, or in keyDirectory/master.key only when
// the session bus has no Secret Service at all (MasterKeyLocator); an empty keyDirectory means "NorviID"
// under the user's configuration folder ($XDG_CONFIG_HOME), which lies outside the data directory.
std::unique_ptr<Dpapi> createDpapi(const QString &keyDirectory = QString());

// Where the proxy's credentials are remembered: the Secret Service on Linux (never a file); on
// Windows a file in the data directory sealed by the system's data protection.
ProxyCredentials::Store proxyCredentialsStore();

} // namespace norvi::platform
