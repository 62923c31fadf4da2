#pragma once

#include "crypto/Dpapi.h"

namespace norvi {

// The Windows data protection of the current user (CryptProtectData and CryptUnprotectData).
// Needs no preparation. Compiled on Windows only.
class WindowsDpapi final : public Dpapi
{
public:
    KeyPlace describeProtection() const override { return KeyPlace::WindowsUser; }
    QByteArray protect(QByteArrayView plain) override;
    QByteArray unprotect(QByteArrayView sealed) override;
};

} // namespace norvi
