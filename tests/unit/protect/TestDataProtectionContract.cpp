/*
 * Puts SodiumDpapi through the same tests with three places for its master key: a file, a fake
 * Secret Service and a real gnome-keyring. The global table in initTestCase_data() repeats every
 * test per backend, and create() reads the current backend's name to build the matching object.
 * newPlace() stands for a user, create() for a program that has just started and open() for one
 * that has also fetched its key. Two calls of open() on one Place are thus two runs of one user,
 * and two Places are two users. The bus and keyring are started once for all tests.
 */
#include "FakeSecretService.h"
#include "PrivateSessionBus.h"
#include "RunTask.h"

#include "crypto/ProtectedFileStore.h"
#include "crypto/ProtectionError.h"
#include "protect/linux/KeychainSecretService.h"
#include "protect/linux/SodiumDpapi.h"
#include "time/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvi;
using norvi::test::FakeSecretService;
using norvi::test::runTask;

namespace {

// Hands calls on to a fake that outlives each "run" of the program.
class ForwardingService final : public SecretService
{
public:
    // Keeps a plain pointer and does not own the fake; ownership stays with the Place that holds
    // it.
    explicit ForwardingService(FakeSecretService *target)
        : m_target(target)
    {}
    QCoro::Task<Presence> presence() override { return m_target->presence(); }
    QCoro::Task<Reply> read(QString key) override { return m_target->read(std::move(key)); }
    QCoro::Task<Reply> write(QString key, QByteArray data) override
    {
        return m_target->write(std::move(key), std::move(data));
    }

private:
    FakeSecretService *m_target;
};

// Where one user's master key lives: a key directory and a Secret Service entry of its own.
struct Place
{
    QString keyDirectory;
    QString serviceName;
    // Shared, so a copied Place still leads to the same entries and counters.
    std::shared_ptr<FakeSecretService> fake = std::make_shared<FakeSecretService>();
};

// Gives the message of the exception, or an empty string if nothing was thrown. Comparing with an
// expected message therefore also fails when the call succeeds.
template <typename Call> QString failureOf(Call call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// A readable text that is easy to search for in sealed output, in pieces of 8 or 16 bytes.
const QByteArray Recognisable = "identity seed nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A of device d1";

} // namespace

// What every data-protection backend that runs here must do, run against each of them.
class TestDataProtectionContract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global rows multiply with a test's own rows: roundTrip has four, so it runs twelve times.
    void initTestCase_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("key file") << QStringLiteral("key file");
        QTest::newRow("Secret Service in memory") << QStringLiteral("memory");
        QTest::newRow("gnome-keyring") << QStringLiteral("gnome-keyring");
    }

    void initTestCase()
    {
        // A failure is remembered, not reported here, because the other two backends need no bus
        // and should still run.
        m_busError = m_bus.start();
        if (m_busError.isEmpty())
            m_busError = m_bus.startKeyring();
    }

    // Runs before every row. The skip applies to gnome-keyring alone and gives the reason that was
    // kept from the start.
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend == QLatin1String("gnome-keyring") && !m_busError.isEmpty())
            QSKIP(qPrintable(m_busError));
        // Replaces the directory of the previous row and removes it, so each row begins without
        // key files.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("x") << QByteArray("x");
        // Zero bytes must count as data: code that treated the array as a C string would bring
        // back nothing.
        QTest::newRow("zero bytes") << QByteArray(40, '\0');
        QTest::newRow("64 KiB") << QByteArray(64 * 1024, '\xa5');
    }

    // The output is the nonce and the ciphertext with its tag, nothing else.
    void roundTrip()
    {
        QFETCH(QByteArray, plain);
        const auto dpapi = open(newPlace());
        QVERIFY(dpapi);
        const QByteArray sealed = dpapi->protect(plain);
        // The nonce and tag add 40 bytes whatever the length: empty input gives 40, "x" gives 41
        // and 64 KiB gives 65576.
        QCOMPARE(sealed.size(), plain.size() + 40);
        QCOMPARE(dpapi->unprotect(sealed), plain);
    }

    // The Protection tab's row: a key file is the weaker place, a keyring the one to have.
    void describesWhereTheKeyIs()
    {
        QFETCH_GLOBAL(QString, backend);
        const Place place = newPlace();
        const auto unprepared = create(place);
        // Until prepare() has run, the backend cannot tell where its key is.
        QCOMPARE(unprepared->describeProtection(), Dpapi::KeyPlace::Unknown);
        const auto dpapi = open(place);
        QVERIFY(dpapi);
        QCOMPARE(dpapi->describeProtection(),
                 backend == QLatin1String("key file") ? Dpapi::KeyPlace::UserFile : Dpapi::KeyPlace::Keyring);
    }

    void sealingHidesTheData()
    {
        const auto dpapi = open(newPlace());
        QVERIFY(dpapi);
        const QByteArray first = dpapi->protect(Recognisable);
        const QByteArray second = dpapi->protect(Recognisable);
        QVERIFY(first != second); // a fresh nonce each time
        for (const QByteArray &sealed : {first, second}) {
            // Steps through the text in pieces of 8 bytes that do not overlap, so a part left
            // readable shows up even when the rest is hidden. A shorter piece at the end is not
            // looked for.
            for (qsizetype at = 0; at + 8 <= Recognisable.size(); at += 8)
                QVERIFY(!sealed.contains(Recognisable.mid(at, 8)));
        }
    }

    // The key is found again by the next run, in the place where this backend keeps it.
    void laterRunOpensEarlierOutput()
    {
        QFETCH_GLOBAL(QString, backend);
        const Place place = newPlace();
        QByteArray sealed;
        {
            // The block destroys the first object before the second is made, so the key has to
            // come from where it was stored and not from memory.
            const auto firstRun = open(place);
            QVERIFY(firstRun);
            sealed = firstRun->protect(Recognisable);
        }
        const auto secondRun = open(place);
        QVERIFY(secondRun);
        QCOMPARE(secondRun->unprotect(sealed), Recognisable);

        // Works in both directions: the file backend must have written master.key, and the keyring
        // backends must not leave a copy of the key on disk.
        const bool keyInFile = QFile::exists(QDir(place.keyDirectory).filePath(QStringLiteral("master.key")));
        QCOMPARE(keyInFile, backend == QLatin1String("key file"));
    }

    // Two places mean two keys. The wrong key gives the same message as damaged data, so a caller
    // cannot tell the two apart.
    void anotherKeyCannotOpen()
    {
        const auto mine = open(newPlace());
        const auto theirs = open(newPlace());
        QVERIFY(mine && theirs);
        const QByteArray sealed = mine->protect(Recognisable);
        QCOMPARE(failureOf([&] { theirs->unprotect(sealed); }), QStringLiteral("DPAPI unprotect failed"));
    }

    // Damage 0 empties the output, 1 cuts it, 2 flips a bit and 3 appends a byte. For a cut, "at"
    // is the new length, or counts from the end if negative; for a flip it is the offset.
    void damagedOutputCannotOpen_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("at");
        QTest::newRow("nothing") << 0 << 0;
        // One byte less than the 40 that even empty input produces.
        QTest::newRow("shorter than nonce and tag") << 1 << 39;
        QTest::newRow("last byte cut") << 1 << -1;
        QTest::newRow("nonce altered") << 2 << 3;
        QTest::newRow("ciphertext altered") << 2 << 45;
        // The tag lies between nonce and ciphertext, so offset 30 hits the tag and 45 the
        // ciphertext.
        QTest::newRow("tag altered") << 2 << 30;
        QTest::newRow("byte appended") << 3 << 0;
    }

    void damagedOutputCannotOpen()
    {
        QFETCH(int, damage);
        QFETCH(int, at);
        const auto dpapi = open(newPlace());
        QVERIFY(dpapi);
        QByteArray sealed = dpapi->protect(Recognisable);
        switch (damage) {
        case 0:
            sealed.clear();
            break;
        case 1:
            // With -1 the new length is size - 1, which drops the last byte.
            sealed.truncate(at < 0 ? sealed.size() + at : at);
            break;
        case 2:
            // XOR with 1 changes the byte whatever its value was; writing a fixed value could
            // leave it the same.
            sealed[at] = char(sealed[at] ^ 0x01);
            break;
        default:
            sealed.append('\0');
            break;
        }
        QCOMPARE(failureOf([&] { dpapi->unprotect(sealed); }), QStringLiteral("DPAPI unprotect failed"));
    }

    void unpreparedBackendFails()
    {
        const Place place = newPlace();
        const auto prepared = open(place);
        QVERIFY(prepared);
        const QByteArray sealed = prepared->protect("x");

        // Built on the place where a key is already stored, so the failures below come from the
        // missing prepare() and not from a missing key.
        const auto unprepared = create(place);
        QVERIFY(!unprepared->isReady());
        QCOMPARE(failureOf([&] { unprepared->protect("x"); }), QStringLiteral("DPAPI protect failed"));
        QCOMPARE(failureOf([&] { unprepared->unprotect(sealed); }), QStringLiteral("DPAPI unprotect failed"));
    }

    // Callers that arrive while the key is being looked up share that one lookup.
    void callersShareOnePreparation()
    {
        QFETCH_GLOBAL(QString, backend);
        const Place place = newPlace();
        const auto dpapi = create(place);
        // Both calls are made before the event loop gets to run. The fake answers on a later turn,
        // so with it the second caller arrives while the first is still waiting.
        QCoro::Task<bool> first = dpapi->prepare();
        QCoro::Task<bool> second = dpapi->prepare();
        QVERIFY(runTask(std::move(first)));
        QVERIFY(runTask(std::move(second)));
        // A call after the key is there succeeds as well and must not look it up again.
        QVERIFY(runTask(dpapi->prepare()));
        // Just the fake counts its calls: one read that finds nothing, then one write that stores
        // the new key.
        if (backend == QLatin1String("memory")) {
            QCOMPARE(place.fake->reads, 1);
            QCOMPARE(place.fake->writes, 1);
        }
    }

    // The protected file store on top of the backend: what reaches the disk.
    void protectedFileOnDisk()
    {
        const auto dpapi = open(newPlace());
        const auto stranger = open(newPlace());
        QVERIFY(dpapi && stranger);
        const QString dataDir = m_dir->filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(dataDir));
        ProtectedFileStore store(dataDir, QStringLiteral("device"), dpapi.get());

        runTask(store.write(QStringLiteral("x")));
        QCOMPARE(runTask(store.read()), std::optional<QString>(QStringLiteral("x")));
        QFile file(store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        // One byte of text plus 40: the store writes the sealed bytes as they are, with no header
        // of its own.
        QCOMPARE(onDisk.size(), 41);
        QVERIFY(onDisk != "x");

        runTask(store.write(QString::fromUtf8(Recognisable)));
        QVERIFY(file.seek(0));
        QVERIFY(!file.readAll().contains(Recognisable.left(16)));

        // The same file under another user's key (copied from another account, say).
        ProtectedFileStore strangersView(dataDir, QStringLiteral("device"), stranger.get());
        QCOMPARE(failureOf([&] { runTask(strangersView.read()); }), QStringLiteral("DPAPI unprotect failed"));
        // The stranger's failed read must leave the file as it was, so its owner can still open
        // it.
        QCOMPARE(runTask(store.read()), std::optional<QString>(QString::fromUtf8(Recognisable)));
    }

private:
    Place newPlace()
    {
        // The number goes on across rows although the directory is new each time. Keyring entries
        // stay in the daemon between rows, so a repeated name would find an old key; the process
        // id keeps parallel runs apart.
        const int n = ++m_places;
        return Place{m_dir->filePath(QStringLiteral("user%1/NorviID").arg(n)),
                     QStringLiteral("NorviID-contract-%1-%2").arg(QCoreApplication::applicationPid()).arg(n)};
    }

    // For the key file the service stays null, and SodiumDpapi then keeps its key in the
    // directory. The object returned is not prepared yet.
    std::unique_ptr<SodiumDpapi> create(const Place &place)
    {
        QFETCH_GLOBAL(QString, backend);
        std::unique_ptr<SecretService> service;
        if (backend == QLatin1String("memory"))
            service = std::make_unique<ForwardingService>(place.fake.get());
        else if (backend == QLatin1String("gnome-keyring"))
            service = std::make_unique<KeychainSecretService>(place.serviceName, Clock::system());
        return std::make_unique<SodiumDpapi>(place.keyDirectory, std::move(service));
    }

    // One run of the program: a backend made ready. Null when it could not get its key.
    std::unique_ptr<SodiumDpapi> open(const Place &place)
    {
        auto dpapi = create(place);
        // Tests check for null with QVERIFY, so a key that cannot be had ends the test there and
        // not in a later call.
        if (!runTask(dpapi->prepare()))
            return nullptr;
        return dpapi;
    }

    test::PrivateSessionBus m_bus;
    QString m_busError;
    // Optional so that init() can build a new directory for each row.
    std::optional<QTemporaryDir> m_dir;
    int m_places = 0;
};

QTEST_GUILESS_MAIN(TestDataProtectionContract)
#include "TestDataProtectionContract.moc"
