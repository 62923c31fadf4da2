#include "PrivateSessionBus.h"
#include "RunTask.h"
#include "SessionRig.h"

#include "crypto/DeviceIdentity.h"
#include "crypto/ProtectedFileStore.h"
#include "protect/linux/KeychainSecretService.h"
#include "protect/linux/MasterKeyLocator.h"
#include "protect/linux/SodiumDpapi.h"
#include "time/ManualClock.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

const QString ServiceName = QStringLiteral("NorviID-outage");

// Takes the Secret Service's name and never answers, like a keyring stuck on an unlock prompt.
class SilentService final : public QDBusVirtualObject
{
public:
    int received = 0;
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++received;
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

// One user's files: the key directory and the data directory, in a temporary home.
struct Home
{
    QTemporaryDir dir;
    QString keyDir() const { return dir.filePath(QStringLiteral("config/NorviID")); }
    QString dataDir() const { return dir.filePath(QStringLiteral("data")); }
    QString keyFile() const { return QDir(keyDir()).filePath(QStringLiteral("master.key")); }
    QString marker() const { return QDir(keyDir()).filePath(QStringLiteral("master.key.keyring")); }
};

std::unique_ptr<SodiumDpapi> backendFor(const Home &home, Clock &clock = Clock::system(),
                                        const QString &service = ServiceName)
{
    return std::make_unique<SodiumDpapi>(home.keyDir(),
                                         std::make_unique<KeychainSecretService>(service, clock));
}

// A run of the program: the session over the real protected files, sealed by a backend of its own
// that asks the keyring on the private bus, and told when the keyring may have come back.
struct Run
{
    explicit Run(const Home &home)
        : dpapi(backendFor(home, rig.clock))
    {
        rig.session.reset();
        IdSession::Services services;
        services.api = &rig.api;
        services.deviceBox =
            std::make_unique<ProtectedFileStore>(home.dataDir(), QStringLiteral("device"), dpapi.get());
        services.recoveryBox =
            std::make_unique<ProtectedFileStore>(home.dataDir(), QStringLiteral("recovery"), dpapi.get());
        services.clock = &rig.clock;
        services.random = &rig.random;
        services.verifier = &rig.verifier;
        services.computerInfo = &rig.computerInfo;
        services.settings = &rig.settings;
        rig.session = std::make_unique<IdSession>(std::move(services));
        IdSession *session = rig.session.get();
        dpapi->watchAvailability(session, [session] { session->retryKey(); });
    }
    ~Run()
    {
        endCallsInFlight(rig.network);
        rig.session.reset();
    }

    SessionStatus init()
    {
        auto done = start(rig.session->init());
        if (!done->settle(20000) || done->summary() != QLatin1String("ok"))
            qWarning() << "init ended with" << done->summary();
        return rig.session->status();
    }

    SessionRig rig;
    std::unique_ptr<SodiumDpapi> dpapi;
};

// What an enrolled computer leaves behind: the master key in the keyring and device.bin.
void enroll(const Home &home)
{
    const auto dpapi = backendFor(home);
    QVERIFY(runTask(dpapi->prepare(), 20s));
    ProtectedFileStore store(home.dataDir(), QStringLiteral("device"), dpapi.get());
    QVERIFY(QDir().mkpath(home.dataDir()));
    // No service kept with it: the session takes the one the rig's client talks to.
    runTask(DeviceIdentity{SessionRig::keyOf(3), QStringLiteral("d1"), QString()}.save(store));
    QVERIFY(QFile::exists(home.marker()));
}

} // namespace

// The master key and a real gnome-keyring-daemon that goes away, is locked, or never answers.
// The tests share one bus and run in order.
class TestKeyringOutage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString error = m_bus.start();
        if (error.isEmpty())
            error = m_bus.startKeyring();
        if (!error.isEmpty())
            QSKIP(qPrintable(error));
    }

    void presenceFollowsTheBus()
    {
        KeychainSecretService service(ServiceName, Clock::system());
        QCOMPARE(runTask(service.presence()), SecretService::Presence::Present);
        m_bus.stopKeyring();
        QCOMPARE(runTask(service.presence()), SecretService::Presence::Absent);
        QCOMPARE(m_bus.startKeyring(), QString());
        QCOMPARE(runTask(service.presence()), SecretService::Presence::Present);
    }

    // A locked keyring hides the entry; the run shows the key as unavailable, makes no new key,
    // and loads the identity once the keyring is unlocked, without a restart.
    void lockedKeyringThenUnlocked()
    {
        Home home;
        enroll(home);
        const QByteArray stored = fileBytes(QDir(home.dataDir()).filePath(QStringLiteral("device.bin")));
        QCOMPARE(m_bus.lockKeyring(), QString());

        Run run(home);
        QCOMPARE(run.init(), SessionStatus::keyUnavailable);
        QVERIFY(!QFile::exists(home.keyFile()));
        QCOMPARE(fileBytes(QDir(home.dataDir()).filePath(QStringLiteral("device.bin"))), stored);

        QCOMPARE(m_bus.unlockKeyring(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(run.rig.session->status(), SessionStatus::signedIn, 20000);
        QCOMPARE(run.rig.session->identity()->deviceId, QStringLiteral("d1"));
        QVERIFY(!QFile::exists(home.keyFile()));
    }

    // At a login the program may start before the keyring does.
    void keyringMissingAtStartThenAppears()
    {
        Home home;
        enroll(home);
        m_bus.stopKeyring();

        Run run(home);
        QCOMPARE(run.init(), SessionStatus::keyUnavailable);
        QVERIFY(!QFile::exists(home.keyFile()));

        QCOMPARE(m_bus.startKeyring(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(run.rig.session->status(), SessionStatus::signedIn, 20000);
        QCOMPARE(run.rig.session->identity()->deviceId, QStringLiteral("d1"));
    }

    // A key file from a run without a keyring moves into the keyring once there is one, and what
    // it sealed still opens.
    void keyFileMovesIntoTheKeyring()
    {
        Home home;
        QByteArray sealed;
        {
            SodiumDpapi fileOnly(home.keyDir(), nullptr);
            QVERIFY(runTask(fileOnly.prepare()));
            sealed = fileOnly.protect("device seed");
        }
        QVERIFY(QFile::exists(home.keyFile()));

        const auto moved = backendFor(home, Clock::system(), QStringLiteral("NorviID-move"));
        QVERIFY(runTask(moved->prepare(), 20s));
        QCOMPARE(moved->unprotect(sealed), QByteArray("device seed"));
        QVERIFY(!QFile::exists(home.keyFile()));
        QVERIFY(QFile::exists(home.marker()));

        const auto later = backendFor(home, Clock::system(), QStringLiteral("NorviID-move"));
        QVERIFY(runTask(later->prepare(), 20s));
        QCOMPARE(later->unprotect(sealed), QByteArray("device seed"));
    }

    // Last: the job that never ends holds up the keychain library's queue for the rest of the
    // process. A keyring that does not answer on a first run is not a missing keyring.
    void silentKeyringOnFirstRunMakesNoKeyFile()
    {
        m_bus.stopKeyring();
        QDBusConnection connection = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("silent"));
        QVERIFY(connection.isConnected());
        SilentService silent;
        QVERIFY(connection.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.secrets")));

        Home home;
        ManualClock clock;
        const auto dpapi = backendFor(home, clock);
        QCoro::Task<bool> prepared = dpapi->prepare();
        QTRY_VERIFY_WITH_TIMEOUT(silent.received > 0, 10000);
        clock.advance(KeychainSecretService::DefaultTimeLimit);
        QVERIFY(!runTask(std::move(prepared), 10s));
        QVERIFY(!QFile::exists(home.keyFile()));
        QVERIFY(!QFile::exists(home.marker()));

        connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        connection.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent"));
    }

private:
    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    PrivateSessionBus m_bus;
};

QTEST_GUILESS_MAIN(TestKeyringOutage)
#include "TestKeyringOutage.moc"
