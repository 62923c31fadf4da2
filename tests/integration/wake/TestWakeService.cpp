// The realtime channel of a signed-in session against the reference service when the computer
// sleeps and wakes (logind's PrepareForSleep from python-dbusmock on a bus of the test's own)
// and when the network changes, while the service holds the old connection open but silent.

#include "PrivateBus.h"
#include "ServiceRig.h"

#include "linux/LogindPowerEvents.h"
#include "platform/NetworkReach.h"
#include "push/ConnectionWatch.h"
#include "push/Realtime.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

class FakeReach final : public NetworkReach
{
public:
    Reach reach() const override { return m_reach; }
    void set(Reach reach)
    {
        m_reach = reach;
        Q_EMIT reachChanged(reach);
    }
    void changeRoute() { Q_EMIT routeChanged(); }

private:
    Reach m_reach = Reach::unknown;
};

// A session signed in to a new account, online, with the watch over its channel.
struct Stage
{
    ServiceRig rig;
    FakeReach reach;
    std::unique_ptr<ConnectionWatch> watch;
    QString why;

    Realtime &realtime() { return *rig.session->realtime(); }

    bool prepare()
    {
        if (!rig.signUp(QStringLiteral("Vera"), QStringLiteral("vera")))
            return failed(rig.why);
        watch = std::make_unique<ConnectionWatch>(realtime(), rig.clock);
        watch->setReach(&reach);
        return true;
    }

    bool failed(const QString &reason)
    {
        why = reason;
        return false;
    }

    // The service's connection goes quiet as if this computer had vanished from the network.
    bool silence()
    {
        return rig.server.control("POST", QStringLiteral("/websockets/silence")).value("silenced", 0) == 1;
    }

    // A browser asks to sign in; its request id, empty when refused.
    QString browserSignsIn()
    {
        const Json web = rig.server.control("POST", QStringLiteral("/accounts/vera/signin"),
                                            Json{{"clientName", "Firefox"}, {"product", "mail"}});
        return QString::fromStdString(web.value("requestId", std::string()));
    }

    bool inInbox(const QString &id) const
    {
        for (const Approval &approval : rig.session->approvals()) {
            if (approval.id == id)
                return true;
        }
        return false;
    }
};

} // namespace

class TestWakeService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void silentConnectionIsDroppedTenSecondsAfterAPing();
    void requestMadeAsleepIsShownAfterTheWake();
    void networkChangeReconnectsAtOnce();
    void noNetworkMeansNoAttempts();
};

void TestWakeService::silentConnectionIsDroppedTenSecondsAfterAPing()
{
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    QVERIFY(stage.silence());
    const QString id = stage.browserSignsIn();
    QVERIFY(!id.isEmpty());

    // The ping goes out 25 seconds after the connection opened; ten seconds without its answer
    // and the connection is given up.
    stage.rig.advanceClient(25s);
    QCOMPARE(stage.realtime().state(), Realtime::State::online);
    stage.rig.advanceClient(9s);
    QCOMPARE(stage.realtime().state(), Realtime::State::online);
    stage.rig.advanceClient(1s);
    QCOMPARE(stage.realtime().state(), Realtime::State::waiting);
    stage.rig.advanceClient(1s);
    QTRY_VERIFY(stage.realtime().isOnline());
    QTRY_VERIFY(stage.inInbox(id));
    QCOMPARE(stage.realtime().connectionCount(), 2);
}

void TestWakeService::requestMadeAsleepIsShownAfterTheWake()
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    PrivateBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.failure()));
    QVERIFY(bus.startMock(QStringLiteral("logind"), logind));
    LogindPowerEvents power(bus.connect(), stage.rig.clock);
    stage.watch->addPower(&power);
    QTRY_VERIFY(power.holdsLock());
    QSignalSpy woke(stage.watch.get(), &ConnectionWatch::woke);
    QSignalSpy events(&stage.realtime(), &Realtime::eventReceived);

    // The lid closes: the network goes with it, and the service hears nothing more.
    QVERIFY(stage.silence());
    QVERIFY(bus.emitSignal(logind, logindPath, logindManager, QStringLiteral("PrepareForSleep"),
                           QStringLiteral("b"), {true}));
    QTRY_COMPARE(stage.realtime().state(), Realtime::State::held);
    // The closing frame is written and the sleep let go at once, without waiting for an answer
    // the silent service will never give.
    QTRY_VERIFY(!power.holdsLock());

    // A browser signs in while the computer sleeps: the event goes nowhere.
    const QString id = stage.browserSignsIn();
    QVERIFY(!id.isEmpty());
    stage.rig.advanceClient(2min, 10s);
    QCOMPARE(stage.realtime().state(), Realtime::State::held);
    QVERIFY(!stage.inInbox(id));

    QVERIFY(bus.emitSignal(logind, logindPath, logindManager, QStringLiteral("PrepareForSleep"),
                           QStringLiteral("b"), {false}));
    QTRY_VERIFY(stage.realtime().isOnline());
    QTRY_VERIFY(stage.inInbox(id));
    QCOMPARE(woke.size(), 1);
    QCOMPARE(stage.realtime().connectionCount(), 2);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("resync"));
    // The lock is taken again for the next sleep, and the new connection stays.
    QTRY_VERIFY(power.holdsLock());
    stage.rig.advanceClient(1min);
    QCOMPARE(stage.realtime().connectionCount(), 2);
    QVERIFY(stage.realtime().isOnline());
}

void TestWakeService::networkChangeReconnectsAtOnce()
{
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    stage.reach.set(NetworkReach::Reach::online);
    stage.rig.advanceClient(5s);
    // Wi-Fi to cable: the old connection went out through the old way and is silent now.
    QVERIFY(stage.silence());
    const QString id = stage.browserSignsIn();
    QVERIFY(!id.isEmpty());
    stage.reach.changeRoute();
    QTRY_VERIFY(stage.realtime().isOnline());
    QTRY_VERIFY(stage.inInbox(id));
    QCOMPARE(stage.realtime().connectionCount(), 2);
}

void TestWakeService::noNetworkMeansNoAttempts()
{
    Stage stage;
    QVERIFY2(stage.prepare(), qPrintable(stage.why));
    QVERIFY(stage.silence());
    stage.reach.set(NetworkReach::Reach::offline);
    QCOMPARE(stage.realtime().offline(), Realtime::Offline::noNetwork);
    const QString id = stage.browserSignsIn();
    QVERIFY(!id.isEmpty());
    stage.rig.advanceClient(3min, 10s);
    QCOMPARE(stage.realtime().state(), Realtime::State::held);
    QCOMPARE(stage.realtime().connectionCount(), 1);

    stage.reach.set(NetworkReach::Reach::online);
    QTRY_VERIFY(stage.realtime().isOnline());
    QTRY_VERIFY(stage.inInbox(id));
    QCOMPARE(stage.realtime().connectionCount(), 2);
}

QTEST_GUILESS_MAIN(TestWakeService)
#include "TestWakeService.moc"
