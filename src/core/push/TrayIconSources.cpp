/*
 * Takes a snapshot of the process's directories; a later change of working directory is not
 * followed, and resource keeps its default.
 */
#include "TrayIconSources.h"

#include "system/AppPaths.h"

#include <QDir>

namespace norvi {

TrayIconSources TrayIconSources::installed()
{
    TrayIconSources sources;
    sources.dataDir = AppPaths::dataDir();
    sources.workingDir = QDir::currentPath();
    sources.executableDir = AppPaths::executableDir();
    return sources;
}

} // namespace norvi
