#include "PrivateSessionBus.h"
#include "RunTask.h"

#include "protect/linux/KeychainSecretService.h"
#include "time/ManualClock.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QtTest>

using namespace norvi;
using namespace std::chrono_literals;
using norvi::test::runTask;
using Outcome = SecretService::Outcome;

namespace {

// Takes the Secret Service's name and never answers, like a keyring stuck on an unlock prompt.
class SilentService final : public QDBusVirtualObject
{
public:
    int received = 0;
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++received;
        return true; // handled, and no reply will ever come
    }
    QString introspect(const QString &) const override { return {}; }
};

const QByteArray Entry = QByteArray::fromHex("00ff10e2") + QByteArray(28, '\0');

} // namespace

// The Secret Service through QtKeychain, against a real gnome-keyring-daemon on a bus of the
// test's own. The tests build on each other's state of the bus and run in order.
class TestKeychainSecretService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString error = m_bus.start();
        if (!error.isEmpty())
            QSKIP(qPrintable(error));
    }

    void noServiceOnTheBus()
    {
        KeychainSecretService service(QStringLiteral("NorviID-test"), Clock::system());
        QCOMPARE(runTask(service.read(QStringLiteral("master-key"))).outcome, Outcome::Unavailable);
        QCOMPARE(runTask(service.write(QStringLiteral("master-key"), Entry)).outcome, Outcome::Unavailable);
    }

    void keyringStoresBinaryEntries()
    {
        const QString error = m_bus.startKeyring();
        if (!error.isEmpty())
            QSKIP(qPrintable(error));
        KeychainSecretService service(QStringLiteral("NorviID-test"), Clock::system());
        QCOMPARE(runTask(service.read(QStringLiteral("master-key"))).outcome, Outcome::NotFound);
        QCOMPARE(runTask(service.write(QStringLiteral("master-key"), Entry)).outcome, Outcome::Done);

        const SecretService::Reply reply = runTask(service.read(QStringLiteral("master-key")));
        QCOMPARE(reply.outcome, Outcome::Done);
        QCOMPARE(reply.data, Entry);

        KeychainSecretService otherProgram(QStringLiteral("NorviID-other"), Clock::system());
        QCOMPARE(runTask(otherProgram.read(QStringLiteral("master-key"))).outcome, Outcome::NotFound);
    }

    // A keyring that went away must not look like an empty one: that would make a new key.
    void keyringGoneIsNotAnEmptyKeyring()
    {
        m_bus.stopKeyring();
        KeychainSecretService service(QStringLiteral("NorviID-test"), Clock::system());
        QCOMPARE(runTask(service.read(QStringLiteral("master-key"))).outcome, Outcome::Unavailable);
    }

    // Last: the job that never ends holds up QtKeychain's queue for the rest of the process.
    void silentServiceRunsIntoTheTimeLimit()
    {
        QDBusConnection connection = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("silent"));
        QVERIFY(connection.isConnected());
        SilentService silent;
        QVERIFY(connection.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.secrets")));

        ManualClock clock;
        KeychainSecretService service(QStringLiteral("NorviID-test"), clock, 10s);
        QCoro::Task<SecretService::Reply> read = service.read(QStringLiteral("master-key"));
        QTRY_VERIFY_WITH_TIMEOUT(silent.received > 0, 10000);
        clock.advance(9999ms);
        QCoreApplication::processEvents();
        QVERIFY(!read.isReady());
        clock.advance(1ms);
        QCOMPARE(runTask(std::move(read), 5s).outcome, Outcome::TimedOut);

        connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        connection.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent"));
    }

private:
    test::PrivateSessionBus m_bus;
};

QTEST_GUILESS_MAIN(TestKeychainSecretService)
#include "TestKeychainSecretService.moc"
