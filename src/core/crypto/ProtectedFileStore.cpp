/*
 * Keeps one secret text as a sealed file and reports failures as exceptions. Each operation works
 * out the path afresh; reading and writing also look up the backend and wait for it to prepare,
 * then do their file work without another wait. Writing seals the text, puts it in a synced
 * temporary file and renames that over the final one; reading opens the file, unseals it and
 * checks that it is UTF-8. The probe runs the same write, read and remove on a second store with
 * its own file name.
 */
#include "ProtectedFileStore.h"

#include "Dpapi.h"
#include "MemoryWipe.h"
#include "ProtectionError.h"
#include "SecretStoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUuid>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcStore, "norvi.storage")

namespace norvi {

namespace {

// Protected files are a few hundred bytes; anything far larger is not ours and is not loaded.
constexpr qint64 MaxFileSize = 1 << 20;

// Outside Windows, encodeName gives the same bytes QFile uses, so the rename finds the very file
// that QFile wrote.
std::filesystem::path nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// flush() comes first: it hands QFile's own buffer to the system, and the system call can only
// sync what the system already has.
bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Makes the rename itself durable; the data is already on disk, so a failure here is not fatal.
void syncDirectory([[maybe_unused]] const QString &dir)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

} // namespace

// A fixed directory is wrapped in a provider, so both constructors share one path through the
// code.
ProtectedFileStore::ProtectedFileStore(QString directory, QString name, Dpapi *dpapi)
    : ProtectedFileStore(DirectoryProvider([directory] { return directory; }), std::move(name), dpapi)
{}

ProtectedFileStore::ProtectedFileStore(DirectoryProvider directory, QString name, Dpapi *dpapi)
    : m_directory(std::move(directory))
    , m_name(std::move(name))
    , m_dpapi(dpapi)
{}

// Name "device" gives "device.bin" in the directory. An unset provider or an empty directory gives
// an empty path, which the operations refuse rather than use a file relative to the working
// directory.
QString ProtectedFileStore::filePath() const
{
    const QString dir = m_directory ? m_directory() : QString();
    if (dir.isEmpty())
        return {};
    return QDir(dir).filePath(m_name + QStringLiteral(".bin"));
}

QString ProtectedFileStore::tempPath() const
{
    const QString path = filePath();
    return path.isEmpty() ? path : path + QStringLiteral(".tmp");
}

// The store's own backend wins over the active one. forProtect only chooses which failure text is
// thrown when there is neither.
Dpapi &ProtectedFileStore::backend(bool forProtect) const
{
    Dpapi *dpapi = m_dpapi ? m_dpapi : Dpapi::active();
    if (!dpapi) {
        qCWarning(lcStore) << "no data protection backend is active";
        throw forProtect ? ProtectionError::protectFailed() : ProtectionError::unprotectFailed();
    }
    return *dpapi;
}

QCoro::Task<std::optional<QString>> ProtectedFileStore::read()
{
    const QString path = filePath();
    if (path.isEmpty())
        throw SecretStoreError(QStringLiteral("The data directory is not set"));
    if (!QFileInfo::exists(path))
        co_return std::nullopt;

    // The reference is held across the wait, so the backend must outlive the operation. The result
    // of prepare() is not checked, because by Dpapi's contract a backend that is not ready makes
    // unprotect throw.
    Dpapi &dpapi = backend(false);
    co_await dpapi.prepare();

    // From here on no suspension: the file work runs in one stretch.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SecretStoreError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // Checked before readAll, so an oversized file never reaches memory. Exactly 1048576 bytes
    // still passes.
    if (file.size() > MaxFileSize)
        throw SecretStoreError(QStringLiteral("Cannot read %1: the file is too large").arg(path));
    const QByteArray sealed = file.readAll();
    // readAll returns whatever it got before a failure; without this check a cut-off file would go
    // on to unprotect.
    if (file.error() != QFileDevice::NoError)
        throw SecretStoreError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    file.close();

    QByteArray plain = dpapi.unprotect(sealed);
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens in this assignment, so hasError() must be asked after it and plain
    // wiped later still.
    QString text = decoder.decode(plain);
    const bool valid = !decoder.hasError();
    wipe(plain);
    if (!valid) {
        wipe(text);
        throw SecretStoreError(QStringLiteral("Cannot read %1: the content is not UTF-8 text").arg(path));
    }
    co_return text;
}

// The text is sealed before any file is touched, so a backend failure leaves the stored secret as
// it was.
QCoro::Task<> ProtectedFileStore::write(QString text)
{
    const QString path = filePath();
    if (path.isEmpty())
        throw SecretStoreError(QStringLiteral("The data directory is not set"));

    Dpapi &dpapi = backend(true);
    co_await dpapi.prepare();

    QByteArray plain = text.toUtf8();
    wipe(text);
    QByteArray sealed;
    // Caught only to wipe the plain bytes; the backend's error goes on unchanged.
    try {
        sealed = dpapi.protect(plain);
    } catch (...) {
        wipe(plain);
        throw;
    }
    wipe(plain);

    const QString tmp = tempPath();
    // The temporary file must be synced before the rename; otherwise a power loss could leave the
    // final name on an empty or partial file.
    writeTemp(tmp, sealed);
    replaceFile(tmp, path);
    syncDirectory(QFileInfo(path).absolutePath());
}

void ProtectedFileStore::writeTemp(const QString &tmp, const QByteArray &sealed)
{
    // A temporary file left by an interrupted write is replaced. Creating the new one exclusively,
    // readable by the owner only, means nothing planted at that path is written through.
    if (QFileInfo(tmp).isSymLink() || QFileInfo::exists(tmp)) {
        // exists() follows links and says no to a dangling one, hence the separate link test.
        // Removing takes away the link, not its target.
        if (!QFile::remove(tmp))
            throw SecretStoreError(QStringLiteral("Cannot replace %1").arg(tmp));
    }
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw SecretStoreError(QStringLiteral("Cannot write %1: %2").arg(tmp, file.errorString()));
    }
    // A short write counts as a failure, and the sync is then not tried.
    const bool written = file.write(sealed) == sealed.size() && syncToDisk(file);
    // Taken before close(), which clears the error text.
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(tmp);
        throw SecretStoreError(QStringLiteral("Cannot write %1: %2").arg(tmp, reason));
    }
}

void ProtectedFileStore::replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    // Unlike QFile::rename, this replaces an existing target. On failure the old secret stays and
    // only the temporary file is removed.
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    if (error) {
        QFile::remove(from);
        throw SecretStoreError(
            QStringLiteral("Cannot replace %1: %2").arg(to, QString::fromStdString(error.message())));
    }
}

QCoro::Task<> ProtectedFileStore::keepAside(QString stamp)
{
    const QString path = filePath();
    if (path.isEmpty())
        throw SecretStoreError(QStringLiteral("The data directory is not set"));
    if (!QFileInfo::exists(path))
        co_return;
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    QString aside = base;
    // With the base name taken it tries "-1", then "-2", up to "-1000", and gives up if that
    // exists too. The link test matters because rename would silently replace a dangling link.
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
        if (n > 1000)
            throw SecretStoreError(QStringLiteral("Cannot keep %1 aside: too many earlier copies").arg(path));
        aside = base + QLatin1Char('-') + QString::number(n);
    }
    std::error_code error;
    std::filesystem::rename(nativePath(path), nativePath(aside), error);
    if (error) {
        throw SecretStoreError(
            QStringLiteral("Cannot keep %1 aside: %2").arg(path, QString::fromStdString(error.message())));
    }
    syncDirectory(QFileInfo(path).absolutePath());
    qCWarning(lcStore) << "kept" << path << "aside as" << aside;
}

QCoro::Task<> ProtectedFileStore::probe()
{
    ProtectedFileStore trial(m_directory, m_name + QStringLiteral("-probe"), m_dpapi);
    // A fresh random text each time, so a file left by an earlier probe cannot pass for this one.
    const QString text = QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_await trial.write(text);
    std::optional<QString> back;
    try {
        back = co_await trial.read();
    } catch (...) {
        // Deleted directly because co_await is not allowed inside a catch handler.
        QFile::remove(trial.filePath());
        throw;
    }
    // Removed before the comparison, so a mismatch leaves no probe file behind. A missing file
    // compares unequal as well.
    co_await trial.remove();
    if (back != text)
        throw SecretStoreError(QStringLiteral("Cannot read back %1").arg(trial.filePath()));
}

QCoro::Task<> ProtectedFileStore::remove()
{
    const QString path = filePath();
    if (path.isEmpty())
        throw SecretStoreError(QStringLiteral("The data directory is not set"));
    QFile file(path);
    if (!file.exists())
        co_return;
    if (!file.remove())
        throw SecretStoreError(QStringLiteral("Cannot delete %1: %2").arg(path, file.errorString()));
}

} // namespace norvi
