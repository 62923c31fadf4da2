/*
 * Hands web addresses and local files to the desktop's default programs, each after its own check;
 * true means the desktop accepted the request, not that anything was displayed.
 */
#include "QtDesktopOpener.h"

#include "DesktopLog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace norvi {

bool QtDesktopOpener::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

bool QtDesktopOpener::openUrl(const QUrl &url)
{
    if (!isWebAddress(url)) {
        qCWarning(lcDesktop) << "not a web address, not opened; scheme:" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool QtDesktopOpener::openFile(const QString &path)
{
    const QFileInfo info(path);
    // A relative path would depend on the working directory, and isFile() also turns down folders.
    if (!QDir::isAbsolutePath(path) || !info.isFile()) {
        qCWarning(lcDesktop) << "no such file to open";
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace norvi
