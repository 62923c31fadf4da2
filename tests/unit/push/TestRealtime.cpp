/*
 * Checks the life of the push connection: fetching a token, the handshake, delivering events,
 * keep-alive, retrying with growing delays, holding and stopping. TokenSource plays the service
 * client and records each ask, so its list doubles as a log of attempts. LocalEventServer is the
 * well-behaved peer, and RawWebSocketPeer the one that refuses, stays silent or ignores pings.
 * Delays and limits run on ManualClock while sockets run on the event loop, so a test has to let
 * traffic arrive through a QTRY macro before it advances the clock past a limit.
 */
#include "LocalEventServer.h"
#include "RawWebSocketPeer.h"
#include "api/ErrorCode.h"

#include "api/ApiException.h"
#include "push/Realtime.h"
#include "time/ManualClock.h"

#include "RandomSource.h"
#include "RunTask.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <QCoroSignal>

#include <cstring>
#include <optional>

using namespace std::chrono_literals;
using norvi::ApiException;
using norvi::ManualClock;
using norvi::Realtime;
using norvi::test::LocalEventServer;
using norvi::test::RawWebSocketPeer;
using norvi::test::start;

namespace {

// The channel's view of the service client: hands out tokens (or fails, or holds the answer back
// until released), notes when it was asked and which tokens were turned down.
class TokenSource : public QObject
{
    Q_OBJECT
public:
    explicit TokenSource(ManualClock &clock)
        : m_clock(clock)
    {}

    // The callbacks hold a pointer to this object, so it must outlive the channel. The tests
    // declare it first for that reason. The address is copied into its callback.
    Realtime::Access access(QUrl url)
    {
        return Realtime::Access{
            [this] { return next(); },
            [url] { return url; },
            [this](const QString &token) { rejected << token; },
        };
    }

    // One entry for each ask, failed ones included: the size is the number of attempts and the
    // differences are the delays between them.
    QList<QDateTime> asked;
    QStringList rejected;
    QString token = QStringLiteral("tok-1");
    // Thrown at every ask while it is set; reset() lets the next attempt through.
    std::optional<ApiException> failure;
    bool held = false;

Q_SIGNALS:
    // One emission resumes all the asks waiting at that moment, each with this token.
    void released(const QString &token);

private:
    QCoro::Task<QString> next()
    {
        // Noted before anything can fail or wait, so an attempt that gets no token still counts.
        asked << m_clock.now();
        if (failure)
            throw *failure;
        if (held)
            co_return co_await qCoro(this, &TokenSource::released);
        co_return token;
    }

    ManualClock &m_clock;
};

// Every random byte is the same: 0 gives the retry delays at their full length, 0xFF the
// shortest the jitter allows.
class SameByteRandom final : public norvi::RandomSource
{
public:
    explicit SameByteRandom(unsigned char byte)
        : m_byte(byte)
    {}
    void fill(void *buffer, qsizetype size) override { std::memset(buffer, m_byte, size_t(size)); }

private:
    unsigned char m_byte;
};

// The options keep a pointer, so the generator must live as long as the channel that gets them.
// The tests declare it before the channel.
Realtime::Options withRandom(norvi::RandomSource &random)
{
    Realtime::Options options;
    options.random = &random;
    return options;
}

// Takes the first argument of each recorded signal, in the order they were emitted.
QList<Realtime::State> statesOf(const QSignalSpy &spy)
{
    QList<Realtime::State> states;
    for (const auto &arguments : spy)
        states << arguments.at(0).value<Realtime::State>();
    return states;
}

ApiException networkError()
{
    return ApiException(QString(norvi::ErrorCode::network), QStringLiteral("connection refused"), 0);
}

// A port nothing listens on (until a test listens on it again).
quint16 freePort()
{
    // Port 0 lets the system choose. The probe stops listening when the function returns, which
    // leaves the number for a later listen().
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QStringList eventsOf(const QSignalSpy &spy)
{
    QStringList names;
    for (const auto &arguments : spy)
        names << arguments.at(0).toString();
    return names;
}

} // namespace

class TestRealtime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectsWithTheTokenInTheHeaderOnly();
    void secondStartKeepsOneConnection();
    void frames_data();
    void frames();
    void offlineBackoffThenReconnect_data();
    void offlineBackoffThenReconnect();
    void acceptAndDropKeepsBackingOff();
    void jitterShortensByAQuarterAtMost_data();
    void jitterShortensByAQuarterAtMost();
    void messageSizeLimit_data();
    void messageSizeLimit();
    void refusalWhileConnecting_data();
    void refusalWhileConnecting();
    void rejectedHandshake_data();
    void rejectedHandshake();
    void handshakeLimit();
    void answeredPingsKeepTheConnection();
    void unansweredPingCloses();
    void reconnectNowDropsAndConnectsAtOnce_data();
    void reconnectNowDropsAndConnectsAtOnce();
    void suspendClosesPolitelyAndHolds();
    void noNetworkHoldsWithoutAttempts();
    void offlineReasons_data();
    void offlineReasons();
    void stopWhileWaitingForRetry();
    void stopWhileTokenIsOnItsWay();
    void restartWhileTokenIsOnItsWay();
    void stopWhileHandshaking();
    void stopWhileOnline_data();
    void stopWhileOnline();
};

void TestRealtime::connectsWithTheTokenInTheHeaderOnly()
{
    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    QVERIFY(server.listen());
    Realtime realtime(tokens.access(server.url()), clock, {});
    QSignalSpy online(&realtime, &Realtime::onlineChanged);
    QSignalSpy events(&realtime, &Realtime::eventReceived);

    realtime.start();
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    QCOMPARE(online.size(), 1);
    QCOMPARE(online.at(0).at(0).toBool(), true);
    QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("resync")});

    QCOMPARE(server.connectionCount(), 1);
    const QNetworkRequest &request = server.requests().at(0);
    QCOMPARE(request.rawHeader("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(request.url().path(), QStringLiteral("/api/v1/ws"));
    // Addresses tend to end up in logs and proxies, so the token may travel in the header alone.
    QVERIFY(!request.url().toString().contains(QLatin1String("tok-1")));
}

void TestRealtime::secondStartKeepsOneConnection()
{
    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    QVERIFY(server.listen());
    Realtime realtime(tokens.access(server.url()), clock, {});

    realtime.start();
    realtime.start();
    // Checked before the event loop has run: start() asks for the token at once, and the second
    // call finds an attempt under way.
    QCOMPARE(tokens.asked.size(), 1);
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    realtime.start();
    QCOMPARE(tokens.asked.size(), 1);
    QCOMPARE(server.connectionCount(), 1);
}

void TestRealtime::frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("binary");
    // An empty name means that the frame must be dropped without an event.
    QTest::addColumn<QString>("delivered");

    QTest::newRow("event") << QByteArray(R"({"event":"approval.new"})") << false << "approval.new";
    QTest::newRow("other members ignored")
        << QByteArray(R"({"id":"a1","event":"assist.new","extra":{"x":1}})") << false << "assist.new";
    QTest::newRow("unknown name passed on")
        << QByteArray(R"({"event":"future.thing"})") << false << "future.thing";
    // The same bytes as in the first row, so the frame type alone is what gets it dropped.
    QTest::newRow("binary frame") << QByteArray(R"({"event":"approval.new"})") << true << QString();
    QTest::newRow("not json") << QByteArray("approval.new") << false << QString();
    QTest::newRow("cut short") << QByteArray(R"({"event":"approval.n)") << false << QString();
    QTest::newRow("array") << QByteArray(R"([{"event":"approval.new"}])") << false << QString();
    QTest::newRow("bare string") << QByteArray(R"("approval.new")") << false << QString();
    QTest::newRow("no event") << QByteArray(R"({"name":"approval.new"})") << false << QString();
    QTest::newRow("event is a number") << QByteArray(R"({"event":5})") << false << QString();
    QTest::newRow("event is null") << QByteArray(R"({"event":null})") << false << QString();
    QTest::newRow("event is an object") << QByteArray(R"({"event":{"name":"x"}})") << false << QString();
    QTest::newRow("empty event name") << QByteArray(R"({"event":""})") << false << QString();
    QTest::newRow("empty text") << QByteArray() << false << QString();
    // Well-formed JSON that is nested beyond what Qt's parser accepts. At 60,029 bytes it stays
    // under the 64 KiB message limit, so it is dropped as unreadable and does not end the
    // connection.
    QTest::newRow("nested too deep") << QByteArray(R"({"event":"approval.new","d":)") +
                                            QByteArray(30000, '[') + QByteArray(30000, ']') + "}"
                                     << false << QString();
}

void TestRealtime::frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, binary);
    QFETCH(QString, delivered);

    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    QVERIFY(server.listen());
    Realtime realtime(tokens.access(server.url()), clock, {});
    QSignalSpy events(&realtime, &Realtime::eventReceived);
    realtime.start();
    QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("resync")});

    if (binary)
        server.sendBinary(frame);
    else
        server.sendText(QString::fromUtf8(frame));
    // A good message behind the one under test shows that the connection carried on.
    server.sendText(QStringLiteral(R"({"event":"security.changed"})"));

    QStringList expected{QStringLiteral("resync")};
    if (!delivered.isEmpty())
        expected << delivered;
    expected << QStringLiteral("security.changed");
    // Messages arrive in order. Once security.changed is in, a dropped frame can no longer turn up
    // late: the list is resync, security.changed for it, and resync, approval.new,
    // security.changed for the first row.
    QTRY_COMPARE(eventsOf(events), expected);
    QCOMPARE(realtime.state(), Realtime::State::online);
    QCOMPARE(server.openConnections(), 1);
    QCOMPARE(server.connectionCount(), 1);
}

void TestRealtime::offlineBackoffThenReconnect_data()
{
    // Picks where an attempt fails: at the token, with a server listening that is never reached,
    // or at the TCP connection, with a good token and nobody on the port.
    QTest::addColumn<bool>("refusedByNetwork");
    QTest::newRow("no token") << false;
    QTest::newRow("nobody listening") << true;
}

void TestRealtime::offlineBackoffThenReconnect()
{
    QFETCH(bool, refusedByNetwork);

    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    const quint16 port = freePort();
    if (!refusedByNetwork) {
        QVERIFY(server.listen(port));
        tokens.failure = networkError();
    }
    SameByteRandom fullDelays(0);
    Realtime realtime(tokens.access(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(port))), clock,
                      withRandom(fullDelays));
    QSignalSpy online(&realtime, &Realtime::onlineChanged);
    QSignalSpy events(&realtime, &Realtime::eventReceived);

    const QDateTime started = clock.now();
    realtime.start();
    QList<qint64> gaps;
    for (int attempt = 0; attempt < 9; ++attempt) {
        QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
        // The failed attempt is already in the list, so in the first round before is 1 and the gap
        // runs from entry 0 to entry 1.
        const qsizetype before = tokens.asked.size();
        // Step in seconds until the next attempt; the gap is measured on the clock.
        for (int second = 0; second < 61 && tokens.asked.size() == before; ++second)
            clock.advance(1s);
        // The 61 steps above are enough for the longest delay of 60 s, so a missing attempt fails
        // here and does not loop for ever.
        QCOMPARE(tokens.asked.size(), before + 1);
        gaps << tokens.asked.at(before - 1).secsTo(tokens.asked.at(before));
    }
    // The delay doubles from 1 s with each failure. After 32 s it would be 64 s, which the limit
    // cuts to 60 s, and there it stays.
    QCOMPARE(gaps, (QList<qint64>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    QCOMPARE(tokens.asked.first(), started);
    QVERIFY(online.isEmpty());
    QVERIFY(events.isEmpty());

    // The network comes back: the next attempt connects and the channel asks for a resync.
    QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
    // The port has to be open before the clock moves, because the next attempt starts while it is
    // being advanced.
    if (refusedByNetwork)
        QVERIFY(server.listen(port));
    tokens.failure.reset();
    clock.advance(60s);
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("resync")});

    // The service drops the connection after it has held for 30 s: offline, the next attempt one
    // second later (the back-off starts again), and a second resync.
    clock.advance(30s);
    server.closeAll();
    QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
    QVERIFY(!realtime.isOnline());
    const qsizetype before = tokens.asked.size();
    // The two steps pin the delay to exactly 1000 ms: nothing at 999, an attempt at 1000.
    clock.advance(999ms);
    QCOMPARE(tokens.asked.size(), before);
    clock.advance(1ms);
    QCOMPARE(tokens.asked.size(), before + 1);
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    QTRY_COMPARE(eventsOf(events), (QStringList{QStringLiteral("resync"), QStringLiteral("resync")}));
    QCOMPARE(server.connectionCount(), 2);
    QCOMPARE(online.size(), 3); // on, off, on
}

// A peer that accepts and drops every connection at once gets ever longer pauses, not a
// reconnect (and a resync of every listener) each second.
void TestRealtime::acceptAndDropKeepsBackingOff()
{
    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    QVERIFY(server.listen());
    SameByteRandom fullDelays(0);
    Realtime realtime(tokens.access(server.url()), clock, withRandom(fullDelays));
    QSignalSpy states(&realtime, &Realtime::stateChanged);
    QSignalSpy online(&realtime, &Realtime::onlineChanged);

    realtime.start();
    QList<qint64> gaps;
    // Each round gets online before it is dropped, so reaching online alone must not reset the
    // delay.
    for (int drop = 0; drop < 6; ++drop) {
        QTRY_COMPARE(realtime.state(), Realtime::State::online);
        server.closeAll();
        QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
        // The clock stands still while the sockets work, so the time read here is that of the drop
        // itself.
        const QDateTime droppedAt = clock.now();
        const qsizetype before = tokens.asked.size();
        for (int second = 0; second < 61 && tokens.asked.size() == before; ++second)
            clock.advance(1s);
        QCOMPARE(tokens.asked.size(), before + 1);
        gaps << droppedAt.secsTo(tokens.asked.last());
    }
    QCOMPARE(gaps, (QList<qint64>{1, 2, 4, 8, 16, 32}));

    // One state property carries it all; the online flag follows it.
    const QList<Realtime::State> cycle{Realtime::State::connecting, Realtime::State::online,
                                       Realtime::State::waiting};
    // The first signal is connecting, so the idle state before start() is not in the list. Two
    // full rounds are compared.
    QCOMPARE(statesOf(states).mid(0, 6), cycle + cycle);
    // Six rounds give six times on and six times off. The seventh connection may or may not be up
    // yet, hence at least 12. Even places must be on and odd ones off, so no value is signalled
    // twice in a row.
    QVERIFY(online.size() >= 12);
    for (int i = 0; i < online.size(); ++i)
        QCOMPARE(online.at(i).at(0).toBool(), i % 2 == 0);

    // Once a connection has held for 30 s, a drop is retried after one second again.
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    // One second short of the time that counts as held, so the back-off goes on from where it was:
    // after 32 s comes the 60 s limit.
    clock.advance(29s);
    server.closeAll();
    QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
    qsizetype before = tokens.asked.size();
    clock.advance(63s);
    QCOMPARE(tokens.asked.size(), before + 1);
    // The ask before was made when this connection began. It lived for 29 s and the delay is 60 s,
    // so the next ask comes 89 s later. The clock runs timers at their own time, so the 63 s step
    // does not blur this.
    QCOMPARE(tokens.asked.last(), tokens.asked.at(before - 1).addSecs(29 + 60));

    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    // At exactly 30 s the connection counts as held, and the delay is back at 1 s.
    clock.advance(30s);
    server.closeAll();
    QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
    before = tokens.asked.size();
    clock.advance(1s);
    QCOMPARE(tokens.asked.size(), before + 1);
}

void TestRealtime::jitterShortensByAQuarterAtMost_data()
{
    QTest::addColumn<int>("byte"); // -1: the system's generator
    QTest::newRow("no jitter") << 0;
    QTest::newRow("most jitter") << 0xFF;
    QTest::newRow("system generator") << -1;
}

void TestRealtime::jitterShortensByAQuarterAtMost()
{
    QFETCH(int, byte);

    ManualClock clock;
    TokenSource tokens(clock);
    tokens.failure = networkError();
    SameByteRandom fixed(byte < 0 ? 0 : static_cast<unsigned char>(byte));
    Realtime::Options options;
    options.random = byte < 0 ? &norvi::RandomSource::system() : &fixed;
    // The token fails first, so this address is never contacted.
    Realtime realtime(tokens.access(QUrl(QStringLiteral("ws://127.0.0.1:1/api/v1/ws"))), clock, options);

    realtime.start();
    // These failures need no event loop, so one step plays the whole chain of retries. The eight
    // delays checked below add up to at most 183 s, well within ten minutes.
    clock.advance(10min);
    const QList<qint64> bases{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    QVERIFY(tokens.asked.size() > bases.size());
    for (int i = 0; i < bases.size(); ++i) {
        const qint64 gap = tokens.asked.at(i).msecsTo(tokens.asked.at(i + 1));
        const qint64 base = bases.at(i);
        // Jitter takes away up to a quarter and never adds: a base of 4000 ms must give 3000 to
        // 4000 ms.
        QVERIFY2(gap >= base * 3 / 4 && gap <= base,
                 qPrintable(QStringLiteral("%1 after %2").arg(gap).arg(base)));
        if (byte == 0)
            QCOMPARE(gap, base);
        // The largest random value has to come within one per cent of the shortest delay: for a
        // base of 1000 ms, below 760 ms.
        if (byte == 0xFF)
            QCOMPARE_LT(gap, base * 3 / 4 + base / 100);
    }
}

void TestRealtime::messageSizeLimit_data()
{
    // The JSON around the padding adds 24 bytes, so the first row sends 65,024 and the second
    // 65,624, on either side of 65,536.
    QTest::addColumn<int>("padding");
    QTest::addColumn<bool>("kept");
    QTest::newRow("just under 64 KiB") << 65000 << true;
    QTest::newRow("over 64 KiB") << 65600 << false;
    QTest::newRow("8 MiB") << 8 * 1024 * 1024 << false;
}

// A message over the limit ends the connection (the channel then retries as after any drop)
// without being buffered whole or delivered.
void TestRealtime::messageSizeLimit()
{
    QFETCH(int, padding);
    QFETCH(bool, kept);

    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    QVERIFY(server.listen());
    Realtime realtime(tokens.access(server.url()), clock, {});
    QSignalSpy events(&realtime, &Realtime::eventReceived);
    realtime.start();
    QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("resync")});

    server.sendText(QStringLiteral(R"({"event":"big","pad":"%1"})").arg(QString(padding, QLatin1Char('x'))));
    // Follows directly behind the large message. It must arrive if that one was kept, and must not
    // if the connection was ended.
    server.sendText(QStringLiteral(R"({"event":"security.changed"})"));
    if (kept) {
        QTRY_COMPARE(eventsOf(events), (QStringList{"resync", "big", "security.changed"}));
        QCOMPARE(realtime.state(), Realtime::State::online);
    } else {
        QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
        QCOMPARE(eventsOf(events), QStringList{QStringLiteral("resync")});
        // The first retry is due after 1 s at most. Jitter only shortens it, so this step is
        // enough with the default generator too.
        clock.advance(1s);
        QTRY_COMPARE(realtime.state(), Realtime::State::online);
    }
}

void TestRealtime::refusalWhileConnecting_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("revoked");

    QTest::newRow("device revoked") << "DEVICE_REVOKED" << 403 << true;
    // Has the same status as the row below but the opposite outcome: the error code decides, not
    // the HTTP status.
    QTest::newRow("bad signature") << "BAD_SIGNATURE" << 401 << true;
    QTest::newRow("unauthorized") << "UNAUTHORIZED" << 401 << false;
    QTest::newRow("server error") << "INTERNAL" << 500 << false;
    QTest::newRow("network") << "NETWORK" << 0 << false;
}

void TestRealtime::refusalWhileConnecting()
{
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(bool, revoked);

    ManualClock clock;
    TokenSource tokens(clock);
    tokens.failure = ApiException(code, QStringLiteral("refused"), status);
    Realtime realtime(tokens.access(QUrl(QStringLiteral("ws://127.0.0.1:9/api/v1/ws"))), clock, {});
    QSignalSpy events(&realtime, &Realtime::eventReceived);

    realtime.start();
    clock.advance(10min);
    if (revoked) {
        QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("device.revoked")});
        // Ten minutes went by with a single ask: after such a refusal the channel gives up and
        // does not retry.
        QCOMPARE(tokens.asked.size(), 1);
        QCOMPARE(realtime.state(), Realtime::State::idle);
        QVERIFY(!realtime.isRunning());
        // A timer left behind would start another attempt although the channel is idle.
        QCOMPARE(clock.activeTimers(), 0);
        // A later start (after a new enrollment) tries again.
        realtime.start();
        QCOMPARE(tokens.asked.size(), 2);
    } else {
        QVERIFY(tokens.asked.size() > 5);
        QCOMPARE(realtime.state(), Realtime::State::waiting);
        // Gives a queued event the chance to show up before the list is checked for being empty.
        QCoreApplication::processEvents();
        QVERIFY(events.isEmpty());
    }
}

void TestRealtime::rejectedHandshake_data()
{
    // Values below 1000 are the HTTP status that answers the handshake; from 1000 on they are the
    // close code sent after a successful upgrade.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("tokenDropped");

    QTest::newRow("401") << 401 << true;
    QTest::newRow("403") << 403 << false;
    QTest::newRow("404") << 404 << false;
    QTest::newRow("503") << 503 << false;
    // The reference service upgrades first and then closes with 4401 when the token is bad.
    QTest::newRow("closed with 4401") << 4401 << true;
    QTest::newRow("closed normally") << 1000 << false;
}

void TestRealtime::rejectedHandshake()
{
    QFETCH(int, status);
    QFETCH(bool, tokenDropped);

    ManualClock clock;
    TokenSource tokens(clock);
    RawWebSocketPeer peer(RawWebSocketPeer::Mode::refuse, status);
    LocalEventServer server;
    QUrl url;
    if (status < 1000) {
        QVERIFY(peer.listen());
        url = peer.url();
    } else {
        QVERIFY(server.listen());
        url = server.url();
    }
    Realtime realtime(tokens.access(url), clock, {});

    realtime.start();
    // With a close code the upgrade succeeds first, so the channel gets online before it learns
    // that it is not wanted.
    if (status >= 1000) {
        QTRY_COMPARE(realtime.state(), Realtime::State::online);
        server.closeAll(status);
    }
    QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
    // Only 401 and 4401 say that the token itself is bad. The client hears of it once, with the
    // token that was used; after the other answers the token is kept.
    QCOMPARE(tokens.rejected, tokenDropped ? QStringList{QStringLiteral("tok-1")} : QStringList());
    // The refused socket is gone on our side even though the peer kept it open.
    QTRY_COMPARE(peer.openConnections(), 0);

    // All these endings are retried like a plain failure: the second ask comes within a second,
    // whether the token was dropped or not.
    clock.advance(1s);
    QCOMPARE(tokens.asked.size(), 2);
}

void TestRealtime::handshakeLimit()
{
    ManualClock clock;
    TokenSource tokens(clock);
    RawWebSocketPeer peer(RawWebSocketPeer::Mode::silent);
    QVERIFY(peer.listen());
    Realtime realtime(tokens.access(peer.url()), clock, {});

    realtime.start();
    QTRY_COMPARE(peer.handshakeCount(), 1);
    QVERIFY(peer.lastHandshake().contains("Authorization: Bearer tok-1\r\n"));
    // One millisecond short of the 20 s given to the handshake: still connecting, with the socket
    // open.
    clock.advance(19999ms);
    QCOMPARE(realtime.state(), Realtime::State::connecting);
    QCOMPARE(peer.openConnections(), 1);

    clock.advance(1ms);
    // The limit fires inside advance(), so the state needs no waiting. The peer notices the closed
    // socket only through the event loop.
    QCOMPARE(realtime.state(), Realtime::State::waiting);
    QTRY_COMPARE(peer.openConnections(), 0);
    // Silence says nothing about the token, so it is not reported as bad.
    QVERIFY(tokens.rejected.isEmpty());

    clock.advance(1s);
    QTRY_COMPARE(peer.handshakeCount(), 2);
}

void TestRealtime::answeredPingsKeepTheConnection()
{
    ManualClock clock;
    TokenSource tokens(clock);
    RawWebSocketPeer peer(RawWebSocketPeer::Mode::pinging);
    QVERIFY(peer.listen());
    Realtime realtime(tokens.access(peer.url()), clock, {});
    realtime.start();
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    // The socket is a child of the channel. Its pong signal is the way to tell that the answer has
    // reached our side.
    auto *socket = realtime.findChild<QWebSocket *>();
    QVERIFY(socket);
    QSignalSpy pongs(socket, &QWebSocket::pong);

    for (int ping = 1; ping <= 4; ++ping) {
        clock.advance(24999ms);
        QCOMPARE(peer.pingsReceived(), ping - 1);
        clock.advance(1ms);
        QTRY_COMPARE(peer.pingsReceived(), ping);
        // The answer has to be in before the next step. Otherwise the 10 s limit for it would run
        // out during the 24,999 ms that follow and close a good connection.
        QTRY_COMPARE(pongs.size(), ping);
        QCOMPARE(realtime.state(), Realtime::State::online);
    }
    QCOMPARE(peer.connectionCount(), 1);
}

void TestRealtime::unansweredPingCloses()
{
    ManualClock clock;
    TokenSource tokens(clock);
    RawWebSocketPeer peer(RawWebSocketPeer::Mode::deaf);
    QVERIFY(peer.listen());
    Realtime realtime(tokens.access(peer.url()), clock, {});
    realtime.start();
    QTRY_COMPARE(realtime.state(), Realtime::State::online);

    clock.advance(25s);
    // Waits until the ping has really travelled; the peer reads it but sends no answer.
    QTRY_COMPARE(peer.pingsReceived(), 1);
    QCOMPARE(realtime.state(), Realtime::State::online);

    // Ten seconds for the answer, not a whole keep-alive interval.
    clock.advance(9999ms);
    QCOMPARE(realtime.state(), Realtime::State::online);
    clock.advance(1ms);
    // 25 s to the ping and 10 s for the answer: the connection is given up 35 s after it began.
    QCOMPARE(realtime.state(), Realtime::State::waiting);
    QVERIFY(!realtime.isOnline());
    QTRY_COMPARE(peer.openConnections(), 0);
    // No second ping went out, since the limit for the answer is shorter than the interval of 25
    // s.
    QCOMPARE(peer.pingsReceived(), 1);

    clock.advance(1s);
    QTRY_COMPARE(peer.connectionCount(), 2);
}

void TestRealtime::reconnectNowDropsAndConnectsAtOnce_data()
{
    QTest::addColumn<QString>("from");
    QTest::newRow("online") << "online";
    QTest::newRow("waiting a minute for the next attempt") << "waiting";
}

void TestRealtime::reconnectNowDropsAndConnectsAtOnce()
{
    QFETCH(QString, from);
    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    QVERIFY(server.listen());
    SameByteRandom fullDelays(0);
    Realtime realtime(tokens.access(server.url()), clock, withRandom(fullDelays));
    QSignalSpy events(&realtime, &Realtime::eventReceived);
    realtime.start();
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    QTRY_COMPARE(eventsOf(events), QStringList{QStringLiteral("resync")});

    if (from == QLatin1String("waiting")) {
        // Six failures in a row: the next attempt is a minute away.
        tokens.failure = networkError();
        server.closeAll();
        QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
        // The drop starts the 1 s delay, then the attempts at 1, 3, 7, 15, 31 and 63 s fail. The
        // seventh delay would be 64 s and is cut to 60 s.
        for (const auto delay : {1s, 2s, 4s, 8s, 16s, 32s})
            clock.advance(delay);
        QCOMPARE(realtime.state(), Realtime::State::waiting);
        QCOMPARE(realtime.nextAttempt(), clock.now().addSecs(60));
        tokens.failure.reset();
    }
    // 1 when coming from online, 7 when coming from waiting: the first connection and six
    // failures.
    const int asked = int(tokens.asked.size());
    realtime.reconnectNow();
    QCOMPARE(tokens.asked.size(), asked + 1);
    // The clock has not moved, so the attempt began inside reconnectNow() and not when a timer ran
    // out.
    QCOMPARE(tokens.asked.last(), clock.now());
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    QTRY_COMPARE(server.connectionCount(), 2);
    QTRY_COMPARE(server.openConnections(), 1);
    QTRY_COMPARE(eventsOf(events), (QStringList{"resync", "resync"}));
    // Counts connections that were made, not attempts: the six failures without a token do not add
    // to it.
    QCOMPARE(realtime.connectionCount(), 2);

    // The back-off starts again from one second.
    server.closeAll();
    QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
    // This connection has not held for 30 s, so the drop alone would not reset the delay;
    // reconnectNow() did. Without that the waiting row would show 60 s here.
    QCOMPARE(realtime.nextAttempt(), clock.now().addSecs(1));
}

void TestRealtime::suspendClosesPolitelyAndHolds()
{
    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    QVERIFY(server.listen());
    Realtime realtime(tokens.access(server.url()), clock, {});
    realtime.start();
    QTRY_COMPARE(realtime.state(), Realtime::State::online);

    realtime.suspend();
    // Held from the moment of the call, while the closing frame is still to be sent by the event
    // loop.
    QCOMPARE(realtime.state(), Realtime::State::held);
    QVERIFY(!realtime.isOnline());
    QTRY_COMPARE(server.closeCodes(), QList<int>{int(QWebSocketProtocol::CloseCodeGoingAway)});

    // Asleep, nothing is tried, however long the sleep.
    clock.advance(std::chrono::hours(3));
    QCOMPARE(tokens.asked.size(), 1);
    QCOMPARE(realtime.state(), Realtime::State::held);
    // An invalid time means that no attempt is planned.
    QVERIFY(!realtime.nextAttempt().isValid());

    // Ends the hold that suspend() began; no call to start() is needed.
    realtime.reconnectNow();
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    QCOMPARE(server.connectionCount(), 2);
}

void TestRealtime::noNetworkHoldsWithoutAttempts()
{
    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    QVERIFY(server.listen());
    Realtime realtime(tokens.access(server.url()), clock, {});
    QSignalSpy events(&realtime, &Realtime::eventReceived);
    realtime.start();
    QTRY_COMPARE(realtime.state(), Realtime::State::online);

    realtime.setNetworkDown(true);
    QCOMPARE(realtime.state(), Realtime::State::held);
    QCOMPARE(realtime.offline(), Realtime::Offline::noNetwork);
    QTRY_COMPARE(server.openConnections(), 0);
    // No spinning: neither the clock nor a wake makes an attempt while there is no network.
    clock.advance(10min);
    // Unlike after suspend(), this call does not end the hold: while the network is down it has no
    // effect on the state.
    realtime.reconnectNow();
    clock.advance(10min);
    QCOMPARE(tokens.asked.size(), 1);
    QCOMPARE(realtime.state(), Realtime::State::held);

    realtime.setNetworkDown(false);
    // The attempt begins within setNetworkDown(false), with no delay to wait for.
    QCOMPARE(tokens.asked.size(), 2);
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    QCOMPARE(realtime.offline(), Realtime::Offline::none);
    QTRY_COMPARE(eventsOf(events), (QStringList{"resync", "resync"}));

    // Started while there is no network, it waits for one.
    Realtime later(tokens.access(server.url()), clock, {});
    // Comes before start(), so the first attempt is held back as well: the count of asks below
    // stays at 2.
    later.setNetworkDown(true);
    later.start();
    QCOMPARE(later.state(), Realtime::State::held);
    QCOMPARE(tokens.asked.size(), 2);
    later.setNetworkDown(false);
    QTRY_COMPARE(later.state(), Realtime::State::online);
}

void TestRealtime::offlineReasons_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<Realtime::Offline>("offline");

    QTest::newRow("no answer") << QString(norvi::ErrorCode::network) << Realtime::Offline::unreachable;
    QTest::newRow("service error") << QString(norvi::ErrorCode::maintenance)
                                   << Realtime::Offline::unreachable;
    QTest::newRow("proxy") << QString(norvi::ErrorCode::proxyRefused) << Realtime::Offline::proxyRefused;
    QTest::newRow("captive portal") << QString(norvi::ErrorCode::networkSignIn)
                                    << Realtime::Offline::networkSignIn;
}

void TestRealtime::offlineReasons()
{
    QFETCH(QString, code);
    QFETCH(Realtime::Offline, offline);
    ManualClock clock;
    TokenSource tokens(clock);
    // The status is 0 in all rows, so the reason can come from the error code alone.
    tokens.failure = ApiException(code, QStringLiteral("failed"), 0);
    SameByteRandom fullDelays(0);
    Realtime realtime(tokens.access(QUrl(QStringLiteral("ws://127.0.0.1:9/api/v1/ws"))), clock,
                      withRandom(fullDelays));
    QSignalSpy status(&realtime, &Realtime::statusChanged);
    realtime.start();
    QTRY_COMPARE(realtime.state(), Realtime::State::waiting);
    QCOMPARE(realtime.offline(), offline);
    // With delays at full length the time is exact; with jitter it could be up to a quarter
    // earlier.
    QCOMPARE(realtime.nextAttempt(), clock.now().addSecs(1));
    QVERIFY(!status.isEmpty());
    status.clear();
    clock.advance(1s);
    // The second failure ends in the same state for the same reason, but with a later time. The
    // status signal must still come, or a text showing the next attempt would go stale.
    QTRY_COMPARE(realtime.nextAttempt(), clock.now().addSecs(2));
    QVERIFY(!status.isEmpty());
}

void TestRealtime::stopWhileWaitingForRetry()
{
    ManualClock clock;
    TokenSource tokens(clock);
    tokens.failure = networkError();
    Realtime realtime(tokens.access(QUrl(QStringLiteral("ws://127.0.0.1:9/api/v1/ws"))), clock, {});

    realtime.start();
    // Enough for exactly one retry. With jitter it comes after 750 to 1000 ms, and the one after
    // it no sooner than 1500 ms later.
    clock.advance(1s);
    QCOMPARE(realtime.state(), Realtime::State::waiting);
    auto stopped = start(realtime.stop());
    // There is no socket to close while waiting, so the stop is finished before the call returns.
    QVERIFY(stopped->done);
    QCOMPARE(realtime.state(), Realtime::State::idle);
    QCOMPARE(clock.activeTimers(), 0);

    clock.advance(10min);
    // The first attempt and one retry; the retry that was planned when the channel stopped never
    // runs.
    QCOMPARE(tokens.asked.size(), 2);
    QVERIFY(!realtime.isOnline());
}

void TestRealtime::stopWhileTokenIsOnItsWay()
{
    ManualClock clock;
    TokenSource tokens(clock);
    tokens.held = true;
    LocalEventServer server;
    QVERIFY(server.listen());
    Realtime realtime(tokens.access(server.url()), clock, {});
    QSignalSpy events(&realtime, &Realtime::eventReceived);

    realtime.start();
    QCOMPARE(realtime.state(), Realtime::State::connecting);
    auto stopped = start(realtime.stop());
    // The stop does not wait for the token. The attempt stays suspended and has to find out on its
    // own that it is no longer wanted.
    QVERIFY(stopped->done);

    Q_EMIT tokens.released(QStringLiteral("tok-late"));
    // The waiting attempt resumes from the event loop.
    QCoreApplication::processEvents();
    QCOMPARE(tokens.asked.size(), 1);
    QCOMPARE(realtime.state(), Realtime::State::idle);
    // The late token is thrown away: the attempt ends without opening a socket or starting a
    // timer.
    QVERIFY(realtime.findChildren<QWebSocket *>().isEmpty());
    QCOMPARE(clock.activeTimers(), 0);
    clock.advance(10min);
    QCoreApplication::processEvents();
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(events.isEmpty());
}

void TestRealtime::restartWhileTokenIsOnItsWay()
{
    ManualClock clock;
    TokenSource tokens(clock);
    tokens.held = true;
    LocalEventServer server;
    QVERIFY(server.listen());
    Realtime realtime(tokens.access(server.url()), clock, {});

    realtime.start();
    start(realtime.stop());
    realtime.start();
    // Both attempts are now suspended on the same signal, the stopped one and the current one.
    QCOMPARE(tokens.asked.size(), 2);
    // Both waiters get their answer; only the attempt of the current start() goes on.
    // Later asks are answered at once: a held one would leave its waiter suspended after the test.
    tokens.held = false;
    Q_EMIT tokens.released(QStringLiteral("tok-1"));
    QTRY_COMPARE(realtime.state(), Realtime::State::online);
    // Gives a second connection time to appear; the server must still have seen just one.
    clock.advance(1min);
    QCOMPARE(server.connectionCount(), 1);
}

void TestRealtime::stopWhileHandshaking()
{
    ManualClock clock;
    TokenSource tokens(clock);
    RawWebSocketPeer peer(RawWebSocketPeer::Mode::silent);
    QVERIFY(peer.listen());
    Realtime realtime(tokens.access(peer.url()), clock, {});

    realtime.start();
    // Waits until the request has reached the peer, so that stop() falls in the middle of the
    // handshake.
    QTRY_COMPARE(peer.handshakeCount(), 1);
    auto stopped = start(realtime.stop());
    QVERIFY(stopped->done);
    QCOMPARE(realtime.state(), Realtime::State::idle);
    QTRY_COMPARE(peer.openConnections(), 0);
    // The 20 s limit of the handshake must go with the attempt, or it would fire on a stopped
    // channel.
    QCOMPARE(clock.activeTimers(), 0);
    clock.advance(10min);
    QCOMPARE(peer.connectionCount(), 1);
}

void TestRealtime::stopWhileOnline_data()
{
    QTest::addColumn<bool>("peerAnswersClose");
    QTest::newRow("polite peer") << true;
    QTest::newRow("peer that never answers") << false;
}

void TestRealtime::stopWhileOnline()
{
    QFETCH(bool, peerAnswersClose);

    ManualClock clock;
    TokenSource tokens(clock);
    LocalEventServer server;
    RawWebSocketPeer peer(RawWebSocketPeer::Mode::deaf);
    QVERIFY(server.listen());
    QVERIFY(peer.listen());
    // Kept in a variable because the test needs the channel's own closeTimeout further down.
    const Realtime::Options options;
    Realtime realtime(tokens.access(peerAnswersClose ? server.url() : peer.url()), clock, options);
    QSignalSpy online(&realtime, &Realtime::onlineChanged);
    realtime.start();
    QTRY_COMPARE(realtime.state(), Realtime::State::online);

    auto stopped = start(realtime.stop());
    // Idle at once, although the stop is still waiting for the peer to answer the close.
    QCOMPARE(realtime.state(), Realtime::State::idle);
    QVERIFY(!realtime.isOnline());
    if (peerAnswersClose) {
        QTRY_VERIFY(stopped->done);
        // A wanted end closes as normal, whereas suspend() closes as going away.
        QTRY_COMPARE(server.closeCodes(), QList<int>{QWebSocketProtocol::CloseCodeNormal});
    } else {
        // The close frame must be out before the clock moves. This peer does not answer it, so
        // closeTimeout is what lets the stop finish and drops the socket.
        QTRY_COMPARE(peer.closeFramesReceived(), 1);
        clock.advance(options.closeTimeout);
        QTRY_VERIFY(stopped->done);
        QTRY_COMPARE(peer.openConnections(), 0);
    }
    // Once on and once off: the end of the closing must not signal offline a second time.
    QCOMPARE(online.size(), 2);
    clock.advance(10min);
    QCOMPARE(tokens.asked.size(), 1);
}

QTEST_GUILESS_MAIN(TestRealtime)
#include "TestRealtime.moc"
