#include "DesktopServices.h"

#include "QtComputerInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "RegistryAutostart.h"
#include "TrayMessageNotifier.h"
#include "UnsupportedUserVerifier.h"
#else
#include "linux/DBusNotifier.h"
#include "linux/PolkitUserVerifier.h"
#include "linux/XdgAutostart.h"
#endif

namespace norvi {

AutostartEntry DesktopServices::autostartEntry()
{
    QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
#ifndef Q_OS_WIN
    // Inside an AppImage the running file lives in a mount that is gone after the session; the
    // image itself is what has to start.
    const QString image = qEnvironmentVariable("APPIMAGE");
    if (!image.isEmpty() && QFileInfo(image).isFile())
        executable = QFileInfo(image).canonicalFilePath();
#endif
    return {
        QStringLiteral("NorviID"), executable, {QStringLiteral("--minimized")}, QStringLiteral("Norvi ID")};
}

DesktopServices DesktopServices::create(Clock &clock)
{
    DesktopServices services;
    services.tray = std::make_unique<QtTrayIcon>(clock);
#ifdef Q_OS_WIN
    services.notifier = std::make_unique<TrayMessageNotifier>(*services.tray);
    services.autostart = std::make_unique<RegistryAutostart>(autostartEntry());
    services.userVerifier = std::make_unique<UnsupportedUserVerifier>();
#else
    services.notifier = std::make_unique<DBusNotifier>(QDBusConnection::sessionBus(), clock);
    services.autostart = std::make_unique<XdgAutostart>(autostartEntry());
    services.userVerifier = std::make_unique<PolkitUserVerifier>(QDBusConnection::systemBus());
#endif
    services.computerInfo = std::make_unique<QtComputerInfo>();
    services.opener = std::make_unique<QtDesktopOpener>();
    services.window = std::make_unique<QtWindowControl>();
    return services;
}

} // namespace norvi
