#include "DesktopServices.h"

#include "QtComputerInfo.h"
#include "QtNetworkReach.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "DesktopLog.h"
#include "RegistryAutostart.h"
#include "TrayMessageNotifier.h"
#include "UnsupportedUserVerifier.h"
#include "WinPowerEvents.h"
#include "windows/AppIdentity.h"
#include "windows/UrlScheme.h"
#ifdef NORVI_HAVE_WINRT
#include "HelloUserVerifier.h"
#include "WinRtShareSheet.h"
#include "WinRtToastNotifier.h"
#endif
#else
#include "linux/DBusNotifier.h"
#include "linux/LogindPowerEvents.h"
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
    AutostartEntry entry{
        QStringLiteral("NorviID"), executable, {QStringLiteral("--minimized")}, QStringLiteral("Norvi ID")};
#ifndef Q_OS_WIN
    // The session's autostart folder names entries like the installed desktop entry, so the
    // desktop shows the started program under its own name and icon.
    entry.name = QString::fromLatin1(kAppId);
    entry.icon = QString::fromLatin1(kAppId);
    entry.formerNames = {QStringLiteral("NorviID")};
#endif
    return entry;
}

void DesktopServices::registerLinkScheme()
{
#ifdef Q_OS_WIN
    // Windows has no desktop entry: links reach the program through per-user class keys, brought
    // up to date with wherever this program now lives.
    const std::wstring scheme = L"norviid";
    const std::wstring executable = QDir::toNativeSeparators(autostartEntry().executable).toStdWString();
    if (win::queryUrlScheme(scheme, win::urlOpenCommand(executable)) == win::UrlSchemeState::Matches)
        return;
    if (!win::registerUrlScheme(scheme, L"Norvi ID", executable))
        qCWarning(lcDesktop) << "the link scheme cannot be registered";
#endif
}

DesktopServices DesktopServices::create(Clock &clock)
{
    DesktopServices services;
    services.window = std::make_unique<QtWindowControl>();
    services.tray = std::make_unique<QtTrayIcon>(clock);
#ifdef Q_OS_WIN
    // Before any window: the taskbar groups the windows and the toast system finds the Start
    // menu's shortcut by this id.
    if (!win::setProcessAppUserModelId(QString::fromLatin1(kAppId).toStdWString()))
        qCWarning(lcDesktop) << "the process's application id cannot be set";
#ifdef NORVI_HAVE_WINRT
    const auto windowHandle = [window = services.window.get()] { return window->nativeHandle(); };
    // Each falls back by itself where the system lacks the class: balloons, no verification, the
    // clipboard.
    services.notifier = std::make_unique<WinRtToastNotifier>(*services.tray, clock);
    services.userVerifier = std::make_unique<HelloUserVerifier>(windowHandle, clock);
    services.shareSheet = std::make_unique<WinRtShareSheet>(windowHandle);
#else
    services.notifier = std::make_unique<TrayMessageNotifier>(*services.tray);
    services.userVerifier = std::make_unique<UnsupportedUserVerifier>();
#endif
    services.autostart = std::make_unique<RegistryAutostart>(autostartEntry());
    services.power = std::make_unique<WinPowerEvents>();
#else
    services.notifier = std::make_unique<DBusNotifier>(QDBusConnection::sessionBus(), clock);
    services.autostart = std::make_unique<XdgAutostart>(autostartEntry());
    services.userVerifier = std::make_unique<PolkitUserVerifier>(QDBusConnection::systemBus());
    services.power = std::make_unique<LogindPowerEvents>(QDBusConnection::systemBus(), clock);
#endif
    services.network = std::make_unique<QtNetworkReach>();
    services.computerInfo = std::make_unique<QtComputerInfo>();
    services.opener = std::make_unique<QtDesktopOpener>();
    return services;
}

} // namespace norvi
