#include "AppPaths.h"

#include "time/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <stdexcept>

namespace norvi {

namespace {

Q_LOGGING_CATEGORY(lcSystem, "norvi.system.paths")

const QString portableMarker = QStringLiteral("portable");
const QString portableDirName = QStringLiteral("NorviIDData");
const QString perUserDirName = QStringLiteral("NorviID");

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The folder for per-user data when LOCALAPPDATA is not set.
QString fallbackBase(const QProcessEnvironment &env)
{
#ifdef Q_OS_WIN
    Q_UNUSED(env);
    // The user's local application-data folder as the system knows it (the variable can be
    // missing from a program's environment). Never the temporary folder, which the system empties
    // and with it the device identity.
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return local.isEmpty() ? QDir::homePath() : local;
#else
    // The temporary directory is emptied at reboot on Linux, which would lose the device
    // identity, so the XDG data home is used instead. Relative values are ignored as XDG says.
    const QString xdg = env.value(QStringLiteral("XDG_DATA_HOME"));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    QString home = env.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir(home).filePath(QStringLiteral(".local/share"));
#endif
}

} // namespace

QString AppPaths::s_dataDir;

void AppPaths::init()
{
    if (!s_dataDir.isEmpty())
        throw std::logic_error("the data directory is already set");
    const QString dir = ensure(resolveDataDir(executableDir(), QProcessEnvironment::systemEnvironment()));
    s_dataDir = dir;
    qCDebug(lcSystem) << "data directory" << QDir::toNativeSeparators(dir);
}

bool AppPaths::isInitialized()
{
    return !s_dataDir.isEmpty();
}

QString AppPaths::dataDir()
{
    return s_dataDir;
}

QString AppPaths::settingsFile()
{
    if (s_dataDir.isEmpty())
        return {};
    return QDir(s_dataDir).filePath(QStringLiteral("settings.json"));
}

QString AppPaths::logDir()
{
    if (s_dataDir.isEmpty())
        return {};
    return resolveLogDir(s_dataDir, isPortable(), QProcessEnvironment::systemEnvironment());
}

QString AppPaths::resolveLogDir(const QString &dataDir, bool portable, const QProcessEnvironment &env)
{
#ifdef Q_OS_WIN
    Q_UNUSED(portable);
    Q_UNUSED(env);
#else
    // A data directory given by LOCALAPPDATA was chosen on purpose; the logs stay beside it.
    if (!portable && env.value(QStringLiteral("LOCALAPPDATA")).isEmpty()) {
        const QString xdg = env.value(QStringLiteral("XDG_STATE_HOME"));
        QString base;
        if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
            base = xdg;
        } else {
            QString home = env.value(QStringLiteral("HOME"));
            if (home.isEmpty())
                home = QDir::homePath();
            base = QDir(home).filePath(QStringLiteral(".local/state"));
        }
        return QDir::cleanPath(QDir(base).filePath(perUserDirName + QLatin1String("/logs")));
    }
#endif
    return QDir::cleanPath(QDir(dataDir).filePath(QStringLiteral("logs")));
}

bool AppPaths::isPortable()
{
    return isPortable(executableDir());
}

bool AppPaths::isPortable(const QString &exeDir)
{
    // Only a file counts: a directory of that name is left alone.
    return QFileInfo(QDir(exeDir).filePath(portableMarker)).isFile();
}

QString AppPaths::resolveDataDir(const QString &exeDir, const QProcessEnvironment &env)
{
    if (isPortable(exeDir))
        return QDir::cleanPath(QDir(exeDir).absoluteFilePath(portableDirName));
    QString base = env.value(QStringLiteral("LOCALAPPDATA"));
    if (base.isEmpty())
        base = fallbackBase(env);
    return QDir::cleanPath(QDir(base).absoluteFilePath(perUserDirName));
}

QString AppPaths::executableDir()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const QString resolved = exe.canonicalFilePath();
    return QFileInfo(resolved.isEmpty() ? exe.absoluteFilePath() : resolved).absolutePath();
}

QString AppPaths::ensure(const QString &path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error(QStringLiteral("cannot create the directory %1")
                                     .arg(QDir::toNativeSeparators(path))
                                     .toStdString());
#ifndef Q_OS_WIN
    // The folder holds the device identity, the settings that name the trusted service and the
    // instance lock: nobody else may list or open it, whatever the umask. A folder made by an
    // earlier version with the umask's mode is narrowed too. (On Windows the per-user folder
    // already carries the user's own access list.)
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((QFile::permissions(path) & others) &&
        !QFile::setPermissions(path,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        // A file system without modes (a portable copy on a FAT stick) still lets the program run.
        qCWarning(lcSystem) << "the data directory cannot be made private:" << QDir::toNativeSeparators(path);
#endif
    return path;
}

QString AppPaths::stamp()
{
    return stamp(Clock::system().now());
}

QString AppPaths::stamp(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1-%2-%3_%4-%5-%6")
        .arg(QString::number(d.year()), two(d.month()), two(d.day()), two(t.hour()), two(t.minute()),
             two(t.second()));
}

} // namespace norvi
