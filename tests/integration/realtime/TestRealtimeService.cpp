#include "ServerProcess.h"

#include "DeviceKey.h"
#include "RandomSource.h"
#include "RunTask.h"
#include "api/ApiException.h"
#include "api/HttpNorviApi.h"
#include "crypto/DeviceIdentity.h"
#include "push/Realtime.h"
#include "time/ManualClock.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include <memory>

using namespace std::chrono_literals;
using namespace norvi;
using norvi::test::ServerProcess;
using Json = nlohmann::ordered_json;

namespace {

QStringList eventsOf(const QSignalSpy &spy)
{
    QStringList names;
    for (const auto &arguments : spy)
        names << arguments.at(0).toString();
    return names;
}

// This client's device enrolled on the reference service (kept in a database file, so that the
// service can be restarted), with the real HTTP client and the channel over it. The client's
// clock is manual: back-off and time limits move only when a test advances it.
struct Rig
{
    Rig()
        : clock(QDateTime::currentDateTime())
    {
        started = server.start(serverOptions());
    }

    QStringList serverOptions() const
    {
        return {QStringLiteral("--db"), dir.filePath(QStringLiteral("server.sqlite"))};
    }

    // Creates the account with this device and attaches it; false, with the reason in why, when
    // that failed.
    bool enroll(const QString &handle)
    {
        api = std::make_unique<HttpNorviApi>(server.url(), network, clock, HttpNorviApi::Options{});
        NewDevice device{DeviceKey::generate(RandomSource::system()), QStringLiteral("Test PC")};
        auto signup = norvi::test::start(
            api->signupDevice(device, QStringLiteral("Vera"), std::nullopt, handle, QStringLiteral("en")));
        if (!signup->settle(15000) || !signup->value) {
            why = QStringLiteral("signing up the device: ") + signup->detail();
            return false;
        }
        const DeviceEnrolled *enrolled = &*signup->value;
        identity = DeviceIdentity{device.key, enrolled->deviceId, server.url().toString()};
        api->attach(identity);
        realtime = std::make_unique<Realtime>(*api, clock, fullDelays);
        return true;
    }

    // A new client process: a fresh HTTP client (no cached token) over the same identity.
    void restartClient()
    {
        realtime.reset();
        api = std::make_unique<HttpNorviApi>(server.url(), network, clock, HttpNorviApi::Options{});
        api->attach(identity);
        realtime = std::make_unique<Realtime>(*api, clock, fullDelays);
    }

    // Sends an event to this device; the number of its sockets that got it.
    int sendEvent(const QString &event)
    {
        const Json answer = server.control(
            "POST", QStringLiteral("/events"),
            Json{{"event", event.toStdString()}, {"deviceId", identity->deviceId.toStdString()}});
        return answer.is_object() ? answer.value("delivered", -1) : -1;
    }

    // Zero bytes: the retry delays come out at their full length, so the test can time them.
    struct ZeroRandom final : RandomSource
    {
        void fill(void *buffer, qsizetype size) override { std::memset(buffer, 0, size_t(size)); }
    } fullDelays;
    QTemporaryDir dir;
    ManualClock clock;
    ServerProcess server;
    bool started = false;
    QString why;
    QNetworkAccessManager network;
    std::unique_ptr<HttpNorviApi> api;
    std::optional<DeviceIdentity> identity;
    std::unique_ptr<Realtime> realtime;
};

} // namespace

class TestRealtimeService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversTheServicesEvents();
    void reconnectsOneSecondAfterTheServiceDropsSockets();
    void startsOfflineAndConnectsWhenTheServiceAppears();
    void revokedFromAnotherDevice();
    void refusedTokenExchangeStopsForGood();
    void rejectedTokenIsExchangedAgain();
    void stopLeavesNoConnection();
};

void TestRealtimeService::deliversTheServicesEvents()
{
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY2(rig.enroll(QStringLiteral("vera")), qPrintable(rig.why));
    QSignalSpy events(rig.realtime.get(), &Realtime::eventReceived);

    rig.realtime->start();
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::online);
    QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("resync")});

    QCOMPARE(rig.sendEvent(QStringLiteral("security.changed")), 1);
    // A browser signing in to the account makes the service announce an approval.
    QVERIFY(!rig.server
                 .control("POST", QStringLiteral("/accounts/vera/signin"),
                          Json{{"client", "Firefox on Linux"}, {"product", "mail"}})
                 .is_null());
    QTRY_COMPARE(eventsOf(events), (QStringList{"resync", "security.changed", "approval.new"}));
}

void TestRealtimeService::reconnectsOneSecondAfterTheServiceDropsSockets()
{
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY2(rig.enroll(QStringLiteral("vera")), qPrintable(rig.why));
    QSignalSpy events(rig.realtime.get(), &Realtime::eventReceived);
    rig.realtime->start();
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::online);

    QCOMPARE(rig.server.control("POST", QStringLiteral("/websockets/drop")).value("dropped", -1), 1);
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::waiting);
    rig.clock.advance(999ms);
    QCOMPARE(rig.realtime->state(), Realtime::State::waiting);
    rig.clock.advance(1ms);
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::online);
    QTRY_COMPARE(eventsOf(events), (QStringList{"resync", "resync"}));
    QCOMPARE(rig.sendEvent(QStringLiteral("approval.closed")), 1);
    QTRY_COMPARE(eventsOf(events), (QStringList{"resync", "resync", "approval.closed"}));
}

void TestRealtimeService::startsOfflineAndConnectsWhenTheServiceAppears()
{
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY2(rig.enroll(QStringLiteral("vera")), qPrintable(rig.why));
    const quint16 port = rig.server.port();
    rig.server.stop();
    rig.restartClient();
    QSignalSpy events(rig.realtime.get(), &Realtime::eventReceived);
    QSignalSpy online(rig.realtime.get(), &Realtime::onlineChanged);

    rig.realtime->start();
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::waiting);
    rig.clock.advance(1s);
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::waiting);
    rig.clock.advance(2s);
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::waiting);
    QVERIFY(online.isEmpty());

    QVERIFY2(rig.server.start(rig.serverOptions(), port), qPrintable(rig.server.failure()));
    // The next attempt is due 4 seconds after the last one.
    rig.clock.advance(3999ms);
    QCOMPARE(rig.realtime->state(), Realtime::State::waiting);
    rig.clock.advance(1ms);
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::online);
    QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("resync")});
    QCOMPARE(online.size(), 1);
}

void TestRealtimeService::revokedFromAnotherDevice()
{
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY2(rig.enroll(QStringLiteral("vera")), qPrintable(rig.why));
    QSignalSpy events(rig.realtime.get(), &Realtime::eventReceived);
    rig.realtime->start();
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::online);

    QVERIFY(!rig.server.control("POST", QStringLiteral("/devices/%1/revoke").arg(rig.identity->deviceId))
                 .is_null());
    QTRY_COMPARE(eventsOf(events), (QStringList{"resync", "device.revoked"}));
    QTRY_VERIFY(!rig.realtime->isOnline());
}

void TestRealtimeService::refusedTokenExchangeStopsForGood()
{
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY2(rig.enroll(QStringLiteral("vera")), qPrintable(rig.why));
    QVERIFY(!rig.server.control("POST", QStringLiteral("/devices/%1/revoke").arg(rig.identity->deviceId))
                 .is_null());
    // The program starts again with the removed device: the token exchange is refused.
    rig.restartClient();
    QSignalSpy events(rig.realtime.get(), &Realtime::eventReceived);
    rig.realtime->start();
    QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("device.revoked")});
    QCOMPARE(rig.realtime->state(), Realtime::State::idle);
    rig.clock.advance(5min);
    QCoreApplication::processEvents();
    QCOMPARE(eventsOf(events), QStringList{QStringLiteral("device.revoked")});
    QCOMPARE(rig.realtime->state(), Realtime::State::idle);
}

void TestRealtimeService::rejectedTokenIsExchangedAgain()
{
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY2(rig.enroll(QStringLiteral("vera")), qPrintable(rig.why));
    QSignalSpy events(rig.realtime.get(), &Realtime::eventReceived);
    rig.realtime->start();
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::online);

    // The service's clock runs past the token's end while the client's does not (a client whose
    // clock is behind), and the connection drops: the client comes back with the old token.
    QVERIFY(rig.server.advance(3600));
    QCOMPARE(rig.server.control("POST", QStringLiteral("/websockets/drop")).value("dropped", -1), 1);
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::waiting);
    rig.clock.advance(1s);
    // The service upgrades and then turns the old token down; the attempt after that (two seconds
    // on: a connection that did not hold does not reset the back-off) exchanges a new one and the
    // channel stays connected.
    QTRY_COMPARE(eventsOf(events).size(), 2);
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::waiting);
    rig.clock.advance(1s);
    QCOMPARE(rig.realtime->state(), Realtime::State::waiting);
    rig.clock.advance(1s);
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::online);
    QTRY_COMPARE(eventsOf(events).size(), 3);
    QCOMPARE(rig.sendEvent(QStringLiteral("approval.new")), 1);
    QTRY_COMPARE(eventsOf(events).constLast(), QStringLiteral("approval.new"));
    QCOMPARE(rig.realtime->state(), Realtime::State::online);
}

void TestRealtimeService::stopLeavesNoConnection()
{
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY2(rig.enroll(QStringLiteral("vera")), qPrintable(rig.why));
    rig.realtime->start();
    QTRY_COMPARE(rig.realtime->state(), Realtime::State::online);
    QCOMPARE(rig.sendEvent(QStringLiteral("security.changed")), 1);

    auto stopped = norvi::test::start(rig.realtime->stop());
    QTRY_VERIFY(stopped->done);
    QCOMPARE(rig.realtime->state(), Realtime::State::idle);
    QTRY_COMPARE(rig.sendEvent(QStringLiteral("security.changed")), 0);
    rig.clock.advance(5min);
    QCOMPARE(rig.sendEvent(QStringLiteral("security.changed")), 0);
}

QTEST_GUILESS_MAIN(TestRealtimeService)
#include "TestRealtimeService.moc"
