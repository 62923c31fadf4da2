#include "PlatformDpapi.h"

#ifdef Q_OS_WIN
#include "WindowsDpapi.h"
#else
#include "linux/KeychainSecretService.h"
#include "linux/SodiumDpapi.h"
#include "time/Clock.h"

#include <QDir>
#include <QStandardPaths>
#endif

namespace norvi::platform {

std::unique_ptr<Dpapi> createDpapi([[maybe_unused]] const QString &keyDirectory)
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsDpapi>();
#else
    QString directory = keyDirectory;
    if (directory.isEmpty()) {
        directory = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                        .filePath(QStringLiteral("NorviID"));
    }
    return std::make_unique<SodiumDpapi>(
        directory, std::make_unique<KeychainSecretService>(QStringLiteral("NorviID"), Clock::system()));
#endif
}

} // namespace norvi::platform
