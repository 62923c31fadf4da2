#pragma once

#include <QString>

namespace norvi {

// Where the tray icon may come from, in the order they are tried.
struct TrayIconSources
{
    // The packaged icon, copied to "tray.ico" in dataDir so that the tray can load it by path.
    QString resource = QStringLiteral(":/assets/tray.ico");
    QString dataDir;
    // A development tree: workingDir/windows/runner/resources/app_icon.ico.
    QString workingDir;
    // An installation: executableDir/app_icon.ico.
    QString executableDir;

    // The running program's data directory, working directory and executable directory.
    static TrayIconSources installed();
};

} // namespace norvi
