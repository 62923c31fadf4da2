#include "DataProtectionBlob.h"
#include "RunTask.h"

#include "WindowsDpapi.h"
#include "crypto/ProtectedFileStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvi;
using norvi::test::runTask;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// The protected files under the system's own data protection (CryptProtectData), as the program
// keeps its device identity on Windows.
class TestWindowsProtectedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    // What the Protection tab says: the key is the user account's, kept by Windows.
    void describesWhereTheKeyIs()
    {
        WindowsDpapi dpapi;
        QCOMPARE(dpapi.describeProtection(), Dpapi::KeyPlace::WindowsUser);
        QVERIFY(runTask(dpapi.prepare()));
        QCOMPARE(dpapi.describeProtection(), Dpapi::KeyPlace::WindowsUser);
    }

    void sealedOnDiskAndOpenedByTheNextRun_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("device identity") << QStringLiteral(
            "{\"v\":1,\"seed\":\"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A\",\"deviceId\":\"d1\"}");
        QTest::newRow("empty") << QString();
        QTest::newRow("two languages") << QStringLiteral("Привет, world ✓ 🔑");
        QTest::newRow("large") << QString(20000, QLatin1Char('s'));
    }

    // The file is a data-protection blob that does not hold the text; a store of a later run,
    // with a backend of its own, opens it to the same text.
    void sealedOnDiskAndOpenedByTheNextRun()
    {
        QFETCH(QString, text);
        WindowsDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);
        runTask(store.write(text));

        const QByteArray onDisk = fileBytes(store.filePath());
        QVERIFY2(test::isDataProtectionBlob(onDisk), onDisk.left(24).toHex().constData());
        if (text.size() > 4)
            QVERIFY(!onDisk.contains(text.toUtf8()));
        QVERIFY(!QFile::exists(store.tempPath()));

        WindowsDpapi nextRun;
        ProtectedFileStore again(m_dir->path(), QStringLiteral("device"), &nextRun);
        QCOMPARE(runTask(again.read()), std::optional<QString>(text));
    }

    // A blob changed on disk does not open: the fixed failure text, and the file stays for the
    // user to keep aside, unchanged.
    void changedBlobIsRefused_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("in the provider") << 6;
        QTest::newRow("in the middle") << -2;
        QTest::newRow("last byte") << -1;
    }

    void changedBlobIsRefused()
    {
        QFETCH(int, position);
        WindowsDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);
        runTask(store.write(QStringLiteral("secret seed")));
        QByteArray bytes = fileBytes(store.filePath());
        const qsizetype at = position == -2 ? bytes.size() / 2 : position == -1 ? bytes.size() - 1 : position;
        bytes[at] = char(bytes[at] ^ 0x5a);
        {
            QFile file(store.filePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }

        // Windows checks the blob's HMAC; Wine ignores some of its fields, and may only ever open
        // such a blob to the text that was sealed.
        std::optional<QString> opened;
        const QString failure = failureOf(store.read());
        if (failure.isEmpty() && test::runsUnderWine()) {
            opened = runTask(store.read());
            QCOMPARE(opened, std::optional<QString>(QStringLiteral("secret seed")));
        } else {
            QCOMPARE(failure, QStringLiteral("DPAPI unprotect failed"));
        }
        QCOMPARE(fileBytes(store.filePath()), bytes);
    }

    // The start-up probe seals, opens and removes its own file.
    void probeLeavesNothing()
    {
        WindowsDpapi dpapi;
        ProtectedFileStore store(m_dir->path(), QStringLiteral("device"), &dpapi);
        runTask(store.probe());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

private:
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestWindowsProtectedFiles)
#include "TestWindowsProtectedFiles.moc"
