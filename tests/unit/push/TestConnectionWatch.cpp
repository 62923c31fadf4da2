/*
 * Checks how sleep, wake and network signals turn into holding or renewing the push channel, and
 * how the channel's state is put into words. SleepJump is driven by hand-made clock readings. The
 * other connection tests build a Rig: fake power and network sources emit signals, ConnectionWatch
 * turns them into calls on Realtime, and Realtime connects over a real local socket. Time moves by
 * hand through ManualClock while socket traffic needs the Qt event loop, so a plain compare checks
 * what happens inside a call and the QTRY macros wait for what travels.
 */
#include "LocalEventServer.h"

#include "RunTask.h"
#include "platform/NetworkReach.h"
#include "platform/PowerEvents.h"
#include "platform/SleepJump.h"
#include "push/ConnectionStatus.h"
#include "push/ConnectionWatch.h"
#include "push/Realtime.h"
#include "time/ManualClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using norvi::ConnectionStatus;
using norvi::ConnectionWatch;
using norvi::ManualClock;
using norvi::NetworkReach;
using norvi::PowerEvents;
using norvi::Realtime;
using norvi::SleepJump;
using norvi::test::LocalEventServer;

namespace {

// A power source the test speaks for; counts the times it was told the sleep may go on.
class FakePower final : public PowerEvents
{
public:
    void readyToSleep() override { ++ready; }
    void sleep() { Q_EMIT aboutToSleep(); }
    void wake() { Q_EMIT resumed(); }
    int ready = 0;
};

// A network source that starts at unknown, so a watch given it has no reason to hold the channel
// until a test calls set().
class FakeReach final : public NetworkReach
{
public:
    Reach reach() const override { return m_reach; }
    void set(Reach reach)
    {
        // Stored before the signal goes out, so a slot that asks reach() meanwhile gets the new
        // value and not the old one.
        m_reach = reach;
        Q_EMIT reachChanged(reach);
    }
    // Leaves reach() as it was: the network is still there, but the way through it is another one.
    void changeRoute() { Q_EMIT routeChanged(); }

private:
    Reach m_reach = Reach::unknown;
};

// The channel over a well-behaved local service, with a watch over it; every token is good.
struct Rig
{
    Rig()
    {
        server.listen();
        Realtime::Access access{
            [this]() -> QCoro::Task<QString> {
                // Counted at each ask, so the tests read it as the number of connection attempts:
                // 1 after online(), 2 after one reconnection.
                ++tokens;
                co_return QStringLiteral("tok");
            },
            [this] { return server.url(); },
            {},
            {},
        };
        // No keep-alive within the test's times: the local service's pongs need real time, which a
        // clock moved by minutes at once does not give them.
        Realtime::Options options;
        options.pingInterval = std::chrono::hours(24);
        realtime = std::make_unique<Realtime>(std::move(access), clock, options);
        watch = std::make_unique<ConnectionWatch>(*realtime, clock);
        watch->addPower(&power);
        watch->addPower(&other);
        watch->setReach(&reach);
    }

    // Starts the channel and runs the event loop until it is online. Returns false after 5 s of
    // real time, so callers wrap it in QVERIFY.
    bool online()
    {
        realtime->start();
        return QTest::qWaitFor([this] { return realtime->isOnline(); }, 5000);
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // watch goes before the channel, and both go before the clock, the server and the fakes they
    // refer to.
    ManualClock clock;
    LocalEventServer server;
    FakePower power;
    FakePower other;
    FakeReach reach;
    int tokens = 0;
    std::unique_ptr<Realtime> realtime;
    std::unique_ptr<ConnectionWatch> watch;
};

} // namespace

class TestConnectionWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sleepJump_data();
    void sleepJump();
    void sleepClosesThenWakeReconnectsOnce();
    void wakeWithoutSleepDropsTheSilentConnection();
    void severalWordsOfOneWakeMakeOneReconnection_data();
    void severalWordsOfOneWakeMakeOneReconnection();
    void networkDownHoldsAndComingBackConnects();
    void routeChangeReconnects();
    void statusTexts_data();
    void statusTexts();
};

void TestConnectionWatch::sleepJump_data()
{
    QTest::addColumn<qint64>("asleepMs");
    QTest::addColumn<bool>("resumed");

    QTest::newRow("awake all along") << qint64(0) << false;
    QTest::newRow("a stall of the clocks' reading") << qint64(4000) << false;
    QTest::newRow("just over the threshold") << qint64(5001) << true;
    QTest::newRow("a night asleep") << qint64(8 * 3600 * 1000) << true;
    QTest::newRow("clocks that went backwards") << qint64(-60000) << false;
}

void TestConnectionWatch::sleepJump()
{
    QFETCH(qint64, asleepMs);
    QFETCH(bool, resumed);
    ManualClock clock;
    // Both readings start equal, so the difference is 0. The start value is large enough that the
    // row with -60000 still leaves a positive reading.
    SleepJump::Reading now{1'000'000, 1'000'000};
    // The reading is captured by reference, so a change to now is what the next check sees.
    // Advancing the manual clock only triggers checks and does not move these numbers.
    SleepJump jump(clock, [&now] { return now; });
    QSignalSpy wakes(&jump, &SleepJump::resumed);
    QSignalSpy sleeps(&jump, &SleepJump::aboutToSleep);

    clock.advance(SleepJump::checkInterval);
    QCOMPARE(wakes.size(), 0);
    // Just one of the two readings moves on. Their difference grows by asleepMs, and that is what
    // marks a sleep: 4000 is taken as a stall, 5001 as a wake.
    now.sinceBootMs += asleepMs;
    clock.advance(SleepJump::checkInterval);
    QCOMPARE(wakes.size(), resumed ? 1 : 0);
    // Reported once: the next checks compare with the new difference.
    clock.advance(SleepJump::checkInterval * 3);
    QCOMPARE(wakes.size(), resumed ? 1 : 0);
    QCOMPARE(sleeps.size(), 0);

    // A wake another source reported is taken as the base and not reported again.
    now.sinceBootMs += 60000;
    // The 60000 ms just added are far over the threshold, so without rebase() the next check would
    // count one more wake.
    jump.rebase();
    clock.advance(SleepJump::checkInterval);
    QCOMPARE(wakes.size(), resumed ? 1 : 0);
}

void TestConnectionWatch::sleepClosesThenWakeReconnectsOnce()
{
    Rig rig;
    QSignalSpy events(rig.realtime.get(), &Realtime::eventReceived);
    QVERIFY(rig.online());
    // The first connection's event must be in before the sleep, so that the second one counted
    // below belongs to the reconnection.
    QTRY_COMPARE(events.size(), 1);

    rig.power.sleep();
    // The state changes inside the signal, whereas the closing itself needs the event loop and is
    // waited for below.
    QCOMPARE(rig.realtime->state(), Realtime::State::held);
    // Both sources hear that the connection is closed, so a held-back sleep can go on.
    QTRY_COMPARE(rig.power.ready, 1);
    QCOMPARE(rig.other.ready, 1);
    QTRY_COMPARE(rig.server.closeCodes(), QList<int>{int(QWebSocketProtocol::CloseCodeGoingAway)});

    rig.clock.advance(std::chrono::hours(8));
    // Eight hours pass without an attempt: the count is still that of the first connection.
    QCOMPARE(rig.tokens, 1);
    rig.power.wake();
    QCOMPARE(rig.watch->wakes(), 1);
    // The token is asked for within the wake signal, before the event loop runs again.
    QCOMPARE(rig.tokens, 2);
    QTRY_VERIFY(rig.realtime->isOnline());
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events.at(1).at(0).toString(), QStringLiteral("resync"));
    QCOMPARE(rig.server.connectionCount(), 2);
}

void TestConnectionWatch::wakeWithoutSleepDropsTheSilentConnection()
{
    // The clocks' fallback sees the sleep only afterwards: the old connection is still held.
    Rig rig;
    QVERIFY(rig.online());
    rig.other.wake();
    QCOMPARE(rig.tokens, 2);
    QTRY_VERIFY(rig.realtime->isOnline());
    QTRY_COMPARE(rig.server.connectionCount(), 2);
    // Two connections were made but one is open, which shows that the old one was dropped and not
    // left beside the new one.
    QTRY_COMPARE(rig.server.openConnections(), 1);
}

void TestConnectionWatch::severalWordsOfOneWakeMakeOneReconnection_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("wakes");

    // s: sleep from the first source; w/W: a wake from the first/second; +: 10 s later;
    // =: a minute later.
    QTest::newRow("one wake") << "sw" << 1;
    QTest::newRow("told twice by one source") << "sww" << 1;
    QTest::newRow("told by the system and by the clocks") << "swW" << 1;
    // Ten seconds apart still counts as the same wake, while the last row's minute makes it a
    // second one. A sleep in between also starts a new count, as "sw+sw" shows after the same ten
    // seconds.
    QTest::newRow("the clocks a little later") << "sw+W" << 1;
    QTest::newRow("the clocks first") << "sWw" << 1;
    QTest::newRow("two sleeps in a row") << "sw+sw" << 2;
    QTest::newRow("two wakes a minute apart") << "w=W" << 2;
}

void TestConnectionWatch::severalWordsOfOneWakeMakeOneReconnection()
{
    QFETCH(QString, words);
    QFETCH(int, wakes);
    Rig rig;
    QVERIFY(rig.online());
    for (const QChar word : words) {
        if (word == QLatin1Char('s'))
            rig.power.sleep();
        else if (word == QLatin1Char('w'))
            rig.power.wake();
        else if (word == QLatin1Char('W'))
            rig.other.wake();
        else if (word == QLatin1Char('+'))
            rig.clock.advance(10s);
        else if (word == QLatin1Char('='))
            rig.clock.advance(1min);
        // Lets pending events run between two words, so each word meets the channel as the one
        // before left it.
        QTest::qWait(0);
    }
    QCOMPARE(rig.watch->wakes(), wakes);
    // One token for the first connection and one for each counted wake: "swW" gives 2, "sw+sw"
    // gives 3.
    QCOMPARE(rig.tokens, 1 + wakes);
    QTRY_VERIFY(rig.realtime->isOnline());
}

void TestConnectionWatch::networkDownHoldsAndComingBackConnects()
{
    Rig rig;
    QVERIFY(rig.online());
    rig.reach.set(NetworkReach::Reach::offline);
    QCOMPARE(rig.realtime->offline(), Realtime::Offline::noNetwork);
    rig.clock.advance(5min);
    // A wake while the network is down makes no attempt either.
    rig.power.sleep();
    rig.power.wake();
    rig.clock.advance(5min);
    QCOMPARE(rig.tokens, 1);

    rig.reach.set(NetworkReach::Reach::online);
    // The return of the network starts the attempt within the signal, without waiting for a retry
    // delay.
    QCOMPARE(rig.tokens, 2);
    QTRY_VERIFY(rig.realtime->isOnline());

    // A watch made while the system says there is no network holds the channel from the start.
    Rig later;
    later.reach.set(NetworkReach::Reach::offline);
    ConnectionWatch watch(*later.realtime, later.clock);
    watch.setReach(&later.reach);
    later.realtime->start();
    QCOMPARE(later.realtime->state(), Realtime::State::held);
    QCOMPARE(later.tokens, 0);
}

void TestConnectionWatch::routeChangeReconnects()
{
    Rig rig;
    QVERIFY(rig.online());
    // The connection has to be old enough for a route change to replace it. One second after a
    // reconnection, as below, the change is ignored.
    rig.clock.advance(1min);
    rig.reach.changeRoute();
    QCOMPARE(rig.tokens, 2);
    QTRY_VERIFY(rig.realtime->isOnline());
    // A second word about the same change, while the new connection is fresh, changes nothing.
    rig.clock.advance(1s);
    rig.reach.changeRoute();
    QCOMPARE(rig.tokens, 2);
    rig.clock.advance(1min);
    rig.reach.changeRoute();
    QCOMPARE(rig.tokens, 3);
}

void TestConnectionWatch::statusTexts_data()
{
    QTest::addColumn<Realtime::State>("state");
    QTest::addColumn<Realtime::Offline>("offline");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("ru");

    using S = Realtime::State;
    using O = Realtime::Offline;
    QTest::newRow("connected") << S::online << O::none << false << "Connected"
                               << "На связи";
    // The reason is set but not shown: while connecting, the state alone decides the text.
    QTest::newRow("connecting") << S::connecting << O::unreachable << false << "Connecting…"
                                << "Подключение…";
    QTest::newRow("asleep") << S::held << O::none << false << "Connecting…"
                            << "Подключение…";
    QTest::newRow("no network") << S::held << O::noNetwork << false << "Offline: no network"
                                << "Нет связи: нет сети";
    QTest::newRow("service away") << S::waiting << O::unreachable << true
                                  << "Offline: the service cannot be reached · next attempt at 09:06:13"
                                  << "Нет связи: сервис недоступен · следующая попытка в 09:06:13";
    QTest::newRow("proxy") << S::waiting << O::proxyRefused << true
                           << "Offline: the proxy refused · next attempt at 09:06:13"
                           << "Нет связи: прокси-сервер отказал · следующая попытка в 09:06:13";
    // Waiting, but without a time for the next attempt, so the text ends after the reason.
    QTest::newRow("captive portal") << S::waiting << O::networkSignIn << false
                                    << "Offline: the network is asking you to sign in"
                                    << "Нет связи: сеть просит вас войти";
}

void TestConnectionWatch::statusTexts()
{
    QFETCH(Realtime::State, state);
    QFETCH(Realtime::Offline, offline);
    QFETCH(bool, retry);
    QFETCH(QString, en);
    QFETCH(QString, ru);
    // An invalid date stands for no planned attempt. The single-digit hour and minute show that
    // the time is padded: 9:6:13 must read 09:06:13.
    const QDateTime next = retry ? QDateTime(QDate(2025, 3, 7), QTime(9, 6, 13)) : QDateTime();
    // The last argument picks the language: true gives the English text, false the Russian one.
    QCOMPARE(ConnectionStatus::text(state, offline, next, true), en);
    QCOMPARE(ConnectionStatus::text(state, offline, next, false), ru);
}

QTEST_GUILESS_MAIN(TestConnectionWatch)
#include "TestConnectionWatch.moc"
