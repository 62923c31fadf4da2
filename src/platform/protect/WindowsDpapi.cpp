/*
 * Seals and opens byte arrays through the system calls wrapped in the windows namespace, turning a
 * failed result into a logged system error and a ProtectionError. No state is kept between calls.
 * Plain text passes through a temporary vector in both directions, and that vector is wiped before
 * the method returns its result.
 */
#include "WindowsDpapi.h"

#include "crypto/ProtectionError.h"
#include "windows/WindowsDataProtection.h"

#include <QLoggingCategory>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcWindowsDpapi, "norvi.protect.dpapi")

namespace norvi {

namespace {

void wipeVector(std::vector<unsigned char> &bytes)
{
    // clear() sets the size to zero but leaves the old bytes in memory, so they are overwritten
    // first.
    if (!bytes.empty())
        sodium_memzero(bytes.data(), bytes.size());
    bytes.clear();
}

} // namespace

QByteArray WindowsDpapi::protect(QByteArrayView plain)
{
    std::vector<unsigned char> input(reinterpret_cast<const unsigned char *>(plain.data()),
                                     reinterpret_cast<const unsigned char *>(plain.data()) + plain.size());
    windows::DataProtectionResult result = windows::protectData(input);
    // Wiped before the result is checked, so the throwing path leaves no plain copy in this vector
    // either.
    wipeVector(input);
    if (!result.ok) {
        qCWarning(lcWindowsDpapi) << "CryptProtectData failed with system error" << result.systemError;
        throw ProtectionError::protectFailed();
    }
    return QByteArray(reinterpret_cast<const char *>(result.bytes.data()), qsizetype(result.bytes.size()));
}

QByteArray WindowsDpapi::unprotect(QByteArrayView sealed)
{
    const std::vector<unsigned char> input(reinterpret_cast<const unsigned char *>(sealed.data()),
                                           reinterpret_cast<const unsigned char *>(sealed.data()) +
                                               sealed.size());
    windows::DataProtectionResult result = windows::unprotectData(input);
    if (!result.ok) {
        qCWarning(lcWindowsDpapi) << "CryptUnprotectData failed with system error" << result.systemError;
        throw ProtectionError::unprotectFailed();
    }
    QByteArray plain(reinterpret_cast<const char *>(result.bytes.data()), qsizetype(result.bytes.size()));
    // The QByteArray above made its own copy, so wiping the vector does not touch what is
    // returned.
    wipeVector(result.bytes);
    return plain;
}

} // namespace norvi
