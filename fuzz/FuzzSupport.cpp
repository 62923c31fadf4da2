/*
 * Gives fuzz targets a quiet Qt application, a scratch folder per process and a way to stop on a
 * broken invariant. Folder names end in the process id, which lets a later run tell abandoned
 * folders from those in use.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <unistd.h>

namespace norvi::fuzz {

void initialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

namespace {
QString *s_scratch = nullptr;

void removeScratch()
{
    if (s_scratch)
        QDir(*s_scratch).removeRecursively();
}

bool processRuns(qint64 pid)
{
    // Signal 0 delivers nothing and just tests that the process exists; EPERM means it exists but
    // belongs to another user. Zero and negative ids would address process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
} // namespace

QString scratchDirectory(const char *target)
{
    const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QString prefix = QStringLiteral("norvi-fuzz-%1-").arg(QString::fromLatin1(target));
    // Folders of runs that ended without cleaning up: their process is gone.
    for (const QFileInfo &stale : QDir(base).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = stale.fileName().mid(prefix.size()).toLongLong(&ok);
        if (ok && !processRuns(pid))
            QDir(stale.filePath()).removeRecursively();
    }
    const QString path = base + QLatin1Char('/') + prefix + QString::number(::getpid());
    // A reused process id passes the check above, so an old folder under our own id is cleared
    // here.
    QDir(path).removeRecursively();
    if (!QDir().mkpath(path) ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        fail("cannot make the scratch folder");
    s_scratch = new QString(path);
    std::atexit(removeScratch);
    return path;
}

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    // abort() runs no atexit handlers, so the folder has to go first.
    removeScratch();
    std::abort();
}

} // namespace norvi::fuzz
