/*
 * Reads, creates, tests and removes small files through direct system calls, sharing no state
 * between them. Creation runs in a fixed order: directory, temporary file, flush, link to the
 * final name, removal of the temporary name, flush of the directory. Callers act on the returned
 * status, so a missing file, an unreadable one and a lost race stay distinct.
 */
#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPrivateFile, "norvi.protect.file")

namespace norvi {

namespace {

// Creates the directory and its parents; the last one only the owner may enter.
bool ensureDirectory(const QString &dir)
{
    const QFileInfo info(dir);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(QFileInfo(info.absolutePath()).absoluteFilePath()))
        return false;
    // The mode is given to mkdir() itself, so the directory is never open to others, even briefly.
    // EEXIST means something appeared since the first check, and isDir() then rejects it if it is
    // not a directory.
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) == 0 || errno == EEXIST)
        return QFileInfo(dir).isDir();
    return false;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked. If it takes 20 of 32, the pointer moves on by
        // 20 and the next round writes the other 12.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Flushes the directory entry, so that the new name survives a power loss as well as the content.
// This is best effort: a failure is not reported.
void syncDirectory(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

PrivateFile::Content PrivateFile::read(const QString &path, qsizetype maxSize)
{
    Content content;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing. A refused permission gives Unreadable, which keeps a
        // caller from taking the file for absent and making a new one.
        content.status = errno == ENOENT ? Status::Missing : Status::Unreadable;
        return content;
    }
    struct stat st
    {};
    // Checked on the open descriptor, so it describes the very file that is read. A directory can
    // be opened read-only and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        content.status = Status::Unreadable;
        return content;
    }
    content.bytes.resize(maxSize + 1);
    qsizetype total = 0;
    while (total < content.bytes.size()) {
        const ssize_t got = ::read(fd, content.bytes.data() + total, size_t(content.bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            sodium_memzero(content.bytes.data(), size_t(content.bytes.size()));
            return Content{Status::Unreadable, {}};
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    // resize() leaves new bytes uninitialised, so the part that read() did not fill is cleared
    // before it is cut off.
    sodium_memzero(content.bytes.data() + total, size_t(content.bytes.size() - total));
    content.bytes.truncate(total);
    content.status = Status::Present;
    return content;
}

PrivateFile::Created PrivateFile::create(const QString &path, QByteArrayView bytes)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!ensureDirectory(dir)) {
        qCWarning(lcPrivateFile) << "cannot create the directory" << dir;
        return Created::Failed;
    }
    // mkstemp creates the file exclusively with mode 0600.
    QByteArray tmpName = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmpName.data());
    if (fd < 0) {
        qCWarning(lcPrivateFile) << "cannot create a file in" << dir;
        return Created::Failed;
    }
    // The flush comes before the link. Otherwise a crash could leave the final name pointing at an
    // empty or partial file.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(tmpName.constData());
        qCWarning(lcPrivateFile) << "cannot write a file in" << dir;
        return Created::Failed;
    }
    // link() never replaces an existing file, unlike rename().
    const QByteArray finalName = QFile::encodeName(path);
    int linked = ::link(tmpName.constData(), finalName.constData());
    // Saved at once, because the calls that follow may change errno.
    int linkError = errno;
    if (linked != 0 && (linkError == EPERM || linkError == EOPNOTSUPP)) {
        // A file system without hard links: rename, after a check that leaves only a tiny race.
        if (exists(path)) {
            linkError = EEXIST;
        } else {
            // After a rename the temporary name is gone, so the unlink below finds nothing and its
            // result is ignored. After a link it removes the second name of the same file.
            linked = ::rename(tmpName.constData(), finalName.constData());
            linkError = errno;
        }
    }
    ::unlink(tmpName.constData());
    if (linked != 0) {
        if (linkError == EEXIST)
            return Created::AlreadyExists;
        qCWarning(lcPrivateFile) << "cannot create" << path;
        return Created::Failed;
    }
    syncDirectory(QFile::encodeName(dir));
    return Created::Created;
}

bool PrivateFile::exists(const QString &path)
{
    struct stat st
    {};
    // lstat() does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool PrivateFile::remove(const QString &path)
{
    // A file that is already gone counts as removed, so the call can be repeated.
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

} // namespace norvi
