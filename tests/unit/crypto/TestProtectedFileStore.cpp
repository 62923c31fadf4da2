/*
 * Checks a store that keeps one secret as one protected file, and above all that a write, read or
 * probe that fails leaves the stored secret as it was. Each test gets a fresh directory from
 * init(), builds a store over FakeDpapi and compares both what the store returns and the bytes on
 * disk. A write seals the text, puts it in a temporary file and renames that over the real one;
 * the tests stop it at different points of this path. Expected failures pass through failureOf,
 * which turns an exception into its text.
 */
#include "FakeDpapi.h"
#include "RunTask.h"

#include "crypto/ProtectedFileStore.h"
#include "crypto/ProtectionError.h"
#include "crypto/SecretStoreError.h"
#include "system/AppPaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace norvi;
using norvi::test::FakeDpapi;
using norvi::test::runTask;

namespace {

// A store whose write is cut off after the temporary file is on disk, as if the process had been
// killed just before the rename.
class KilledBeforeRename final : public ProtectedFileStore
{
public:
    using ProtectedFileStore::ProtectedFileStore;

protected:
    // Throwing in place of the rename leaves the temporary file written and the real one
    // untouched.
    void replaceFile(const QString &, const QString &) override { throw std::runtime_error("killed"); }
};

// A file that is missing or cannot be opened also gives empty bytes, so only a comparison with
// non-empty content proves that the file is there.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here returns from this helper only; the test is marked as failed, but the
// caller runs on.
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The text of whatever the task throws; empty when it does not throw.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    // Only exceptions derived from std::exception become text; others pass through to the caller.
    // The task's result is dropped.
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestProtectedFileStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Replacing the directory
    // deletes the previous one with its files, so no row sees what another left.
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one letter") << QStringLiteral("x");
        // An empty secret is still a stored one: the file holds the seal, and reading must give an
        // empty text, not nullopt.
        QTest::newRow("empty") << QString();
        QTest::newRow("two languages") << QStringLiteral("Привет, world ✓ 🔑");
        QTest::newRow("json") << QStringLiteral("{\"v\":1,\"seed\":\"abc\",\"deviceId\":\"d1\"}");
        QTest::newRow("large") << QString(20000, QLatin1Char('s'));
    }

    // The file holds exactly the protected UTF-8 bytes: no header, length or version of its own.
    void roundTrip()
    {
        QFETCH(QString, text);
        FakeDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);

        runTask(store.write(text));
        QCOMPARE(runTask(store.read()), std::optional<QString>(text));

        const QString path = m_dir->filePath(QStringLiteral("device.bin"));
        QCOMPARE(store.filePath(), path);
        // Sealing the text a second time gives the same bytes only because FakeDpapi is
        // deterministic.
        QCOMPARE(fileBytes(path), dpapi.protect(text.toUtf8()));
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
#ifdef Q_OS_UNIX
        using std::filesystem::perms;
        // The exact match means that neither the group nor others have any access to the file.
        QCOMPARE(std::filesystem::status(QFile::encodeName(path).toStdString()).permissions(),
                 perms::owner_read | perms::owner_write);
#endif
    }

    void neverWrittenIsNoneAndRemovingItDoesNothing()
    {
        FakeDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("recovery"), &dpapi);
        QCOMPARE(runTask(store.read()), std::nullopt);
        runTask(store.remove());
        QCOMPARE(runTask(store.read()), std::nullopt);
        // Neither reading nor removing something absent may leave a file behind.
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void writeReplacesAndRemoveDeletes()
    {
        FakeDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);
        ProtectedFileStore other(m_dir->path(), QStringLiteral("recovery"), &dpapi);
        // The first text is the longer one, so a write that failed to cut the old content would
        // leave its tail behind.
        runTask(store.write(QStringLiteral("first, and longer")));
        runTask(other.write(QStringLiteral("other")));
        runTask(store.write(QStringLiteral("second")));
        QCOMPARE(runTask(store.read()), std::optional<QString>(QStringLiteral("second")));

        runTask(store.remove());
        QCOMPARE(runTask(store.read()), std::nullopt);
        QVERIFY(!QFile::exists(store.filePath()));
        // Both stores share a directory, so this shows that remove() takes only the file of its
        // own name.
        QCOMPARE(runTask(other.read()), std::optional<QString>(QStringLiteral("other")));
    }

    void killedWriteKeepsTheOldSecret()
    {
        FakeDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);
        runTask(store.write(QStringLiteral("old")));

        // Same directory and name as the store above, so both work on the same real and temporary
        // files.
        KilledBeforeRename killed(m_dir->path(), QStringLiteral("device"), &dpapi);
        QCOMPARE(failureOf(killed.write(QStringLiteral("new"))), QStringLiteral("killed"));
        QCOMPARE(runTask(store.read()), std::optional<QString>(QStringLiteral("old")));
        // The new secret reached the disk only in its temporary file, and only protected.
        QCOMPARE(fileBytes(store.tempPath()), dpapi.protect("new"));

        // The next write replaces the leftover and completes.
        runTask(store.write(QStringLiteral("newer")));
        QCOMPARE(runTask(store.read()), std::optional<QString>(QStringLiteral("newer")));
        QVERIFY(!QFile::exists(store.tempPath()));
    }

    void failedProtectionKeepsTheOldSecret()
    {
        FakeDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);
        runTask(store.write(QStringLiteral("old")));
        // Sealing comes before any file is touched, so not even a temporary file may exist after
        // this failure.
        dpapi.failProtect = true;
        QCOMPARE(failureOf(store.write(QStringLiteral("new"))), QStringLiteral("DPAPI protect failed"));
        dpapi.failProtect = false;
        QCOMPARE(runTask(store.read()), std::optional<QString>(QStringLiteral("old")));
        QVERIFY(!QFile::exists(store.tempPath()));
    }

    // A leftover temporary path that points elsewhere is replaced, never written through.
    void plantedTemporaryLinkIsNotFollowed()
    {
#ifndef Q_OS_UNIX
        QSKIP("symbolic links need privileges on this system");
#endif
        FakeDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);
        const QString victim = m_dir->filePath(QStringLiteral("victim"));
        putFile(victim, "keep me");
        // The link sits where the write will put its temporary file and leads to the victim.
        // Opening that path as it stands would overwrite the victim, and renaming it would put the
        // link itself in place of the secret; the checks below cover both.
        QVERIFY(QFile::link(victim, store.tempPath()));

        runTask(store.write(QStringLiteral("secret")));
        QCOMPARE(fileBytes(victim), QByteArray("keep me"));
        QCOMPARE(runTask(store.read()), std::optional<QString>(QStringLiteral("secret")));
        QVERIFY(!QFileInfo(store.filePath()).isSymLink());
    }

    void readFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("withBackend");
        QTest::addColumn<QString>("error");
        const QString unprotect = QStringLiteral("DPAPI unprotect failed");
        // The content starts with sealed:B: while the reading store uses key A, so the prefix does
        // not match and opening fails.
        QTest::newRow("sealed under another key") << FakeDpapi('B').protect("secret") << true << unprotect;
        QTest::newRow("garbage") << QByteArray("\x01\x02secret\xff", 9) << true << unprotect;
        QTest::newRow("empty file") << QByteArray() << true << unprotect;
        QTest::newRow("no backend active") << FakeDpapi('A').protect("secret") << false << unprotect;
        // This one opens correctly and fails only afterwards, when the bytes are turned into text.
        // The %1 stands for the file path, which is not known until the test runs.
        QTest::newRow("not UTF-8") << FakeDpapi('A').protect("\xff\xfe\xc3") << true
                                   << QStringLiteral("Cannot read %1: the content is not UTF-8 text");
    }

    // Something stored that cannot be opened is an error, not "nothing stored", and the error
    // never carries the content.
    void readFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, withBackend);
        QFETCH(QString, error);
        FakeDpapi dpapi('A');
        // Without a backend of its own the store depends on the active one, and none is active
        // here.
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), withBackend ? &dpapi : nullptr);
        putFile(store.filePath(), content);

        QCOMPARE(failureOf(store.read()), error.replace(QStringLiteral("%1"), store.filePath()));
        // A failed read must not remove or rewrite the file, since the same content may open later
        // under the right key or backend.
        QCOMPARE(fileBytes(store.filePath()), content);
    }

    void writeWithoutBackendFails()
    {
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"));
        QCOMPARE(failureOf(store.write(QStringLiteral("x"))), QStringLiteral("DPAPI protect failed"));
        // The write fails at sealing, before a temporary or real file is created.
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void unwritableDirectoryIsAnError()
    {
        FakeDpapi dpapi;
        ProtectedFileStore store(m_dir->filePath(QStringLiteral("missing/dir")), QStringLiteral("device"),
                                 &dpapi);
        // The store does not create missing directories. Reading from one is no error, though:
        // with no file there is simply nothing stored.
        QVERIFY(failureOf(store.write(QStringLiteral("x"))).startsWith(QStringLiteral("Cannot write")));
        QCOMPARE(runTask(store.read()), std::nullopt);
    }

    // The platform store follows the data directory and the backend active when it is used.
    void platformStoreLivesInTheDataDirectory()
    {
        // The variable has to be set before AppPaths::init() below, so that the data directory
        // falls inside the temporary one.
        qputenv("LOCALAPPDATA", QFile::encodeName(m_dir->path()));
        FakeDpapi dpapi;
        const std::unique_ptr<SecretBox> recovery = SecretBox::platform(QStringLiteral("recovery"));
        // Without a name the platform store is the device one, as the file name checked below
        // shows. Both stores are built before the paths and the backend are set, so one that fixed
        // either of them in its constructor would fail here.
        const std::unique_ptr<SecretBox> device = SecretBox::platform();
        AppPaths::init();
        Dpapi::setActive(&dpapi);

        runTask(recovery->write(QStringLiteral("r")));
        runTask(device->write(QStringLiteral("d")));
        const QDir data(AppPaths::dataDir());
        QCOMPARE(fileBytes(data.filePath(QStringLiteral("recovery.bin"))), dpapi.protect("r"));
        QCOMPARE(fileBytes(data.filePath(QStringLiteral("device.bin"))), dpapi.protect("d"));
        // The backend lives on this test's stack, so it must not stay active once the test is
        // over.
        Dpapi::setActive(nullptr);
    }

    // Setting aside renames, never deletes, and never replaces an earlier copy.
    void keepAsideMovesTheFileOutOfTheWay()
    {
        FakeDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);
        runTask(store.keepAside(QStringLiteral("20261215-093000"))); // nothing stored: nothing to do
        runTask(store.write(QStringLiteral("first")));
        const QByteArray first = fileBytes(store.filePath());
        runTask(store.keepAside(QStringLiteral("20261215-093000")));
        QVERIFY(!QFile::exists(store.filePath()));
        // After being set aside the secret counts as never written, and a new one can be stored
        // under the same name.
        QCOMPARE(runTask(store.read()), std::optional<QString>());
        runTask(store.write(QStringLiteral("second")));
        const QByteArray second = fileBytes(store.filePath());
        // The same stamp again: the plain name is already taken by the first copy, so the second
        // gets -1 at its end.
        runTask(store.keepAside(QStringLiteral("20261215-093000")));

        const QString base = store.filePath() + QStringLiteral(".unreadable-20261215-093000");
        QCOMPARE(fileBytes(base), first);
        QCOMPARE(fileBytes(base + QStringLiteral("-1")), second);
    }

    // The probe goes through the same backend and directory as the store, and leaves nothing.
    void probeProvesTheStoreWithoutTouchingIt_data()
    {
        QTest::addColumn<int>("failure"); // 0 none, 1 sealing fails, 2 opening fails, 3 no directory
        QTest::addColumn<QString>("error");
        QTest::newRow("works") << 0 << "";
        QTest::newRow("sealing fails") << 1 << "DPAPI protect failed";
        QTest::newRow("opening fails") << 2 << "DPAPI unprotect failed";
        QTest::newRow("directory cannot be written") << 3 << "";
    }
    void probeProvesTheStoreWithoutTouchingIt()
    {
        QFETCH(int, failure);
        QFETCH(QString, error);
        FakeDpapi dpapi;
        const QString dir = failure == 3 ? m_dir->filePath(QStringLiteral("missing/deeper")) : m_dir->path();
        ProtectedFileStore store(dir, QStringLiteral("device"), &dpapi);
        // With the directory missing this write would itself throw, so that row has no secret to
        // keep.
        if (failure != 3)
            runTask(store.write(QStringLiteral("kept")));
        // The failures are switched on only after the secret is stored, otherwise the write above
        // would hit them instead of the probe.
        dpapi.failProtect = failure == 1;
        dpapi.failUnprotect = failure == 2;

        const QString failed = failureOf(store.probe());
        // For the missing directory only the presence of an error is required, not its wording.
        if (failure == 3)
            QVERIFY(!failed.isEmpty());
        else
            QCOMPARE(failed, error);
        // Reading the kept secret needs opening to work again. Sealing may stay broken, since a
        // read does not use it.
        dpapi.failUnprotect = false;
        if (failure != 3) {
            QCOMPARE(runTask(store.read()), std::optional<QString>(QStringLiteral("kept")));
            // The secret's own file is the only one left, so the probe has cleaned up after itself
            // even when it failed halfway.
            QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("device.bin")});
        }
    }

private:
    // Optional, so that init() can destroy the old directory and build a new one in place.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestProtectedFileStore)
#include "TestProtectedFileStore.moc"
