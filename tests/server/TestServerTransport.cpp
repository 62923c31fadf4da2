// The transport of the reference service: error answers, bounds, the control switch, armed
// faults, and the binaries themselves (listening line, state kept in a file, control tool).
#include "ServerProcess.h"
#include "ServerTestKit.h"
#include "Signing.h"

#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvi;
using namespace norvi::server;
using namespace norvi::server::test;
using norvi::test::ServerProcess;

namespace {

// devctl() fills this by position, so the order of the members matters: swapping out and err would
// still compile and would silently exchange the two streams.
struct ToolRun
{
    // Stays -1 only in a ToolRun that is not filled by devctl(), which overwrites it with the exit
    // code of the process.
    int exitCode = -1;
    QString out;
    QString err;
};

// The status code of a GET written byte for byte, so that the head is exactly the one given
// (Host included, or left out).
int rawStatus(quint16 port, const QByteArray &path, const QByteArray &headers)
{
    // Three kinds of result: -1 when no connection came about, 0 when no HTTP/1.1 status line
    // arrived, otherwise the status. Neither -1 nor 0 is expected by a test, so both failures show
    // up in the caller's QCOMPARE.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return -1;
    // Each header passed in must end in its own CRLF, because "Connection: close" is appended
    // directly behind it. With empty headers the request line is followed by that one header
    // alone.
    socket.write("GET " + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n");
    QByteArray answer;
    // qWaitFor keeps the event loop turning while it waits. The first CRLF is enough to stop,
    // since only the status line is read; a connection that ends early stops the wait as well.
    const bool ended = QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return answer.contains("\r\n") || socket.state() != QAbstractSocket::ConnectedState;
        },
        5000);
    answer += socket.readAll();
    if (!ended || !answer.startsWith("HTTP/1.1 "))
        return 0;
    // "HTTP/1.1 " is 9 characters long, so for "HTTP/1.1 403 Forbidden" the three characters from
    // position 9 are "403".
    return answer.mid(9, 3).toInt();
}

// Runs the control tool once against server and collects what it printed. The wait blocks this
// thread without running its event loop, so callers point it at a server in a process of its own
// (ServerProcess), not at a ServerHarness living in this thread.
ToolRun devctl(const QString &server, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(NORVI_DEVCTL_BIN),
                  QStringList{QStringLiteral("--server"), server} + arguments);
    process.waitForFinished(20000);
    return ToolRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                   QString::fromUtf8(process.readAllStandardError())};
}
// A connection from a chosen loopback address that writes what the test says when it says it.
struct RawConnection
{
    // Binding before connecting fixes the address the service sees as the source, which is what
    // the per-address cap counts. A failed connect is not reported here: the caller has to look at
    // socket.state() or at what arrives.
    explicit RawConnection(quint16 port, const QHostAddress &source = QHostAddress::LocalHost)
    {
        socket.bind(source);
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }
    // Waits until the answer holds text or the connection closed; returns all that arrived.
    QByteArray waitFor(const QByteArray &text, int timeoutMs = 5000)
    {
        // What arrived is what the caller checks, whether or not the wait ended early.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                // answer keeps growing over all calls, so a text that an earlier call already
                // received ends a later wait at once. Waiting for a second answer needs a text the
                // first one did not contain.
                answer += socket.readAll();
                return answer.contains(text) || socket.state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs));
        answer += socket.readAll();
        return answer;
    }
    // Goes on reading while it waits, so an answer written just before the close is in answer
    // afterwards. False means the connection was still open when the time ran out.
    bool waitClosed(int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return socket.state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
    }

    QTcpSocket socket;
    // Everything received since connecting, never cleared. On a connection kept open it can hold
    // several HTTP answers one after the other.
    QByteArray answer;
};

// Has no "Connection: close", so under HTTP/1.1 the connection stays open after the answer. The
// cap test needs that to hold its connections, and the stall test to begin a second request on the
// same one.
const QByteArray HandleCheck = "GET /api/v1/handles/vera HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
} // namespace

// Qt Test runs the private slots in order of declaration and calls each one once per row of the
// _data slot with the same name. Every test starts a server of its own, so no test depends on what
// another left behind.
class TestServerTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorAnswers_data();
    void errorAnswers();
    void linkedPages_data();
    void linkedPages();
    void oversizedRequests_data();
    void oversizedRequests();
    void stalledRequestsAreClosed_data();
    void stalledRequestsAreClosed();
    void connectionsPerAddressAreCapped();
    void controlNeedsSwitchAndNoOrigin();
    void controlOnlyForLoopbackNames_data();
    void controlOnlyForLoopbackNames();
    void delayFault();
    void forcedAnswerFault();
    void stallFault();
    void bodyStallFault();
    void droppedWebsockets();
    void silencedWebsockets();
    void oversizedWebsocketMessages_data();
    void oversizedWebsocketMessages();
    void binaryKeepsStateAcrossRestarts();
    void binaryRefusesBadArguments_data();
    void binaryRefusesBadArguments();
    void controlToolDrivesFlows();
};

void TestServerTransport::errorAnswers_data()
{
    // The names and types here must match the QFETCH lines of errorAnswers(), and each row must
    // stream its values in this column order; a mismatch only shows at run time.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body"); // sent as is; empty: no body
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    // Qt Test stores a plain string literal as a QString, which suits path and code. The
    // QByteArray columns therefore need their values wrapped explicitly.
    QTest::newRow("unknown operation")
        << QByteArray("GET") << "/api/v1/nothing" << QByteArray() << 404 << "NOT_FOUND";
    QTest::newRow("outside the API") << QByteArray("GET") << "/index.html" << QByteArray() << 404
                                     << "NOT_FOUND";
    QTest::newRow("wrong method") << QByteArray("PUT") << "/api/v1/me" << QByteArray() << 405
                                  << "METHOD_NOT_ALLOWED";
    QTest::newRow("body not JSON") << QByteArray("POST") << "/api/v1/signup/device"
                                   << QByteArray("{\"handle\":") << 400 << "VALIDATION";
    QTest::newRow("body an array") << QByteArray("POST") << "/api/v1/signup/device" << QByteArray("[1,2]")
                                   << 400 << "VALIDATION";
    // 2000 opening and 2000 closing brackets are well-formed JSON, but not an object. A parser
    // that recurses would go 2000 levels down on it, and the service must still answer with an
    // ordinary 400.
    QTest::newRow("body nested deeply")
        << QByteArray("POST") << "/api/v1/signup/device" << (QByteArray(2000, '[') + QByteArray(2000, ']'))
        << 400 << "VALIDATION";
    // handle is a number and displayName an array, while locale has the right type. The JSON
    // parses, so the refusal has to come from checking the members.
    QTest::newRow("member of the wrong type")
        << QByteArray("POST") << "/api/v1/signup/device"
        << QByteArray(R"({"handle":7,"displayName":[],"locale":"en"})") << 400 << "VALIDATION";
    // 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed
    // one, where a plain conversion would give -1. It must be refused, not turned into a step
    // backwards.
    QTest::newRow("number too large")
        << QByteArray("POST") << "/control/v1/clock/advance"
        << QByteArray(R"({"seconds":18446744073709551615})") << 400 << "VALIDATION";
    QTest::newRow("websocket path without upgrade")
        << QByteArray("GET") << "/api/v1/ws" << QByteArray() << 426 << "UPGRADE_REQUIRED";
    // A handle of 300 characters is answered like an unknown path, with 404, and not with a
    // validation error.
    QTest::newRow("handle path too long")
        << QByteArray("GET") << QStringLiteral("/api/v1/handles/") + repeated(300) << QByteArray() << 404
        << "NOT_FOUND";
}

void TestServerTransport::errorAnswers()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);

    ServerHarness server;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.baseUrl() + path));
    request.setRawHeader("Content-Type", "application/json");
    // sendCustomRequest takes the method as text, so one call serves GET, PUT and POST rows alike,
    // with or without a body.
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    // Attaching the spy after sending loses nothing: the reply finishes from the event loop, which
    // does not run again until finished.wait().
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("application/json"));
    const QByteArray raw = reply->readAll();
    const Json answer = Json::parse(raw.toStdString());
    // The answer is an object with the single member "error"; nothing may stand beside it.
    QCOMPARE(answer.size(), size_t(1));
    QCOMPARE(text(answer["error"]["code"]), code);
    QVERIFY(!text(answer["error"]["message"]).isEmpty());
    // Checked in both directions: a VALIDATION answer must carry details, and an answer with
    // another code must not.
    QCOMPARE(answer["error"].contains("details"), code == QLatin1String("VALIDATION"));
    if (answer["error"].contains("details")) {
        // details maps each field name to a non-empty array of strings. The field name is passed
        // as the failure message, so a failing row tells which field broke the shape.
        for (const auto &[field, problems] : answer["error"]["details"].items()) {
            QVERIFY2(problems.is_array() && !problems.empty(), field.c_str());
            for (const Json &problem : problems)
                QVERIFY(problem.is_string());
        }
    }
    reply->deleteLater();
    // The service is still there.
    QCOMPARE(server.get(QStringLiteral("/api/v1/handles/vera")).status, 200);
}

void TestServerTransport::linkedPages_data()
{
    QTest::addColumn<QString>("path");
    // These paths lie outside /api/v1 and yet answer with a page, unlike /index.html in
    // errorAnswers_data(), which gets 404.
    QTest::newRow("account website") << QStringLiteral("/account");
    QTest::newRow("product page") << QStringLiteral("/products/vpn");
    QTest::newRow("invitation link") << QStringLiteral("/contacts/accept?code=ABCD1234");
}

void TestServerTransport::linkedPages()
{
    QFETCH(QString, path);
    ServerHarness server;
    const Reply reply = server.request("GET", path);
    QCOMPARE(reply.status, 200);
    // The body is HTML, so it is checked through raw and not through the parsed body.
    QVERIFY(reply.raw.startsWith("<!doctype html>"));
    QVERIFY(reply.raw.contains("norvi-devctl"));
}

void TestServerTransport::oversizedRequests_data()
{
    QTest::addColumn<bool>("announceOnly");
    QTest::newRow("large body") << false;
    QTest::newRow("huge announced length") << true;
}

void TestServerTransport::oversizedRequests()
{
    QFETCH(bool, announceOnly);
    ServerOptions options = ServerHarness::defaults();
    // 64 KiB, or 65536 bytes, is small enough for the test to exceed quickly: the large body row
    // sends a handle of 200 * 1024 = 204800 characters, more than three times the limit.
    options.maxRequestBytes = 64 * 1024;
    ServerHarness server(options);

    if (announceOnly) {
        // The head alone is refused, before any body arrives.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.server().port());
        QVERIFY(socket.waitForConnected(5000));
        // 9999999999 is above 4294967295, the largest 32-bit value, so the announced length must
        // be compared without being cut to 32 bits. Not one byte of the body is sent.
        socket.write("POST /api/v1/signup/device HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                     "Content-Length: 9999999999\r\n\r\n");
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                // A connection that closes ends the wait too, so a missing answer fails at the
                // status check below, which prints what did arrive.
                return answer.contains("PAYLOAD_TOO_LARGE") ||
                       socket.state() != QAbstractSocket::ConnectedState;
            },
            5000));
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
    } else {
        const Json body = {{"handle", repeated(200 * 1024).toStdString()}};
        const Reply reply = server.post(QStringLiteral("/api/v1/signup/device"), body);
        // Whether the answer or the closed connection reaches the sender first depends on timing.
        QVERIFY2(reply.status == 413 || reply.status == 0, reply.raw.constData());
        // Status 0 is the case where the close came first. There is no error body then, so the
        // code can only be checked for a real 413.
        if (reply.status == 413)
            QCOMPARE(reply.code(), QStringLiteral("PAYLOAD_TOO_LARGE"));
    }
    QCOMPARE(server.get(QStringLiteral("/api/v1/handles/vera")).status, 200);
}

void TestServerTransport::stalledRequestsAreClosed_data()
{
    QTest::addColumn<QByteArrayList>("parts");
    QTest::addColumn<bool>("answered");
    // Content-Length 2 is exactly the length of "{}". The head is complete by itself, and the rows
    // differ in how much of these two bytes follows, or in how much of a head is sent at all.
    const QByteArray head = "POST /api/v1/device/challenge HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n";
    // Each part is written a short moment after the one before.
    QTest::newRow("slow but whole in time") << QByteArrayList{head, "{", "}"} << true;
    QTest::newRow("body stalls") << QByteArrayList{head + "{"} << false;
    QTest::newRow("head never ends") << QByteArrayList{"POST /api/v1/device/challenge HTTP/1.1\r\nHost: "}
                                     << false;
    // With an empty list the writing loop never runs. A connection that stays silent from the
    // start must still get its 408.
    QTest::newRow("nothing sent") << QByteArrayList{} << false;
    // The first request is answered with 200 and leaves the connection open; the second head lacks
    // its closing blank line. The deadline must hold for later requests on a connection, not just
    // for the first.
    QTest::newRow("second request stalls")
        << QByteArrayList{HandleCheck, "GET /api/v1/handles/anna HTTP/1.1\r\n"} << false;
}

void TestServerTransport::stalledRequestsAreClosed()
{
    QFETCH(QByteArrayList, parts);
    QFETCH(bool, answered);
    ServerOptions options = ServerHarness::defaults();
    // The slow row waits 30 ms after each of its three parts, about 90 ms in all, and so stays
    // well inside 500 ms. Shortening this deadline much would make that row depend on timing.
    options.requestTimeoutMs = 500;
    ServerHarness server(options);

    RawConnection connection(server.server().port());
    QVERIFY(connection.socket.state() == QAbstractSocket::ConnectedState);
    for (const QByteArray &part : parts) {
        connection.socket.write(part);
        // flush() hands the part to the system now; without it the part could stay in the socket's
        // buffer. The short wait then makes it likely that the service reads the parts separately.
        connection.socket.flush();
        QTest::qWait(30);
    }
    if (answered) {
        QVERIFY2(connection.waitFor("\"challenge\"").startsWith("HTTP/1.1 200"),
                 connection.answer.constData());
        return;
    }
    // Answered 408 and closed at the deadline, not left open.
    QVERIFY(connection.waitClosed());
    // In the row with two requests answer holds a 200 followed by the 408, so the last status line
    // is the one to check. Where nothing was answered before, the last is also the first; -1 means
    // that no answer came.
    const qsizetype last = connection.answer.lastIndexOf("HTTP/1.1 ");
    QVERIFY2(last >= 0 && connection.answer.mid(last).startsWith("HTTP/1.1 408"),
             connection.answer.constData());
    QVERIFY(connection.answer.contains("REQUEST_TIMEOUT"));
    // The service itself goes on.
    QCOMPARE(server.get(QStringLiteral("/api/v1/handles/vera")).status, 200);
}

void TestServerTransport::connectionsPerAddressAreCapped()
{
    ServerOptions options = ServerHarness::defaults();
    options.maxConnectionsPerSource = 4;
    ServerHarness server(options);
    const quint16 port = server.server().port();

    // Four connections kept open from one address, each answered once so the service holds it.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(port, loopback(2)));
        held.back()->socket.write(HandleCheck);
        QVERIFY(held.back()->waitFor("\"available\"").startsWith("HTTP/1.1 200"));
    }
    // One more from there is refused and closed; another address is served as always.
    RawConnection fifth(port, loopback(2));
    QVERIFY(fifth.waitClosed());
    QVERIFY2(fifth.answer.startsWith("HTTP/1.1 429"), fifth.answer.constData());
    QVERIFY(fifth.answer.contains("RATE_LIMITED"));
    QCOMPARE(server.requestFrom(loopback(3), "GET", QStringLiteral("/api/v1/handles/vera")).status, 200);

    // Once one closes, the address may open one again.
    held.front()->socket.disconnectFromHost();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return server.requestFrom(loopback(2), "GET", QStringLiteral("/api/v1/handles/vera")).status ==
                   200;
        },
        5000));
}

void TestServerTransport::controlNeedsSwitchAndNoOrigin()
{
    ServerOptions options = ServerHarness::defaults();
    // With the switch off, control paths answer 404 NOT_FOUND, the same as an operation that does
    // not exist, so nothing tells the caller that there is a switch.
    options.control = false;
    ServerHarness closed(options);
    QCOMPARE(closed.controlReply("GET", QStringLiteral("/clock")).code(), QStringLiteral("NOT_FOUND"));
    QCOMPARE(closed.controlReply("POST", QStringLiteral("/accounts"), Json{{"handle", "x1x"}}).status, 404);

    ServerHarness open;
    QCOMPARE(open.controlReply("GET", QStringLiteral("/clock")).status, 200);
    // A web page in a browser on this machine cannot reach it.
    const Reply fromPage =
        open.request("POST", QStringLiteral("/control/v1/accounts"),
                     Json{{"handle", "evil"}, {"displayName", "E"}}, {{"Origin", "http://attacker.example"}});
    QCOMPARE(fromPage.status, 403);
    // The 403 alone would not show that nothing happened. That the handle is still available
    // proves that the refused request created no account.
    QCOMPARE(open.get(QStringLiteral("/api/v1/handles/evil")).body["available"].get<bool>(), true);
}

void TestServerTransport::controlOnlyForLoopbackNames_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");

    // {port} is a placeholder: the port is known only once the server of the row is running, and
    // the test fills it in then.
    QTest::newRow("127.0.0.1 with port") << QByteArray("Host: 127.0.0.1:{port}\r\n") << 200;
    QTest::newRow("localhost without port") << QByteArray("Host: localhost\r\n") << 200;
    QTest::newRow("localhost in capitals") << QByteArray("Host: LocalHost:{port}\r\n") << 200;
    // The connection itself is made to the IPv4 loopback address in every row. Only the name in
    // the header differs, so this row is about reading the bracketed IPv6 form, whose own colons
    // must not be taken for the start of a port.
    QTest::newRow("[::1] with port") << QByteArray("Host: [::1]:{port}\r\n") << 200;
    QTest::newRow("[::1] without port") << QByteArray("Host: [::1]\r\n") << 200;
    // A page's own name pointed at 127.0.0.1 by its DNS server.
    QTest::newRow("rebound name") << QByteArray("Host: attacker.example:{port}\r\n") << 403;
    QTest::newRow("loopback name as a prefix") << QByteArray("Host: localhost.attacker.example\r\n") << 403;
    QTest::newRow("loopback address as a prefix")
        << QByteArray("Host: 127.0.0.1.nip.example:{port}\r\n") << 403;
    QTest::newRow("port that is not a number")
        << QByteArray("Host: localhost:80@attacker.example\r\n") << 403;
    QTest::newRow("no Host") << QByteArray() << 403;
    // The Host would be accepted by itself. An Origin header leads to 403 even when it names this
    // very server.
    QTest::newRow("loopback Host, page Origin")
        << QByteArray("Host: 127.0.0.1:{port}\r\nOrigin: http://127.0.0.1:{port}\r\n") << 403;
}

void TestServerTransport::controlOnlyForLoopbackNames()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    ServerHarness server;
    const quint16 port = server.server().port();
    // Replaces every occurrence, which the last row needs: it has the port in Host and again in
    // Origin.
    headers.replace("{port}", QByteArray::number(port));
    QCOMPARE(rawStatus(port, "/control/v1/clock", headers), status);
    // The API itself does not care which name reached it.
    if (headers.contains("Host"))
        QCOMPARE(rawStatus(port, "/api/v1/handles/vera", headers), 200);
}

void TestServerTransport::delayFault()
{
    ServerHarness server;
    // The path is given without /api/v1 and matches the longer /api/v1/handles/vera. With count 1
    // the fault is spent on the first request it matches.
    server.control("POST", QStringLiteral("/faults"),
                   Json{{"delayMs", 400}, {"count", 1}, {"path", "/handles"}});
    // Started after arming, so that the time measured is that of the delayed request alone.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(server.get(QStringLiteral("/api/v1/handles/vera")).status, 200);
    QVERIFY(timer.elapsed() >= 400);
    // Used up after one answer.
    QVERIFY(server.control("GET", QStringLiteral("/faults"))["delay"].is_null());

    // The control surface itself is never slowed down: it answers well within the delay.
    server.control("POST", QStringLiteral("/faults"), Json{{"delayMs", 8000}});
    QCOMPARE(server.request("GET", QStringLiteral("/control/v1/faults"), std::nullopt, {}, 6000).status, 200);
    const Reply slow = server.request("GET", QStringLiteral("/api/v1/handles/vera"), std::nullopt, {}, 1000);
    QCOMPARE(slow.error, QStringLiteral("timeout"));
    server.control("DELETE", QStringLiteral("/faults"));
}

void TestServerTransport::forcedAnswerFault()
{
    ServerHarness server;
    // With count 2 the first two challenges get the forced 503 and the third is answered normally.
    // status and code of the fault appear unchanged in the answer.
    server.control(
        "POST", QStringLiteral("/faults"),
        Json{{"status", 503}, {"code", "MAINTENANCE"}, {"count", 2}, {"path", "/device/challenge"}});
    for (int i = 0; i < 2; ++i) {
        const Reply reply = server.post(QStringLiteral("/api/v1/device/challenge"));
        QCOMPARE(reply.status, 503);
        QCOMPARE(reply.code(), QStringLiteral("MAINTENANCE"));
    }
    QCOMPARE(server.post(QStringLiteral("/api/v1/device/challenge")).status, 200);

    // Without count the fault acts once, and without path it applies to whichever API request
    // comes next: the first GET gets 401 and the second 200.
    server.control("POST", QStringLiteral("/faults"), Json{{"status", 401}, {"code", "UNAUTHORIZED"}});
    QCOMPARE(server.get(QStringLiteral("/api/v1/handles/vera")).status, 401);
    QCOMPARE(server.get(QStringLiteral("/api/v1/handles/vera")).status, 200);
}

void TestServerTransport::stallFault()
{
    ServerHarness server;
    server.control("POST", QStringLiteral("/faults"), Json{{"stall", true}});
    const Reply stalled =
        server.request("GET", QStringLiteral("/api/v1/handles/vera"), std::nullopt, {}, 1000);
    QCOMPARE(stalled.status, 0);
    QCOMPARE(stalled.error, QStringLiteral("timeout"));
    QCOMPARE(server.get(QStringLiteral("/api/v1/handles/vera")).status, 200);

    // Clearing the faults lets go of a connection still held.
    server.control("POST", QStringLiteral("/faults"), Json{{"stall", true}});
    QNetworkAccessManager network;
    QNetworkReply *held =
        network.get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/api/v1/handles/x"))));
    QSignalSpy finished(held, &QNetworkReply::finished);
    // Besides showing that the request is held, this wait runs the event loop that sends it.
    // Without it the DELETE below could clear the fault before the request arrives.
    QVERIFY(!finished.wait(300));
    server.control("DELETE", QStringLiteral("/faults"));
    // The client sees the connection close (and may repeat the request on a new one); that may
    // already have happened while the control call above waited for its answer.
    QTRY_VERIFY(held->isFinished());
    held->deleteLater();
}

void TestServerTransport::bodyStallFault()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    server.control("POST", QStringLiteral("/faults"), Json{{"stallBody", true}, {"path", "/device/session"}});

    // The challenge is not held (another path); the session answer starts and stops.
    const QString challenge = text(server.post(QStringLiteral("/api/v1/device/challenge")).body["challenge"]);
    QVERIFY(!challenge.isEmpty());
    // The session request is built by hand because the test has to see the raw bytes of half an
    // answer. The signature covers the device id and this challenge, so the challenge must be
    // fetched first and used here unchanged.
    const Json body = {
        {"deviceId", device.deviceId().toStdString()},
        {"challenge", challenge.toStdString()},
        {"signature", device.sign(signing::sessionMessage(device.deviceId(), challenge)).toStdString()}};
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.server().port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("POST /api/v1/device/session HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
    QByteArray answer;
    // The condition holds once the blank line after the head is followed by the first byte of the
    // body. It is evaluated repeatedly, and each pass appends only what is new, so the side effect
    // inside the macro does no harm.
    QTRY_VERIFY((answer += socket.readAll()).contains("\r\n\r\n{"));
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    // The blank line "\r\n\r\n" is 4 bytes long, so headEnd is the position of the first byte of
    // the body and answer.size() - headEnd the number of body bytes received.
    const qsizetype headEnd = answer.indexOf("\r\n\r\n") + 4;
    const auto length = QRegularExpression(QStringLiteral("Content-Length: (\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption)
                            .match(QString::fromLatin1(answer.left(headEnd)));
    QVERIFY(length.hasMatch());
    // If the head announced 90 bytes and 40 had arrived, this would compare 40 with 90. Equal
    // numbers would mean that the body was not held back.
    QVERIFY(answer.size() - headEnd < length.captured(1).toLongLong());
    // The fault leaves the list when it takes hold of an answer, not when that answer ends: the
    // connection is still held at this point.
    QCOMPARE(server.control("GET", QStringLiteral("/faults"))["bodyStalls"].size(), size_t(0));

    // Clearing the faults closes the held connection; the rest of the body never came.
    server.control("DELETE", QStringLiteral("/faults"));
    QTRY_VERIFY(socket.state() == QAbstractSocket::UnconnectedState);
    answer += socket.readAll();
    // Compared again after the close, so that a service which sent the rest of the body while
    // closing would be caught.
    QVERIFY(answer.size() - headEnd < length.captured(1).toLongLong());
    // Used up after one answer.
    QCOMPARE(device.session().status, 200);

    // A client's HTTP stack sees the answer begin (status and headers), then waits for the rest.
    server.control("POST", QStringLiteral("/faults"), Json{{"stallBody", true}, {"path", "/handles"}});
    QNetworkAccessManager network;
    QNetworkReply *reply =
        network.get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/api/v1/handles/vera"))));
    // metaDataChanged is emitted when status and headers have been read, which comes before
    // finished. That makes it possible to look at the reply while its body is still missing.
    QSignalSpy head(reply, &QNetworkReply::metaDataChanged);
    QVERIFY(head.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(!reply->isFinished());
    server.control("DELETE", QStringLiteral("/faults"));
    // Qt's HTTP stack ends such a reply without an error; only the length shows the body is cut.
    QTRY_VERIFY(reply->isFinished());
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    QVERIFY(announced > 0);
    QVERIFY(reply->readAll().size() < announced);
    delete reply;
}

void TestServerTransport::droppedWebsockets()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    const auto socket = device.openSocket();
    QVERIFY(socket.connected);
    // The client can see the handshake complete before the service has registered the socket, so
    // this is polled. Dropping any earlier could find nothing to drop.
    QTRY_VERIFY(server.server().service().events().isOnline(device.deviceId()));
    QCOMPARE(server.control("POST", QStringLiteral("/websockets/drop"))["dropped"].get<int>(), 1);
    QVERIFY(socket.log->waitClosed());
    QVERIFY(socket.log->events().isEmpty());
    // Not polled, unlike above: once the client has seen the close, the service must already count
    // the device as offline.
    QVERIFY(!server.server().service().events().isOnline(device.deviceId()));
    QVERIFY(device.openSocket().connected);
}

void TestServerTransport::silencedWebsockets()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    const auto silent = device.openSocket();
    QVERIFY(silent.connected);
    QTRY_VERIFY(server.server().service().events().isOnline(device.deviceId()));
    // Silences the sockets open at this moment and returns their number, so the fresh socket must
    // not be opened before this call.
    QCOMPARE(server.control("POST", QStringLiteral("/websockets/silence"))["silenced"].get<int>(), 1);

    // A socket opened afterwards is an ordinary one: it gets the event and its pong, the silent
    // one neither, and stays open.
    const auto fresh = device.openSocket();
    QVERIFY(fresh.connected);
    QSignalSpy silentPongs(silent.socket.get(), &QWebSocket::pong);
    QSignalSpy freshPongs(fresh.socket.get(), &QWebSocket::pong);
    silent.socket->ping();
    fresh.socket->ping();
    QVERIFY(freshPongs.wait(5000));
    const Json sent = server.control("POST", QStringLiteral("/events"), Json{{"event", "security.changed"}});
    // The device has two open sockets, but only the fresh one counts as delivered to.
    QCOMPARE(sent["delivered"].get<int>(), 1);
    QTRY_COMPARE(fresh.log->events(), QStringList{QStringLiteral("security.changed")});
    // The checks below are for things that must not happen. The pause gives a late pong or event
    // time to arrive, without which they could pass too early.
    QTest::qWait(200);
    QCOMPARE(silentPongs.size(), 0);
    QVERIFY(silent.log->events().isEmpty());
    QVERIFY(!silent.log->closed());

    // Its end is still noticed when the client lets it go.
    fresh.socket->abort();
    silent.socket->abort();
    // Online is asked per device, not per socket, so it turns false only once the service has
    // noticed the end of both, the silent one included.
    QTRY_VERIFY(!server.server().service().events().isOnline(device.deviceId()));
    QCOMPARE(server.server().service().events().connectionCount(), 0);
}

void TestServerTransport::oversizedWebsocketMessages_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<bool>("closes");

    // 70 * 1024 = 71680 bytes exceed the limit of 65536, and the frame size of 512 KiB keeps them
    // in a single frame.
    QTest::newRow("one frame over 64 KiB") << 70 * 1024 << 512 * 1024 << true;
    // 80 KiB in frames of 4 KiB make 20 frames, each far below the limit. Only a check on the sum
    // over the whole message can refuse this one.
    QTest::newRow("small frames adding up over 64 KiB") << 80 * 1024 << 4 * 1024 << true;
    QTest::newRow("just under 64 KiB") << 60 * 1024 << 512 * 1024 << false;
}

void TestServerTransport::oversizedWebsocketMessages()
{
    QFETCH(int, bytes);
    QFETCH(int, frameBytes);
    QFETCH(bool, closes);

    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    const auto socket = device.openSocket();
    QVERIFY(socket.connected);
    socket.socket->setOutgoingFrameSize(quint64(frameBytes));
    QSignalSpy pong(socket.socket.get(), &QWebSocket::pong);
    // An "x" takes one byte in UTF-8, so the number of characters is also the size of the message
    // in bytes.
    socket.socket->sendTextMessage(QString(bytes, QLatin1Char('x')));
    // Frames are read in order: a pong for a later ping means the message was read.
    socket.socket->ping();
    // Whether the ping still gets a pong when the message is refused is left open; the close code
    // and the device going offline are what count.
    if (closes) {
        QVERIFY(socket.log->waitClosed());
        QCOMPARE(socket.socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QTRY_VERIFY(!server.server().service().events().isOnline(device.deviceId()));
    } else {
        QVERIFY(pong.wait(5000));
        QVERIFY(!socket.log->closed());
        QVERIFY(server.server().service().events().isOnline(device.deviceId()));
    }
}

void TestServerTransport::binaryKeepsStateAcrossRestarts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("server.sqlite"));
    QString recoveryKey;
    {
        ServerProcess process;
        QVERIFY2(process.start({QStringLiteral("--db"), db}), qPrintable(process.failure()));
        const ToolRun created =
            devctl(process.url().toString(),
                   {QStringLiteral("create-account"), QStringLiteral("--handle"), QStringLiteral("vera"),
                    QStringLiteral("--name"), QStringLiteral("Vera")});
        QCOMPARE(created.exitCode, 0);
        recoveryKey =
            QRegularExpression(QStringLiteral("recovery key: (\\S+)")).match(created.out).captured(1);
        // captured(1) is empty when the pattern finds nothing, so this also catches a changed
        // wording of the tool's output. With an empty key the search through the files below would
        // prove nothing.
        QCOMPARE(recoveryKey.size(), 29);
        devctl(process.url().toString(),
               {QStringLiteral("clock"), QStringLiteral("--advance"), QStringLiteral("3600")});
    }
    {
        ServerProcess process;
        QVERIFY2(process.start({QStringLiteral("--db"), db}, 0, ServerProcess::Control::off),
                 qPrintable(process.failure()));
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(
            QNetworkRequest(process.url().resolved(QUrl(QStringLiteral("/api/v1/handles/vera")))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        // "Not available" means that the handle is taken, so the second process has read the
        // account from the file.
        QCOMPARE(Json::parse(reply->readAll().toStdString())["available"].get<bool>(), false);
        reply->deleteLater();
        // Without --control there is no control surface.
        QCOMPARE(devctl(process.url().toString(), {QStringLiteral("clock")}).exitCode, 1);
    }
    // The recovery key never reaches the files in the clear, with or without its hyphens.
    QByteArray files;
    // Reads all files in the folder and not just server.sqlite, because SQLite can keep recent
    // changes in a journal or log file beside the database.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        files += file.readAll();
    }
    QVERIFY(!files.isEmpty());
    QVERIFY(!files.contains(recoveryKey.toLatin1()));
    // remove() changes recoveryKey itself, so the check with hyphens has to come before this one.
    QVERIFY(!files.contains(recoveryKey.remove(QLatin1Char('-')).toLatin1()));
}

void TestServerTransport::binaryRefusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("http")};
    // Ports end at 65535. A 70000 cut down to 16 bits would become 4464 and open a port nobody
    // asked for.
    QTest::newRow("port too large") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
    QTest::newRow("token lifetime zero") << QStringList{QStringLiteral("--token-ttl"), QStringLiteral("0")};
    // "1d" begins with a digit, so a lenient conversion would take it as 1. The whole argument has
    // to be a number.
    QTest::newRow("wait not a number")
        << QStringList{QStringLiteral("--recovery-wait"), QStringLiteral("1d")};
    QTest::newRow("database in a missing folder")
        << QStringList{QStringLiteral("--db"), QStringLiteral("/nonexistent/folder/x.sqlite")};
}

void TestServerTransport::binaryRefusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(NORVI_SERVER_BIN), arguments);
    // False here means that the process was still running after ten seconds, that is, it had
    // accepted the arguments and started serving.
    QVERIFY(process.waitForFinished(10000));
    QVERIFY(process.exitCode() != 0);
    QVERIFY(!process.readAllStandardError().isEmpty());
    QVERIFY(!process.readAllStandardOutput().contains("listening"));
}

void TestServerTransport::controlToolDrivesFlows()
{
    ServerProcess process;
    // The recovery wait is 5 seconds on the server's clock. The test later moves that clock by 6
    // and so does not have to sleep through it.
    QVERIFY2(process.start({QStringLiteral("--recovery-wait"), QStringLiteral("5")}),
             qPrintable(process.failure()));
    const auto run = [&](const QStringList &arguments) {
        return devctl(process.url().toString(), arguments);
    };

    QCOMPARE(run({"create-account", "--handle", "vera", "--name", "Vera", "--device", "Phone"}).exitCode, 0);
    const ToolRun web = run({"web-signin", "--handle", "vera", "--client", "Firefox"});
    QCOMPARE(web.exitCode, 0);
    // Group 1 is the two-digit number and group 2 the request id, printed on two consecutive
    // lines. The approve call below needs both.
    const auto match =
        QRegularExpression(QStringLiteral("number shown in the browser: (\\d\\d)\\nrequest: (\\S+)"))
            .match(web.out);
    QVERIFY2(match.hasMatch(), qPrintable(web.out));
    const ToolRun approved = run({"approve", "--request", match.captured(2), "--number", match.captured(1)});
    QCOMPARE(approved.out.trimmed(), QStringLiteral("status: approved"));

    // The letters allowed in a pairing code leave out I, L, O and U. The pattern fixes two groups
    // of four characters with a hyphen between them.
    const ToolRun pairing = run({"pairing", "--handle", "vera"});
    QVERIFY(QRegularExpression(QStringLiteral("pairing code: [0-9A-HJKMNP-TV-Z]{4}-[0-9A-HJKMNP-TV-Z]{4}"))
                .match(pairing.out)
                .hasMatch());

    QCOMPARE(run({"add-contact", "--handle", "vera", "--helper", "anna", "--create"}).exitCode, 0);
    QCOMPARE(run({"add-contact", "--handle", "vera", "--helper", "boris", "--create"}).exitCode, 0);
    const ToolRun started = run({"start-recovery", "--handle", "vera"});
    const QString request =
        QRegularExpression(QStringLiteral("recovery (r_\\S+) started")).match(started.out).captured(1);
    const QString code =
        QRegularExpression(QStringLiteral("check code: (\\d{6})")).match(started.out).captured(1);
    QVERIFY2(!request.isEmpty() && !code.isEmpty(), qPrintable(started.out));
    // The wrong code has to differ from the real one in every run, so "111111" is taken in the
    // case where the real code happens to be "000000".
    const ToolRun wrong = run({"confirm-recovery", "--request", request, "--helper", "anna", "--code",
                               "000000" == code ? "111111" : "000000"});
    QCOMPARE(wrong.exitCode, 1);
    QVERIFY(wrong.err.contains(QStringLiteral("VERIFY_CODE_INVALID")));
    QCOMPARE(run({"confirm-recovery", "--request", request, "--helper", "anna", "--code", code}).exitCode, 0);
    // This helper confirms by handle and not by request id, so both ways of naming the recovery
    // are used. After the second confirmation the recovery is waiting, not yet ready.
    QVERIFY(run({"confirm-recovery", "--handle", "vera", "--helper", "boris", "--code", code})
                .out.contains(QStringLiteral(": waiting")));
    QCOMPARE(run({"clock", "--advance", "6"}).exitCode, 0);
    QVERIFY(run({"recovery-status", "--request", request}).out.contains(QStringLiteral(": ready")));

    // The body stall a client's idle-timeout test arms.
    const ToolRun stallBody = run({"fault", "--stall-body", "--path", "/device/session"});
    QCOMPARE(stallBody.exitCode, 0);
    // remaining is 1 although no count was given on the command line. The text is compared
    // exactly, so the order of the members and the lack of spaces count too.
    QVERIFY2(stallBody.out.contains(
                 QStringLiteral("\"bodyStalls\":[{\"remaining\":1,\"path\":\"/device/session\"}]")),
             qPrintable(stallBody.out));
    QCOMPARE(run({"clear-faults"}).exitCode, 0);

    // The request id is given but the number is missing. That is a faulty command line, with exit
    // code 64 like an unknown command, and not a refusal by the server, which would give 1.
    QCOMPARE(run({"approve", "--request", "s_0"}).exitCode, 64);
    QCOMPARE(run({"no-such-command"}).exitCode, 64);
    QCOMPARE(devctl(QStringLiteral("http://127.0.0.1:1"), {QStringLiteral("clock")}).exitCode, 2);
}

// Runs with a QCoreApplication: the sockets and timers need an event loop, but no display is
// required.
QTEST_GUILESS_MAIN(TestServerTransport)
#include "TestServerTransport.moc"
