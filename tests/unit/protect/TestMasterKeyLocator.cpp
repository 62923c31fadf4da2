#include "FakeSecretService.h"
#include "RunTask.h"

#include "protect/linux/MasterKeyLocator.h"
#include "protect/linux/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace norvi;
using norvi::test::FakeSecretService;
using norvi::test::runTask;
using Mode = FakeSecretService::Mode;

namespace {

const QByteArray FileKey(32, '\x11');
const QByteArray ServiceKey(32, '\x22');
const QByteArray DamagedKey(31, '\x33');

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytesOf(const std::optional<MasterKey> &key)
{
    return key ? key->view().toByteArray() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class TestMasterKeyLocator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_keyDir = m_dir->filePath(QStringLiteral("config/NorviID"));
    }

    void whereTheKeyIs_data()
    {
        QTest::addColumn<QByteArray>("keyFile"); // empty: none
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QByteArray>("inService"); // empty: no entry
        QTest::addColumn<int>("mode");             // -1: no Secret Service library on this system
        QTest::addColumn<bool>("onBus");           // the bus has a Secret Service, running or startable
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("markerAfter");

        const QByteArray none;
        // First runs: the key is made where it can live for good.
        QTest::newRow("first run, service answers")
            << none << false << none << int(Mode::Answers) << true << "new in service" << true;
        QTest::newRow("first run, no service on the bus")
            << none << false << none << int(Mode::Unavailable) << false << "new in file" << false;
        QTest::newRow("first run, no service library")
            << none << false << none << -1 << false << "new in file" << false;
        // A keyring that is slow or refuses is still the keyring: no plain key file next to it.
        QTest::newRow("first run, service silent")
            << none << false << none << int(Mode::Silent) << true << "none" << false;
        QTest::newRow("first run, service errs")
            << none << false << none << int(Mode::Unavailable) << true << "none" << false;
        QTest::newRow("first run, service refuses the entry")
            << none << false << none << int(Mode::RefusesWrites) << true << "none" << false;
        QTest::newRow("first run, service refuses the entry and leaves")
            << none << false << none << int(Mode::RefusesWrites) << false << "new in file" << false;
        // The entry may still land: making a file key as well would split the key in two.
        QTest::newRow("first run, service confirms too late")
            << none << false << none << int(Mode::WritesThenTimesOut) << true << "none" << true;

        // Later runs find the key where it was made.
        QTest::newRow("key in service")
            << none << true << ServiceKey << int(Mode::Answers) << true << "service" << true;
        QTest::newRow("key in service, marker lost")
            << none << false << ServiceKey << int(Mode::Answers) << true << "service" << true;
        QTest::newRow("key in service, service down")
            << none << true << ServiceKey << int(Mode::Unavailable) << false << "none" << true;
        QTest::newRow("key in service, service silent")
            << none << true << ServiceKey << int(Mode::Silent) << true << "none" << true;
        QTest::newRow("key in service, no service library")
            << none << true << ServiceKey << -1 << false << "none" << true;
        // "No such entry" is also what a locked keyring or a dismissed unlock prompt answers.
        QTest::newRow("marker, service shows no entry")
            << none << true << none << int(Mode::Answers) << true << "none" << true;

        // A key file moves into a keyring that is there; until it has, the file stays the key.
        QTest::newRow("key in file, service answers")
            << FileKey << false << none << int(Mode::Answers) << true << "moved" << true;
        QTest::newRow("key in file, already copied to the service")
            << FileKey << false << FileKey << int(Mode::Answers) << true << "moved" << true;
        QTest::newRow("key in file, no service on the bus")
            << FileKey << false << none << int(Mode::Unavailable) << false << "file" << false;
        QTest::newRow("key in file, service silent")
            << FileKey << false << none << int(Mode::Silent) << true << "file" << false;
        QTest::newRow("key in file, service refuses the entry")
            << FileKey << false << none << int(Mode::RefusesWrites) << true << "file" << false;
        QTest::newRow("key in file, another key in the service")
            << FileKey << false << ServiceKey << int(Mode::Answers) << true << "file" << false;

        // A damaged key is never replaced: the user may still repair it.
        QTest::newRow("damaged key file")
            << DamagedKey << false << none << int(Mode::Answers) << true << "none" << false;
        QTest::newRow("key file too long")
            << QByteArray(33, 'k') << false << none << int(Mode::Answers) << true << "none" << false;
        QTest::newRow("damaged key in service")
            << none << true << DamagedKey << int(Mode::Answers) << true << "none" << true;
    }

    void whereTheKeyIs()
    {
        QFETCH(QByteArray, keyFile);
        QFETCH(bool, marker);
        QFETCH(QByteArray, inService);
        QFETCH(int, mode);
        QFETCH(bool, onBus);
        QFETCH(QString, found);
        QFETCH(bool, markerAfter);

        FakeSecretService service;
        service.mode = Mode(std::max(mode, 0));
        service.onBus = onBus ? SecretService::Presence::Present : SecretService::Presence::Absent;
        if (!inService.isEmpty())
            service.entries.insert(MasterKeyLocator::entryName(), inService);
        MasterKeyLocator locator(m_keyDir, mode < 0 ? nullptr : &service);
        if (!keyFile.isEmpty())
            QCOMPARE(PrivateFile::create(locator.keyFilePath(), keyFile), PrivateFile::Created::Created);
        if (marker)
            QCOMPARE(PrivateFile::create(locator.markerPath(), "x"), PrivateFile::Created::Created);

        const QByteArray key = bytesOf(runTask(locator.obtain()));
        const QByteArray fileAfter = fileBytes(locator.keyFilePath());
        const QByteArray serviceAfter = service.entries.value(MasterKeyLocator::entryName());

        if (found == QLatin1String("file")) {
            QCOMPARE(key, FileKey);
            QCOMPARE(fileAfter, FileKey);
            if (service.mode != Mode::WritesThenTimesOut)
                QCOMPARE(serviceAfter, inService);
        } else if (found == QLatin1String("moved")) {
            QCOMPARE(key, FileKey);
            QCOMPARE(serviceAfter, FileKey);
            QVERIFY(!QFile::exists(locator.keyFilePath()));
        } else if (found == QLatin1String("service")) {
            QCOMPARE(key, ServiceKey);
        } else if (found == QLatin1String("new in service")) {
            QCOMPARE(key.size(), 32);
            QCOMPARE(serviceAfter, key);
            QVERIFY(!QFile::exists(locator.keyFilePath()));
        } else if (found == QLatin1String("new in file")) {
            QCOMPARE(key.size(), 32);
            QCOMPARE(fileAfter, key);
            QCOMPARE(serviceAfter, inService);
        } else {
            QCOMPARE(key, QByteArray());
            QCOMPARE(fileAfter, keyFile); // nothing made, nothing replaced
            if (service.mode != Mode::WritesThenTimesOut)
                QCOMPARE(serviceAfter, inService);
        }
        QCOMPARE(QFile::exists(locator.markerPath()), markerAfter);

        // What the Protection tab then says about the key.
        using Place = MasterKeyLocator::Place;
        const Place place = found == QLatin1String("file") || found == QLatin1String("new in file")
                                ? Place::KeyFile
                            : found == QLatin1String("none") ? Place::None
                                                             : Place::SecretService;
        QCOMPARE(locator.place(), place);
    }

    // However often the service is away, the key it holds is the key once it is back, and the
    // late answer of a write that timed out finds the key that landed.
    void outagesNeverReplaceTheKey()
    {
        FakeSecretService service;
        MasterKeyLocator locator(m_keyDir, &service);
        const QByteArray key = bytesOf(runTask(locator.obtain()));
        QCOMPARE(key.size(), 32);

        for (Mode outage : {Mode::Unavailable, Mode::Silent, Mode::Unavailable}) {
            service.mode = outage;
            QCOMPARE(bytesOf(runTask(MasterKeyLocator(m_keyDir, &service).obtain())), QByteArray());
        }
        // A locked keyring hides its entries until it is unlocked.
        service.mode = Mode::Answers;
        const QMap<QString, QByteArray> stored = std::exchange(service.entries, {});
        QCOMPARE(bytesOf(runTask(MasterKeyLocator(m_keyDir, &service).obtain())), QByteArray());
        service.entries = stored;
        QCOMPARE(bytesOf(runTask(MasterKeyLocator(m_keyDir, &service).obtain())), key);
        QCOMPARE(service.writes, 1);
        QVERIFY(!QFile::exists(locator.keyFilePath()));

        QTemporaryDir otherUser;
        FakeSecretService lateService;
        lateService.mode = Mode::WritesThenTimesOut;
        const QString otherDir = otherUser.filePath(QStringLiteral("NorviID"));
        QCOMPARE(bytesOf(runTask(MasterKeyLocator(otherDir, &lateService).obtain())), QByteArray());
        lateService.mode = Mode::Answers;
        const QByteArray landed = bytesOf(runTask(MasterKeyLocator(otherDir, &lateService).obtain()));
        QCOMPARE(landed, lateService.entries.value(MasterKeyLocator::entryName()));
        QCOMPARE(lateService.writes, 1);
    }

    void keyFileIsPrivateFromTheStart()
    {
        MasterKeyLocator locator(m_keyDir, nullptr);
        const QByteArray key = bytesOf(runTask(locator.obtain()));
        QCOMPARE(fileBytes(locator.keyFilePath()), key);
        QCOMPARE(modeOf(locator.keyFilePath()), mode_t(0600));
        QCOMPARE(modeOf(m_keyDir), mode_t(0700));
        // Nothing but the key is left behind in the directory.
        QCOMPARE(QDir(m_keyDir).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("master.key")});
        // A second run reads it back.
        QCOMPARE(bytesOf(runTask(MasterKeyLocator(m_keyDir, nullptr).obtain())), key);
    }

    // Of two creators, the first wins and the second learns of it; nothing planted at the path is
    // written through.
    void privateFileIsCreatedOnce()
    {
        const QString path = QDir(m_keyDir).filePath(QStringLiteral("once"));
        QCOMPARE(PrivateFile::create(path, "first"), PrivateFile::Created::Created);
        QCOMPARE(PrivateFile::create(path, "second"), PrivateFile::Created::AlreadyExists);
        QCOMPARE(fileBytes(path), QByteArray("first"));

        const QString victim = m_dir->filePath(QStringLiteral("victim"));
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::WriteOnly));
        victimFile.write("keep me");
        victimFile.close();
        const QString planted = QDir(m_keyDir).filePath(QStringLiteral("planted"));
        QVERIFY(QFile::link(victim, planted));
        QCOMPARE(PrivateFile::create(planted, "secret"), PrivateFile::Created::AlreadyExists);
        QCOMPARE(fileBytes(victim), QByteArray("keep me"));

        QCOMPARE(PrivateFile::read(QDir(m_keyDir).filePath(QStringLiteral("missing")), 32).status,
                 PrivateFile::Status::Missing);
        QCOMPARE(PrivateFile::read(m_keyDir, 32).status, PrivateFile::Status::Unreadable);
        const PrivateFile::Content longer = PrivateFile::read(victim, 4);
        QCOMPARE(longer.bytes, QByteArray("keep ")); // the limit plus one: enough to see it is too long
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_keyDir;
};

QTEST_GUILESS_MAIN(TestMasterKeyLocator)
#include "TestMasterKeyLocator.moc"
