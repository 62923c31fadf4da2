/*
 * Drives HttpNorviApi call by call and compares each result, as text or as a typed error, with
 * what the row or test expects. A test scripts the fake service's answers, starts a coroutine with
 * start(), lets the event loop run in settle(), then reads the outcome and the requests the server
 * recorded. The script must be in place before the call starts. Time limits and token lifetimes
 * mostly run on a manual clock, so a test has to see that the request or timer exists before it
 * advances the clock. Data slots supply the rows, and each test builds its own service and client,
 * so nothing carries over between tests.
 */
#include "api/ErrorCode.h"
// The request function of the service client against a real loopback server: addresses, headers,
// answers and errors, the single retry after a 401, the answer-head time limit, and the device
// token with its shared exchange and its proof header.
#include "ApiTestKit.h"

#include "Signing.h"
#include "api/http/ApiUrl.h"

#include <QTcpServer>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

// Runs one of a few representative calls and sums up its result as text.
QCoro::Task<QString> runOp(HttpNorviApi *api, QString op)
{
    // The name goes into the text, so a row shows that the body was parsed and not only that the
    // status was accepted: the record for Ann gives "ok:Ann".
    if (op == QLatin1String("get"))
        co_return QStringLiteral("ok:") + (co_await api->me()).displayName;
    // Only the number of elements is reported: two approvals give "ok:2", an empty array "ok:0".
    if (op == QLatin1String("list"))
        co_return QStringLiteral("ok:%1").arg((co_await api->approvals()).size());
    // From here on the answer's content is dropped, but a failed call still throws out of co_await
    // and ends up in the Outcome. The three ops differ in what they send: "post" carries a token,
    // "sensitive" a token and a proof, "handle" neither.
    if (op == QLatin1String("post"))
        co_await api->cancelRecovery(QStringLiteral("r1"));
    else if (op == QLatin1String("handle"))
        co_await api->checkHandle(QStringLiteral("ann"));
    else if (op == QLatin1String("sensitive"))
        co_await api->revokeOthers();
    else
        throw std::logic_error("unknown op");
    co_return QStringLiteral("ok");
}

// Gives one text for both endings, so a single expected column covers success and failure. Without
// a value it falls back to detail(), for example "ApiException(NOT_FOUND, 404): not found" or
// "FormatError".
QString summary(const std::shared_ptr<Outcome<QString>> &outcome)
{
    return outcome->value ? *outcome->value : outcome->detail();
}

// The id is pasted in without escaping, so it must not contain quotes or backslashes.
QByteArray approvalJson(const QByteArray &id)
{
    return R"({"id":")" + id +
           R"(","numbers":[12,47,80],"target":"web","clientName":"Mail","createdAt":"2025-03-07T09:05:41Z",)"
           R"("expiresAt":"2025-03-07T09:07:41Z"})";
}

// Code and message sit inside an "error" object, the shape from which the client takes both. They
// are pasted in unescaped, so keep them free of quotes and backslashes.
QByteArray errorJson(const QByteArray &code, const QByteArray &message)
{
    return R"({"error":{"code":")" + code + R"(","message":")" + message + R"("}})";
}

// The proof header splits into the challenge and a signature that verifies under the device key.
bool proofVerifies(const QByteArray &header, const QString &method, const QString &path, QString *challenge)
{
    // The split is at the first dot: in "c2.abc" the challenge is "c2" and the rest is the
    // signature.
    const qsizetype dot = header.indexOf('.');
    // No dot gives -1 and a leading dot gives 0, which would be an empty challenge. Both are
    // refused before the output is written.
    if (dot <= 0)
        return false;
    *challenge = QString::fromUtf8(header.left(dot));
    // The dot itself belongs to neither part, hence the + 1.
    const QString signature = QString::fromUtf8(header.mid(dot + 1));
    // The signed message is rebuilt from the expected method and path and the challenge just read,
    // so a match shows that all three were signed. The key is the rig's default one, so the device
    // must have been attached with the defaults.
    return DeviceKey::verify(ApiRig::publicKey(), signing::sensitiveMessage(method, path, *challenge),
                             signature);
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot named X_data is not a test
// itself: it fills the table for X, which then runs once per row. A new test with rows needs both
// slots declared here under matching names.
class TestHttpTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addresses_data();
    void addresses();
    void answers_data();
    void answers();
    void retryAfter401_data();
    void retryAfter401();
    void unauthenticatedCallIsNotRetried();
    void noAnswerHeadTimesOut();
    void headLimitIsAnOption();
    void bodyIdleLimit_data();
    void bodyIdleLimit();
    void stalledTokenExchangeSettles();
    void answerSizeLimit_data();
    void answerSizeLimit();
    void serviceTimeFromDateHeader_data();
    void serviceTimeFromDateHeader();
    void tokenLifetimeOnServiceTime_data();
    void tokenLifetimeOnServiceTime();
    void clientGoneWhileCallWaits();
    void transportFailures_data();
    void transportFailures();
    void onlyHttpAddresses_data();
    void onlyHttpAddresses();
    void headerOrder_data();
    void headerOrder();
    void tokenExchangeOnTheWire();
    void concurrentCallersShareOneExchange();
    void failedExchangeReachesEveryWaiter();
    void tokenReuseByRemainingTime_data();
    void tokenReuseByRemainingTime();
    void attachDropsTheToken();
    void invalidateOnlyTheRejectedToken();
    void freshChallengeForEveryProof();
    void malformedChallenge_data();
    void malformedChallenge();
};

void TestHttpTransport::addresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("query"); // key, value, key, value...
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("ws");

    // Only scheme, host and port of the base survive; the fixed /api/v1 prefix takes the place of
    // its path. The socket address keeps the same host and port, with https turned into wss and
    // http into ws.
    QTest::newRow("https with port, base path discarded")
        << "https://id.example:8443/anything"
        << "/me" << QStringList() << "https://id.example:8443/api/v1/me"
        << "wss://id.example:8443/api/v1/ws";
    QTest::newRow("http gives ws") << "http://127.0.0.1:8080"
                                   << "/me" << QStringList() << "http://127.0.0.1:8080/api/v1/me"
                                   << "ws://127.0.0.1:8080/api/v1/ws";
    QTest::newRow("base query and fragment dropped")
        << "https://id.example/x?y=1#top"
        << "/overview" << QStringList() << "https://id.example/api/v1/overview"
        << "wss://id.example/api/v1/ws";
    // An unencoded & or = inside the value would start a new pair and a # would end the query. The
    // é becomes its two UTF-8 bytes, %C3%A9, and the + becomes %2B because many servers read a
    // bare + as a space.
    QTest::newRow("query in order, values encoded")
        << "https://id.example"
        << "/activity" << QStringList{"before", "a b&c=d+e/é#", "limit", "30"}
        << "https://id.example/api/v1/activity?before=a%20b%26c%3Dd%2Be%2F%C3%A9%23&limit=30"
        << "wss://id.example/api/v1/ws";
    // The path arrives already encoded. Encoding it again would turn %2F into %252F, and decoding
    // it would make the slash a path separator.
    QTest::newRow("encoded component kept as it is")
        << "https://id.example"
        << "/handles/" + http::encodeComponent("a b/c?") << QStringList()
        << "https://id.example/api/v1/handles/a%20b%2Fc%3F"
        << "wss://id.example/api/v1/ws";
}

void TestHttpTransport::addresses()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QStringList, query);
    QFETCH(QString, url);
    QFETCH(QString, ws);

    // Stays without a value for a row that has no query, so such a row takes the path of a call
    // that passes none.
    std::optional<http::QueryItems> items;
    if (!query.isEmpty()) {
        items.emplace();
        // Takes two entries at a time: {"before", v, "limit", "30"} gives two pairs. The bound i +
        // 1 keeps a key without a value from reading past the end.
        for (qsizetype i = 0; i + 1 < query.size(); i += 2)
            items->append({query[i], query[i + 1]});
    }
    // FullyEncoded keeps the percent escapes visible; the default form of toString() decodes some
    // of them, such as %20, and would hide a difference.
    QCOMPARE(http::apiUrl(QUrl(base), path, items).toString(QUrl::FullyEncoded), url);

    QNetworkAccessManager network;
    HttpNorviApi api(QUrl(base), network);
    QCOMPARE(api.wsUri().toString(QUrl::FullyEncoded), ws);
}

void TestHttpTransport::answers_data()
{
    // The op selects a branch of runOp(), an empty contentType means that the header is left out,
    // and expected is the text that summary() returns.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray json = "application/json";
    QTest::newRow("GET record") << "get" << 200 << json << meJson() << "ok:Ann";
    // A GET has to deliver its record, so an empty 200 is a format error here, while the same
    // answer to a POST passes.
    QTest::newRow("GET empty body fails") << "get" << 200 << json << QByteArray() << "FormatError";
    QTest::newRow("GET array where a record belongs")
        << "get" << 200 << json << QByteArray("[]") << "FormatError";
    QTest::newRow("POST empty body is none") << "post" << 200 << json << QByteArray() << "ok";
    QTest::newRow("POST 204") << "post" << 204 << QByteArray() << QByteArray() << "ok";
    // The post op has no use for the answer, so JSON of another shape passes. The body is still
    // parsed, which is why the cut-off object in the next row fails.
    QTest::newRow("POST array answer") << "post" << 200 << json << QByteArray("[1,2]") << "ok";
    QTest::newRow("POST malformed JSON") << "post" << 200 << json << QByteArray("{\"a\":") << "FormatError";
    QTest::newRow("list of two") << "list" << 200 << json
                                 << "[" + approvalJson("a1") + "," + approvalJson("a2") + "]"
                                 << "ok:2";
    QTest::newRow("empty list") << "list" << 200 << json << QByteArray("[]") << "ok:0";
    QTest::newRow("list answered by an object") << "list" << 200 << json << QByteArray("{}") << "FormatError";
    QTest::newRow("list answered by nothing") << "list" << 200 << json << QByteArray() << "FormatError";
    // The elements are checked too: an array of the right kind with a number in it fails as a
    // whole.
    QTest::newRow("list element not an object")
        << "list" << 200 << json << QByteArray("[1]") << "FormatError";
    // Code and message come from the error object. Each has its own fallback in the rows below:
    // INTERNAL for a missing code, "HTTP " and the status for a missing message.
    QTest::newRow("404 with error object") << "get" << 404 << json << errorJson("NOT_FOUND", "not found")
                                           << "ApiException(NOT_FOUND, 404): not found";
    QTest::newRow("502 empty") << "get" << 502 << QByteArray() << QByteArray()
                               << "ApiException(INTERNAL, 502): HTTP 502";
    QTest::newRow("500 message without code")
        << "post" << 500 << json << QByteArray(R"({"error":{"message":"boom"}})")
        << "ApiException(INTERNAL, 500): boom";
    QTest::newRow("403 code without message")
        << "post" << 403 << json << QByteArray(R"({"error":{"code":"REAUTH_REQUIRED"}})")
        << "ApiException(REAUTH_REQUIRED, 403): HTTP 403";
    QTest::newRow("400 without error member") << "post" << 400 << json << QByteArray(R"({"message":"x"})")
                                              << "ApiException(INTERNAL, 400): HTTP 400";
    // The error member is a text and not an object, so its content is not taken as a code and both
    // fallbacks apply.
    QTest::newRow("429 error is a text") << "post" << 429 << json << QByteArray(R"({"error":"RATE_LIMITED"})")
                                         << "ApiException(INTERNAL, 429): HTTP 429";
    QTest::newRow("409 array body") << "post" << 409 << json << QByteArray("[]")
                                    << "ApiException(INTERNAL, 409): HTTP 409";
    // The service answers only in JSON and never redirects: a web page or a redirect is a
    // network in between that wants its users to sign in (a captive portal).
    QTest::newRow("error answer that is a web page")
        << "post" << 500 << QByteArray("text/html") << QByteArray("<html>oops</html>")
        << "ApiException(NETWORK_SIGNIN, 0): the network answered instead";
    QTest::newRow("a portal's page instead of the record")
        << "get" << 200 << QByteArray("text/html; charset=utf-8") << QByteArray("<html>Sign in</html>")
        << "ApiException(NETWORK_SIGNIN, 0): the network answered instead";
    // Plain text does not count as a web page, unlike text/html. The body then goes to the JSON
    // parser and fails there, so the caller sees a format error in place of the status 500.
    QTest::newRow("error answer that is not JSON, as plain text")
        << "post" << 500 << QByteArray("text/plain") << QByteArray("oops") << "FormatError";
    QTest::newRow("POST redirect not followed, empty")
        << "post" << 302 << QByteArray() << QByteArray()
        << "ApiException(NETWORK_SIGNIN, 0): the network answered instead";
    QTest::newRow("GET redirect not followed, empty")
        << "get" << 307 << QByteArray() << QByteArray()
        << "ApiException(NETWORK_SIGNIN, 0): the network answered instead";
    // The body is a valid record of the right type, yet the redirect status decides the result and
    // the record is not used.
    QTest::newRow("GET redirect with a record")
        << "get" << 303 << json << meJson("Moved")
        << "ApiException(NETWORK_SIGNIN, 0): the network answered instead";
    // Read as ISO 8859-1, the eight bytes of this name would come out as eight Latin characters
    // instead of four Cyrillic letters.
    QTest::newRow("declared charset ignored, read as UTF-8")
        << "get" << 200 << QByteArray("application/json; charset=iso-8859-1") << meJson("Анна") << "ok:Анна";
    // C0 AF is an overlong form that UTF-8 forbids, and FF occurs in no UTF-8 text. The call
    // fails; it does not put replacement characters into the name.
    QTest::newRow("bytes that are not UTF-8")
        << "get" << 200 << json << meJson("\xC0\xAF\xFF") << "FormatError";
    // Builds arrays inside each other: nested(2) is "[[]]".
    const auto nested = [](int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
    // 64 levels is the deepest answer that is accepted and 65 the first that fails. The 200000
    // levels below would threaten the stack of a parser that recurses once per level without such
    // a limit.
    QTest::newRow("nested 64 levels") << "post" << 200 << json << nested(64) << "ok";
    QTest::newRow("nested 65 levels") << "post" << 200 << json << nested(65) << "FormatError";
    QTest::newRow("nested 200000 levels") << "post" << 200 << json << nested(200000) << "FormatError";
    // The code and message stand before the deep part but are not reported: the whole body has to
    // parse before anything is read from it.
    QTest::newRow("deep error answer")
        << "post" << 500 << json << R"({"error":{"code":"X","message":"m"},"d":)" + nested(5000) + "}"
        << "FormatError";
}

void TestHttpTransport::answers()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    ApiRig rig;
    QVERIFY(rig.service.listening);
    // The calls in these rows need a device identity; a post without one ends with "no device
    // identity" before any request goes out.
    rig.attachDevice();
    // The fetched columns are captured by reference. They are declared before the rig and so
    // outlive the handler it holds.
    rig.service.answer = [&](const RecordedRequest &) {
        ScriptedResponse response = ScriptedResponse::empty(status);
        if (!contentType.isEmpty())
            response.headers.append({"Content-Type", contentType});
        // The target lies on the same server, so a redirect that was followed would appear as a
        // second call in the count below.
        if (status >= 300 && status < 400)
            response.headers.append({QByteArray("Location"), QByteArray("/api/v1/elsewhere")});
        response.body = body;
        return response;
    };
    auto outcome = start(runOp(&rig.api, op));
    QVERIFY(outcome->settle());
    QCOMPARE(summary(outcome), expected);
    // calls() leaves out the challenge and session requests, so this counts the call under test
    // alone. It also shows that none of these error answers leads to a retry.
    QCOMPARE(rig.service.calls().size(), 1);
}

void TestHttpTransport::retryAfter401_data()
{
    // The statuses are served in order, one for each call that reaches the handler.
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("expected");

    QTest::newRow("401 then 200") << QList<int>{401, 200} << "ok";
    QTest::newRow("401 twice") << QList<int>{401, 401} << "ApiException(UNAUTHORIZED, 401): token rejected";
}

void TestHttpTransport::retryAfter401()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QString, expected);

    ApiRig rig;
    rig.attachDevice();
    rig.service.answer = [&](const RecordedRequest &) {
        // Uses up one entry per call. A row needs as many statuses as the client sends calls,
        // since takeFirst() must not run on an empty list.
        const int status = statuses.takeFirst();
        return status == 401 ? ScriptedResponse::json(401, errorJson("UNAUTHORIZED", "token rejected"))
                             : ScriptedResponse::json(status, "{}");
    };
    // This op carries both a token and a proof, so the retry has to renew both.
    auto outcome = start(runOp(&rig.api, QStringLiteral("sensitive")));
    QVERIFY(outcome->settle());
    QCOMPARE(summary(outcome), expected);

    // Exactly one retry, with a new token and a new proof over a new challenge.
    const auto calls = rig.service.calls();
    QCOMPARE(calls.size(), 2);
    // The second exchange shows that the rejected token was dropped from the cache; otherwise the
    // retry would send tok-1 again.
    QCOMPARE(rig.service.sessionRequests(), 2);
    QCOMPARE(calls[0].header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(calls[1].header("Authorization"), QByteArray("Bearer tok-2"));
    QString first;
    QString second;
    QVERIFY(proofVerifies(calls[0].header("X-Nid-Proof"), "POST", "/api/v1/sessions/revoke-others", &first));
    QVERIFY(proofVerifies(calls[1].header("X-Nid-Proof"), "POST", "/api/v1/sessions/revoke-others", &second));
    // Equal challenges would mean that the retry had reused the first proof.
    QCOMPARE_NE(first, second);
    // The retry must repeat the request unchanged; only its credentials differ.
    QCOMPARE(calls[0].body, calls[1].body);
}

void TestHttpTransport::unauthenticatedCallIsNotRetried()
{
    ApiRig rig;
    rig.attachDevice();
    rig.service.answer = [](const RecordedRequest &) {
        return ScriptedResponse::json(401, errorJson("UNAUTHORIZED", "no"));
    };
    // This call goes out without a token, so a new token could not change the answer and the 401
    // goes straight to the caller. The attached device makes no difference: no exchange is started
    // for it.
    auto outcome = start(runOp(&rig.api, QStringLiteral("handle")));
    QVERIFY(outcome->settle());
    QCOMPARE(summary(outcome), QStringLiteral("ApiException(UNAUTHORIZED, 401): no"));
    QCOMPARE(rig.service.calls().size(), 1);
    QCOMPARE(rig.service.sessionRequests(), 0);
    QVERIFY(!rig.service.calls()[0].hasHeader("Authorization"));
}

void TestHttpTransport::noAnswerHeadTimesOut()
{
    ApiRig rig; // the default limit of 30 s, on the manual clock
    rig.attachDevice();
    rig.service.answer = [](const RecordedRequest &) { return ScriptedResponse::neverAnswer(); };
    auto outcome = start(runOp(&rig.api, QStringLiteral("get")));
    // The token exchange runs first and has waits of its own. The clock may move only once the
    // call itself has reached the server, so that the 30 s below count against this call.
    QTRY_COMPARE(rig.service.calls().size(), 1);

    // advance() fires every timer due by then and handles what they cause: a limit shorter than
    // 30 s would have ended the call here.
    rig.service.clock.advance(29s);
    QVERIFY(!outcome->done);

    // 29 s and 1 s make exactly 30 s, so the limit ends the call when it is reached and not some
    // time after.
    rig.service.clock.advance(1s);
    QVERIFY(outcome->settle());
    const auto error = outcome->apiError();
    QVERIFY(error);
    QCOMPARE(error->code(), QString(ErrorCode::network));
    QCOMPARE(error->message(), QStringLiteral("timeout"));
    // Status 0 means that there was no HTTP answer to take a status from.
    QCOMPARE(error->status(), 0);
    QVERIFY(error->isNetwork());
}

void TestHttpTransport::headLimitIsAnOption()
{
    FakeService service;
    service.answer = [](const RecordedRequest &) { return ScriptedResponse::neverAnswer(); };
    QNetworkAccessManager network;
    // Here the system clock is used, so the 200 ms really pass. The handle op needs no token,
    // which is why no device is attached.
    HttpNorviApi api(service.server.url(), network, Clock::system(), HttpNorviApi::Options{200ms});
    QElapsedTimer elapsed;
    elapsed.start();
    auto outcome = start(runOp(&api, QStringLiteral("handle")));
    QVERIFY(outcome->settle());
    QCOMPARE(summary(outcome), QStringLiteral("ApiException(NETWORK, 0): timeout"));
    // The bound lies below 200 ms to leave room for a timer that fires slightly early, and still
    // tells a timeout from a call that failed at once.
    QCOMPARE_GE(elapsed.elapsed(), 150);
}

void TestHttpTransport::bodyIdleLimit_data()
{
    // The rows lie on both sides of the body's limit of 30 s without a byte.
    QTest::addColumn<int>("quietSeconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("body after 29 s of quiet") << 29 << "ok:Slow";
    QTest::newRow("no byte for 30 s") << 30 << "ApiException(NETWORK, 0): timeout";
}

void TestHttpTransport::bodyIdleLimit()
{
    QFETCH(int, quietSeconds);
    QFETCH(QString, expected);

    // A longer head limit than the body's, so the test can see when the head has arrived.
    ApiRig rig(HttpNorviApi::Options{60s});
    rig.attachDevice();
    rig.service.answer = [](const RecordedRequest &) {
        ScriptedResponse response = ScriptedResponse::json(200, meJson("Slow"));
        // The head is sent at once and the body is held back until releaseHeldBodies().
        response.mode = ScriptedResponse::Mode::HeadFirst;
        return response;
    };
    auto outcome = start(runOp(&rig.api, QStringLiteral("get")));
    QTRY_COMPARE(rig.service.calls().size(), 1);
    // While the client waits for the head, its timer is due in 60 s. A timer due in 30 s therefore
    // shows that the head was read and the body limit has taken over; advancing earlier would test
    // the wrong limit.
    QTRY_COMPARE(rig.service.clock.nextDue(), rig.service.clock.now().addSecs(30));

    // In the 30 s row the limit fires inside advance(), so the body released next comes too late.
    // In the 29 s row it arrives with one second to spare.
    rig.service.clock.advance(std::chrono::seconds(quietSeconds));
    rig.service.server.releaseHeldBodies();
    QVERIFY(outcome->settle());
    QCOMPARE(summary(outcome), expected);
}

// A token exchange whose answer stops mid-body fails every caller waiting on it after 30 s of
// quiet, and the next call runs a new exchange.
void TestHttpTransport::stalledTokenExchangeSettles()
{
    ApiRig rig(HttpNorviApi::Options{60s});
    rig.attachDevice();
    rig.service.answer = [](const RecordedRequest &) { return ScriptedResponse::json(200, meJson()); };
    ScriptedResponse stalled = ScriptedResponse::json(200, R"({"token":"never")");
    // The body is never released in this test, so only the time limit can end the exchange.
    stalled.mode = ScriptedResponse::Mode::HeadFirst;
    rig.service.sessionAnswer = stalled;

    // One caller needs the token for a request and the other asks for it directly. Both hang on
    // the same exchange, as the single session request below shows.
    auto a = start(runOp(&rig.api, QStringLiteral("get")));
    auto b = start(rig.api.deviceToken());
    QTRY_COMPARE(rig.service.sessionRequests(), 1);
    // As in bodyIdleLimit(), a timer due in 30 s instead of 60 s shows that the head of the
    // session answer has arrived.
    QTRY_COMPARE(rig.service.clock.nextDue(), rig.service.clock.now().addSecs(30));
    rig.service.clock.advance(30s);
    QVERIFY(a->settle());
    QVERIFY(b->settle());
    QCOMPARE(a->detail(), QStringLiteral("ApiException(NETWORK, 0): timeout"));
    QCOMPARE(b->detail(), QStringLiteral("ApiException(NETWORK, 0): timeout"));
    // The GET was not sent, because it had no token to carry.
    QVERIFY(rig.service.calls().isEmpty());

    // Without the scripted answer the service issues tokens again.
    rig.service.sessionAnswer.reset();
    auto later = start(runOp(&rig.api, QStringLiteral("get")));
    QVERIFY(later->settle());
    QCOMPARE(summary(later), QStringLiteral("ok:Ann"));
    // One exchange failed and one succeeded; the failed one must not stay behind as the exchange
    // that later callers wait on.
    QCOMPARE(rig.service.sessionRequests(), 2);
}

void TestHttpTransport::answerSizeLimit_data()
{
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<QString>("expected");
    constexpr qint64 limit = 4 * 1024 * 1024;
    // The limit is inclusive: 4194304 bytes pass and 4194305 do not.
    QTest::newRow("exactly 4 MiB") << limit << "ok";
    QTest::newRow("one byte over") << limit + 1 << "ApiException(NETWORK, 0): the answer is too large";
    QTest::newRow("64 MiB") << 64 * limit << "ApiException(NETWORK, 0): the answer is too large";
}

void TestHttpTransport::answerSizeLimit()
{
    QFETCH(qint64, bodyBytes);
    QFETCH(QString, expected);

    ApiRig rig;
    rig.attachDevice();
    // A JSON array padded with spaces to the size wanted.
    QByteArray body(bodyBytes, ' ');
    // Spaces between the brackets are legal JSON, so the body is valid at every size and only its
    // length can make the call fail.
    body[0] = '[';
    body[bodyBytes - 1] = ']';
    rig.service.answer = [&body](const RecordedRequest &) { return ScriptedResponse::json(200, body); };
    auto outcome = start(runOp(&rig.api, QStringLiteral("post")));
    QVERIFY(outcome->settle(30000));
    QCOMPARE(summary(outcome), expected);
}

void TestHttpTransport::serviceTimeFromDateHeader_data()
{
    // The format writes the service's time into the Date header, serviceAhead is the true offset
    // in seconds, and measured is the offset that the client should arrive at.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("serviceAhead");
    QTest::addColumn<int>("measured");

    // GMT is quoted so that Qt copies it as it is; an unquoted M would be replaced by the month.
    const QByteArray fixdate = "ddd, dd MMM yyyy HH:mm:ss 'GMT'";
    QTest::newRow("10 minutes ahead") << fixdate << 600 << 600;
    QTest::newRow("10 minutes behind") << fixdate << -600 << -600;
    // This form has a two-digit year, so the reader has to find the right century for the offset
    // to come out as 120 s.
    QTest::newRow("2 minutes ahead, obsolete form")
        << QByteArray("dddd, dd-MMM-yy HH:mm:ss 'GMT'") << 120 << 120;
    // This form names no zone. It has to be read as UTC to give exactly -10800 s, which is three
    // hours.
    QTest::newRow("3 hours behind, asctime form")
        << QByteArray("ddd MMM d HH:mm:ss yyyy") << -10800 << -10800;
    // The header carries whole seconds only, so a difference of one second cannot be told from
    // rounding and counts as none.
    QTest::newRow("within the header's rounding") << fixdate << 1 << 0;
    // A time in any other zone than GMT is not converted but ignored, and the offset stays 0.
    QTest::newRow("another zone") << QByteArray("ddd, dd MMM yyyy HH:mm:ss '+0200'") << 600 << 0;
    QTest::newRow("not a date") << QByteArray("'tomorrow'") << 600 << 0;
    // 40 * 365 * 86400 is 1261440000 seconds, which still fits an int. The date is well formed,
    // but an offset of this size is not believed.
    QTest::newRow("decades away") << fixdate << -40 * 365 * 86400 << 0;
    QTest::newRow("no header") << QByteArray() << 600 << 0;
}

void TestHttpTransport::serviceTimeFromDateHeader()
{
    QFETCH(QByteArray, format);
    QFETCH(int, serviceAhead);
    QFETCH(int, measured);

    ApiRig rig;
    // The manual clock moves only through advance(), so the service's time can be fixed before the
    // call and the offset compared to the second.
    const QDateTime serviceNow = rig.service.clock.now().addSecs(serviceAhead).toUTC();
    rig.service.answer = [&](const RecordedRequest &) {
        ScriptedResponse response =
            ScriptedResponse::json(200, R"({"handle":"ann","valid":true,"available":true})");
        // The C locale gives the English day and month names that the header requires, whatever
        // locale the machine uses.
        if (!format.isEmpty())
            response.headers.append(
                {"Date", QLocale::c().toString(serviceNow, QString::fromLatin1(format)).toLatin1()});
        return response;
    };
    auto outcome = start(runOp(&rig.api, QStringLiteral("handle")));
    QVERIFY(outcome->settle());
    QCOMPARE(summary(outcome), QStringLiteral("ok"));
    // secsTo() is positive when the service's clock is ahead: 600 for ten minutes ahead, -600 for
    // ten behind.
    QCOMPARE(rig.service.clock.now().secsTo(rig.api.serviceClock()->now()), measured);
}

void TestHttpTransport::tokenLifetimeOnServiceTime_data()
{
    // Negative means that the service's clock is behind the local one, which is the same as a
    // local clock that runs fast.
    QTest::addColumn<int>("serviceAhead");
    QTest::newRow("local clock 13 minutes fast") << -13 * 60;
    QTest::newRow("local clock 2 minutes fast") << -2 * 60;
    QTest::newRow("in step") << 0;
    QTest::newRow("local clock 10 minutes slow") << 10 * 60;
}

// A 15-minute token is used until two minutes before it runs out on the service's clock, whatever
// the local clock says, then renewed.
void TestHttpTransport::tokenLifetimeOnServiceTime()
{
    QFETCH(int, serviceAhead);

    ApiRig rig;
    rig.attachDevice();
    // The offset must be in place before the first exchange. Measured on a local clock 13 minutes
    // fast, a 15-minute token would have only two minutes left on arrival and be renewed at once;
    // on one 10 minutes slow it would seem to last 25 minutes and be used after its end.
    rig.service.dated = true;
    rig.service.serviceAheadSeconds = serviceAhead;
    rig.service.answer = [](const RecordedRequest &) { return ScriptedResponse::json(200, meJson()); };
    for (int minute = 0; minute <= 13; ++minute) {
        auto call = start(runOp(&rig.api, QStringLiteral("get")));
        QVERIFY(call->settle());
        QCOMPARE(summary(call), QStringLiteral("ok:Ann"));
        // At minute 12 three minutes are left and the token is reused. At minute 13 exactly two
        // are left, which is no longer enough, so the second exchange happens there.
        QCOMPARE(rig.service.sessionRequests(), minute < 13 ? 1 : 2);
        rig.service.clock.advance(1min);
    }
}

void TestHttpTransport::clientGoneWhileCallWaits()
{
    FakeService service;
    service.answer = [](const RecordedRequest &) {
        ScriptedResponse response =
            ScriptedResponse::json(200, R"({"handle":"ann","valid":true,"available":true})");
        // Holding the body back keeps the call pending until the client is gone.
        response.mode = ScriptedResponse::Mode::HeadFirst;
        return response;
    };
    QNetworkAccessManager network;
    // Held by pointer so that the client can be destroyed while the network manager and the
    // service live on.
    auto api =
        std::make_unique<HttpNorviApi>(service.server.url(), network, service.clock, HttpNorviApi::Options{});
    auto outcome = start(runOp(api.get(), QStringLiteral("handle")));
    // The request must be under way first, or the test would not cover a call that is waiting for
    // its answer.
    QTRY_COMPARE(service.server.requests().size(), 1);
    // runOp() holds only a plain pointer to the client and is still suspended in its call. That
    // call has to end with an error and must not touch the client again.
    api.reset();

    service.server.releaseHeldBodies();
    QVERIFY(outcome->settle());
    QCOMPARE(outcome->detail(), QStringLiteral("ApiException(NETWORK, 0): the client was closed"));
}

void TestHttpTransport::transportFailures_data()
{
    // Stored as an int so that -1 can stand for a case that is no server mode: a port on which
    // nobody listens.
    QTest::addColumn<int>("mode");
    QTest::newRow("connection closed without an answer") << int(ScriptedResponse::Mode::Close);
    QTest::newRow("body cut short") << int(ScriptedResponse::Mode::CutShort);
    QTest::newRow("connection refused") << -1;
}

void TestHttpTransport::transportFailures()
{
    QFETCH(int, mode);

    FakeService service;
    service.answer = [&](const RecordedRequest &) {
        ScriptedResponse response =
            ScriptedResponse::json(200, R"({"handle":"ann","valid":true,"available":true})");
        // For -1 the handler does not run, because the client is pointed at another port.
        response.mode = ScriptedResponse::Mode(mode);
        return response;
    };
    QUrl base = service.server.url();
    if (mode < 0) {
        // Port 0 lets the system pick a free port. The server closes at the end of this block, so
        // a connection to that port is then refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        base.setPort(closed.serverPort());
    }
    QNetworkAccessManager network;
    // The clock is manual and not advanced here, so no time limit can be what ends the call.
    HttpNorviApi api(base, network, service.clock, {});
    auto outcome = start(runOp(&api, QStringLiteral("handle")));
    QVERIFY(outcome->settle());
    const auto error = outcome->apiError();
    QVERIFY2(error, qPrintable(outcome->detail()));
    QCOMPARE(error->code(), QString(ErrorCode::network));
    QCOMPARE(error->status(), 0);
    QVERIFY(!error->message().isEmpty());
    // The failure has to be reported as itself; "timeout" is the message for an expired limit.
    QVERIFY(error->message() != QLatin1String("timeout"));
}

void TestHttpTransport::onlyHttpAddresses_data()
{
    QTest::addColumn<QString>("base");
    // Qt's network manager can serve file and data addresses without any server, so the client has
    // to refuse them itself. The data row would otherwise even deliver valid JSON.
    QTest::newRow("file") << "file:///etc";
    QTest::newRow("data") << "data:application/json,{}";
    QTest::newRow("ftp") << "ftp://127.0.0.1";
    // An empty base has no scheme at all and is refused in the same way.
    QTest::newRow("empty") << "";
}

void TestHttpTransport::onlyHttpAddresses()
{
    QFETCH(QString, base);
    QNetworkAccessManager network;
    HttpNorviApi api{QUrl(base), network};
    auto outcome = start(runOp(&api, QStringLiteral("handle")));
    QVERIFY(outcome->settle());
    const auto error = outcome->apiError();
    QVERIFY(error);
    // The refusal looks like a failed connection, with the network code and status 0, so callers
    // need no separate case for it.
    QCOMPARE(error->code(), QString(ErrorCode::network));
    QCOMPARE(error->status(), 0);
}

void TestHttpTransport::headerOrder_data()
{
    QTest::addColumn<QString>("op");
    // Names are in lower case and in the order in which they are sent.
    QTest::addColumn<QByteArrayList>("headers");
    QTest::addColumn<QByteArray>("body");

    // The call has no arguments but still sends an empty object, and with it a content type. The
    // GET rows have no body and so no content type.
    QTest::newRow("sensitive POST") << "sensitive"
                                    << QByteArrayList{"accept", "content-type", "authorization",
                                                      "x-nid-proof"}
                                    << QByteArray("{}");
    QTest::newRow("authenticated GET") << "get" << QByteArrayList{"accept", "authorization"} << QByteArray();
    QTest::newRow("GET without token") << "handle" << QByteArrayList{"accept"} << QByteArray();
}

void TestHttpTransport::headerOrder()
{
    QFETCH(QString, op);
    QFETCH(QByteArrayList, headers);
    QFETCH(QByteArray, body);

    ApiRig rig;
    rig.attachDevice();
    rig.service.answer = [](const RecordedRequest &request) {
        // The get op needs a full record to succeed; the other ops in this table accept the handle
        // answer.
        if (request.method == "GET" && request.path == "/api/v1/me")
            return ScriptedResponse::json(200, meJson());
        return ScriptedResponse::json(200, R"({"handle":"ann","valid":true,"available":true})");
    };
    auto outcome = start(runOp(&rig.api, op));
    QVERIFY(outcome->settle());
    QVERIFY2(!outcome->error, qPrintable(outcome->detail()));

    // value(0) gives an empty request if nothing was sent, so the comparisons below fail without
    // reading out of range.
    const RecordedRequest call = rig.service.calls().value(0);
    // The network library adds headers of its own, such as Host. Only these four are compared, in
    // the order they had on the wire.
    const QByteArrayList ours{"accept", "content-type", "authorization", "x-nid-proof"};
    QByteArrayList sent;
    for (const QByteArray &name : call.headerNames()) {
        if (ours.contains(name))
            sent.append(name);
    }
    QCOMPARE(sent, headers);
    QCOMPARE(call.header("Accept"), QByteArray("application/json"));
    if (!body.isEmpty())
        QCOMPARE(call.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(call.body, body);
}

void TestHttpTransport::tokenExchangeOnTheWire()
{
    ApiRig rig;
    rig.attachDevice();
    // The first call on a new rig finds no cached token, so it sets off the exchange.
    auto outcome = start(runOp(&rig.api, QStringLiteral("post")));
    QVERIFY(outcome->settle());
    QVERIFY2(!outcome->error, qPrintable(outcome->detail()));

    // The order is fixed: the session request signs the challenge, and the call carries the token
    // that the session returned.
    QCOMPARE(rig.service.server.requestLines(),
             (QByteArrayList{"POST /api/v1/device/challenge", "POST /api/v1/device/session",
                             "POST /api/v1/recovery/requests/r1/cancel"}));
    const auto &requests = rig.service.server.requests();
    QCOMPARE(requests[0].body, QByteArray("{}"));
    // These two requests are what obtains the token, so they cannot carry one.
    QVERIFY(!requests[0].hasHeader("Authorization"));
    QVERIFY(!requests[1].hasHeader("Authorization"));

    // ordered_json keeps the members in the order sent. Plain json sorts them by name and would
    // put "challenge" first.
    const auto session = nlohmann::ordered_json::parse(requests[1].body.toStdString());
    QCOMPARE(session.size(), 3u);
    QCOMPARE(session.begin().key(), std::string("deviceId"));
    QCOMPARE(std::next(session.begin()).key(), std::string("challenge"));
    QCOMPARE(std::next(session.begin(), 2).key(), std::string("signature"));
    QCOMPARE(session["deviceId"], "d1");
    QCOMPARE(session["challenge"], "c1");
    const QString signature = QString::fromStdString(session["signature"].get<std::string>());
    // The signed text is written out here and not built with signing::sessionMessage(), so a
    // change in that helper shows up as a failure. It ends in the device id d1 and the challenge
    // c1.
    QVERIFY(DeviceKey::verify(ApiRig::publicKey(), QStringLiteral("norviid:v1:session:d1:c1"), signature));
    QCOMPARE(requests[2].header("Authorization"), QByteArray("Bearer tok-1"));
}

void TestHttpTransport::concurrentCallersShareOneExchange()
{
    ApiRig rig;
    rig.attachDevice();
    rig.service.answer = [](const RecordedRequest &request) {
        return request.method == "GET" ? ScriptedResponse::json(200, meJson())
                                       : ScriptedResponse::json(200, "{}");
    };
    // All three are started before any is settled, so they ask for a token while none is cached
    // yet.
    auto a = start(runOp(&rig.api, QStringLiteral("get")));
    auto b = start(runOp(&rig.api, QStringLiteral("post")));
    auto c = start(rig.api.deviceToken());
    QVERIFY(a->settle());
    QVERIFY(b->settle());
    QVERIFY(c->settle());
    QCOMPARE(summary(a), QStringLiteral("ok:Ann"));
    QCOMPARE(summary(b), QStringLiteral("ok"));
    QCOMPARE(c->value.value_or(c->detail()), QStringLiteral("tok-1"));

    QCOMPARE(rig.service.challengeRequests(), 1);
    QCOMPARE(rig.service.sessionRequests(), 1);
    // The exchange is shared and so is its result: both requests carry the same token.
    for (const auto &call : rig.service.calls())
        QCOMPARE(call.header("Authorization"), QByteArray("Bearer tok-1"));
}

void TestHttpTransport::failedExchangeReachesEveryWaiter()
{
    ApiRig rig;
    rig.attachDevice();
    rig.service.sessionAnswer = ScriptedResponse::json(403, errorJson("DEVICE_REVOKED", "revoked"));
    // Two callers want the token itself and the third needs it for a request; all three must see
    // the error of the exchange.
    auto a = start(rig.api.deviceToken());
    auto b = start(rig.api.deviceToken());
    auto c = start(runOp(&rig.api, QStringLiteral("post")));
    QVERIFY(a->settle());
    QVERIFY(b->settle());
    QVERIFY(c->settle());
    const QString expected = QStringLiteral("ApiException(DEVICE_REVOKED, 403): revoked");
    QCOMPARE(a->detail(), expected);
    QCOMPARE(b->detail(), expected);
    QCOMPARE(c->detail(), expected);
    // The waiters take over the failure and do not each try an exchange of their own.
    QCOMPARE(rig.service.sessionRequests(), 1);
    QVERIFY(rig.service.calls().isEmpty());

    // Nothing was cached: the next caller runs a new exchange.
    rig.service.sessionAnswer.reset();
    auto d = start(rig.api.deviceToken());
    QVERIFY(d->settle());
    QCOMPARE(d->value.value_or(d->detail()), QStringLiteral("tok-1"));
    QCOMPARE(rig.service.sessionRequests(), 2);
}

void TestHttpTransport::tokenReuseByRemainingTime_data()
{
    // The test reaches this value by advancing the clock by the lifetime less the seconds left:
    // 900 - 121 = 779 s, or 905 s for the expired token.
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<QString>("secondToken");

    QTest::newRow("3 minutes left: reused") << 180 << "tok-1";
    QTest::newRow("121 seconds left: reused") << 121 << "tok-1";
    // The edge lies here: a token is reused only while more than 120 seconds are left.
    QTest::newRow("2 minutes left: renewed") << 120 << "tok-2";
    QTest::newRow("90 seconds left: renewed") << 90 << "tok-2";
    QTest::newRow("expired: renewed") << -5 << "tok-2";
}

void TestHttpTransport::tokenReuseByRemainingTime()
{
    QFETCH(int, secondsLeft);
    QFETCH(QString, secondToken);

    ApiRig rig;
    rig.attachDevice();
    auto first = start(rig.api.deviceToken());
    QVERIFY(first->settle());
    QCOMPARE(first->value.value_or(first->detail()), QStringLiteral("tok-1"));

    // The token was issued for 15 minutes from the manual clock's now.
    rig.service.clock.advance(std::chrono::seconds(rig.service.tokenLifetimeSeconds - secondsLeft));
    auto second = start(rig.api.deviceToken());
    QVERIFY(second->settle());
    QCOMPARE(second->value.value_or(second->detail()), secondToken);
    // A reused token means one exchange in total, a renewed one two.
    const int sessions = secondToken == QLatin1String("tok-1") ? 1 : 2;
    QCOMPARE(rig.service.sessionRequests(), sessions);

    // Handing out the cached token leaves it in the cache.
    auto third = start(rig.api.deviceToken());
    QVERIFY(third->settle());
    QCOMPARE(third->value.value_or(third->detail()), secondToken);
    // The renewed token must have been cached as well; otherwise this call would have run a
    // further exchange.
    QCOMPARE(rig.service.sessionRequests(), sessions);
}

void TestHttpTransport::attachDropsTheToken()
{
    ApiRig rig;
    rig.attachDevice();
    auto first = start(rig.api.deviceToken());
    QVERIFY(first->settle());
    QCOMPARE(first->value.value_or(first->detail()), QStringLiteral("tok-1"));

    // tok-1 was issued to the first device, so it must not be used under the new identity even
    // though it has not expired.
    rig.attachDevice(QStringLiteral("d2"), 9);
    auto second = start(rig.api.deviceToken());
    QVERIFY(second->settle());
    QCOMPARE(second->value.value_or(second->detail()), QStringLiteral("tok-2"));
    // A token request ends with the session request, so the last one recorded is the one for d2.
    const auto session =
        nlohmann::ordered_json::parse(rig.service.server.requests().last().body.toStdString());
    QCOMPARE(session["deviceId"], "d2");
    // The second exchange has to sign with the new key as well as name the new device; c2 is the
    // second challenge the service gave out.
    QVERIFY(DeviceKey::verify(ApiRig::publicKey(9), signing::sessionMessage("d2", "c2"),
                              QString::fromStdString(session["signature"].get<std::string>())));

    // Leaves the client without an identity. The record is cleared next, so the final check sees
    // only what is sent from here on.
    rig.api.attach(std::nullopt);
    rig.service.server.clearRequests();
    auto third = start(runOp(&rig.api, QStringLiteral("post")));
    QVERIFY(third->settle());
    // The client raises this 401 itself; no request reached the server.
    QCOMPARE(third->detail(), QStringLiteral("ApiException(UNAUTHORIZED, 401): no device identity"));
    QVERIFY(rig.service.server.requests().isEmpty());
}

void TestHttpTransport::invalidateOnlyTheRejectedToken()
{
    ApiRig rig;
    rig.attachDevice();
    auto first = start(rig.api.deviceToken());
    QVERIFY(first->settle());

    // A token that is no longer the cached one changes nothing.
    rig.api.invalidateToken(QStringLiteral("tok-0"));
    auto second = start(rig.api.deviceToken());
    QVERIFY(second->settle());
    QCOMPARE(second->value.value_or(second->detail()), QStringLiteral("tok-1"));

    // Only a match with the cached token drops it. Without that comparison, a late 401 for an old
    // token would throw away the new one that another call had already fetched.
    rig.api.invalidateToken(QStringLiteral("tok-1"));
    auto third = start(rig.api.deviceToken());
    QVERIFY(third->settle());
    QCOMPARE(third->value.value_or(third->detail()), QStringLiteral("tok-2"));
    QCOMPARE(rig.service.sessionRequests(), 2);
}

void TestHttpTransport::freshChallengeForEveryProof()
{
    ApiRig rig;
    rig.attachDevice();
    // Removing a device needs a proof; the ids are part of the path, so the two proofs sign
    // different paths.
    auto first = start(rig.api.removeDevice(QStringLiteral("d2")));
    QVERIFY(first->settle());
    auto second = start(rig.api.removeDevice(QStringLiteral("d3")));
    QVERIFY(second->settle());
    QVERIFY2(!second->error, qPrintable(second->detail()));

    // The token first, then a challenge of its own for each proof.
    QCOMPARE(rig.service.server.requestLines(),
             (QByteArrayList{"POST /api/v1/device/challenge", "POST /api/v1/device/session",
                             "POST /api/v1/device/challenge", "DELETE /api/v1/devices/d2",
                             "POST /api/v1/device/challenge", "DELETE /api/v1/devices/d3"}));
    const auto calls = rig.service.calls();
    QString challenge;
    // c1 was used up by the session request, so the two proofs carry c2 and c3.
    QVERIFY(proofVerifies(calls[0].header("X-Nid-Proof"), "DELETE", "/api/v1/devices/d2", &challenge));
    QCOMPARE(challenge, QStringLiteral("c2"));
    QVERIFY(proofVerifies(calls[1].header("X-Nid-Proof"), "DELETE", "/api/v1/devices/d3", &challenge));
    QCOMPARE(challenge, QStringLiteral("c3"));
    // A proof is bound to its path: it does not verify for another one.
    QVERIFY(!proofVerifies(calls[1].header("X-Nid-Proof"), "DELETE", "/api/v1/devices/d2", &challenge));
}

void TestHttpTransport::malformedChallenge_data()
{
    // Each row is a 200 answer whose content cannot be used, so the status alone must not count as
    // success.
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("challenge not a string")
        << QByteArray(R"({"challenge":5,"expiresAt":"2030-01-01T00:00:00Z"})");
    // The challenge itself is fine here; the unreadable expiry is enough to reject the whole
    // answer.
    QTest::newRow("expiry does not parse") << QByteArray(R"({"challenge":"c1","expiresAt":"soon"})");
    QTest::newRow("empty answer") << QByteArray();
}

void TestHttpTransport::malformedChallenge()
{
    QFETCH(QByteArray, answer);
    ApiRig rig;
    rig.attachDevice();
    rig.service.challengeAnswer = ScriptedResponse::json(200, answer);
    auto outcome = start(rig.api.deviceToken());
    QVERIFY(outcome->settle());
    QCOMPARE(outcome->detail(), QStringLiteral("FormatError"));
    // The exchange stops at the bad challenge, so nothing is signed or sent to the session
    // address.
    QCOMPARE(rig.service.sessionRequests(), 0);
}

// Runs on QCoreApplication, which gives the sockets and timers an event loop without needing a
// display. The moc include below is required because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestHttpTransport)
#include "TestHttpTransport.moc"
