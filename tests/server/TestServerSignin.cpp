// Sign-in requests with number matching: a new device or a browser asks, the account's devices
// decide; expiry, blocking and limits, against the running service.
#include "ServerTestKit.h"
#include "Signing.h"

#include <QSet>
#include <QtTest>

using namespace norvi;
using namespace norvi::server;
using namespace norvi::server::test;

namespace {
// A second device asking to join the account of handle.
struct Joiner
{
    // The harness is held by reference, so it must outlive the joiner. Inside the initialiser
    // list, server means the parameter, which is why device can be built from it although the
    // member of that name is initialised later.
    explicit Joiner(ServerHarness &server, const QString &name = QStringLiteral("New PC"),
                    const QHostAddress &source = {})
        : device(server, name)
        , server(server)
    {
        // With no source given, a null address is passed on; signinOutcomes expects such a request
        // to be recorded under 127.0.0.1. Tests of per-address limits pass an explicit loopback
        // address instead.
        device.setSource(source);
    }
    // The reply is kept in created because id, secret, number, status and complete all read from
    // it. Use those only after an ask that was answered with 201: a refusal carries an error code
    // in place of a request.
    Reply ask(const QString &handle)
    {
        created = device.post(
            QStringLiteral("/api/v1/signin/requests"),
            Json{{"handle", handle.toStdString()}, {"target", "device"}, {"device", device.enrollBlock()}});
        return created;
    }
    QString id() const { return text(created.body["requestId"]); }
    Json secret() const { return Json{{"secret", created.body["secret"]}}; }
    // This is the number shown on the asking side. The approver has to send the same one back, so
    // tests take it from here and hand it to decide.
    int number() const { return created.body["number"].get<int>(); }
    Reply status()
    {
        // The request id alone is not enough to read the state: the secret from the creation reply
        // goes in the body, and signinRefusals checks that a wrong one is answered as NOT_FOUND.
        return device.post(QStringLiteral("/api/v1/signin/requests/%1/status").arg(id()), secret());
    }
    Reply complete()
    {
        return device.post(QStringLiteral("/api/v1/signin/requests/%1/complete").arg(id()), secret());
    }

    TestDevice device;
    ServerHarness &server;
    Reply created;
};

// Sends a signed decision as the given device and returns the raw reply, so callers can check
// refusals as well as outcomes. An empty number is left out of the body but still goes into the
// signed message, which keeps signature and body in agreement for a report or for an approval
// without a number.
Reply decide(TestDevice &approver, const QString &requestId, const QString &decision,
             std::optional<int> number)
{
    Json body = {{"decision", decision.toStdString()}};
    if (number)
        body["number"] = *number;
    // The signature covers the request id, the decision and the number together. Signing anything
    // other than what the body says leads to BAD_SIGNATURE, as the signature row of
    // decisionRefusals shows.
    body["signature"] = approver.sign(signing::approvalMessage(requestId, decision, number)).toStdString();
    return approver.call("POST", QStringLiteral("/api/v1/approvals/") + requestId, body);
}

} // namespace

// Each test starts its own ServerHarness, so accounts, limits and the advanced clock do not carry
// over from one test or data row to the next. Qt Test pairs a slot with its _data slot by name, so
// the two must be renamed together.
class TestServerSignin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signinApprovedAndCompleted();
    void signinOutcomes_data();
    void signinOutcomes();
    void decisionRefusals_data();
    void decisionRefusals();
    void signinExpiresAndIsAnnounced();
    void completionWindow_data();
    void completionWindow();
    void signinRefusals();
    void strangerCannotCrowdOutOwner();
    void webSigninOpensSession();
};

void TestServerSignin::signinApprovedAndCompleted()
{
    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    // The socket is opened before anyone asks, so that the approval.new event cannot be missed.
    const auto socket = approver.openSocket();
    QVERIFY(socket.connected);

    Joiner joiner(server);
    // The capital letter and the trailing space are deliberate: the service has to reduce this to
    // the handle vera, which the completion reply confirms further down.
    QCOMPARE(joiner.ask(QStringLiteral("Vera ")).status, 201);
    // The asking side learns only its own number. The list of choices goes to the approver alone;
    // returning it here would blur who has to match what.
    QVERIFY(!joiner.created.body.contains("numbers"));
    QVERIFY(socket.log->waitFor(QStringLiteral("approval.new")));

    const Json approvals = approver.get(QStringLiteral("/api/v1/approvals")).body;
    QCOMPARE(approvals.size(), size_t(1));
    const Json &approval = approvals[0];
    QCOMPARE(text(approval["id"]), joiner.id());
    QCOMPARE(text(approval["target"]), QStringLiteral("device"));
    QCOMPARE(text(approval["clientName"]), QStringLiteral("New PC"));
    QList<int> numbers;
    for (const Json &n : approval["numbers"])
        numbers << n.get<int>();
    // The approver is offered three choices, one of them the joiner's number. Putting them in a
    // set proves that they differ, since a duplicate would shrink it below three.
    QCOMPARE(numbers.size(), 3);
    QVERIFY(numbers.contains(joiner.number()));
    QCOMPARE(QSet<int>(numbers.begin(), numbers.end()).size(), 3);
    for (int n : numbers)
        QVERIFY(n >= 10 && n <= 99);

    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("pending"));
    // The secret does not let a device in by itself: until a decision is made, completion is
    // refused and the request stays open.
    QCOMPARE(joiner.complete().code(), QStringLiteral("REQUEST_PENDING"));

    const Reply decided = decide(approver, joiner.id(), QStringLiteral("approve"), joiner.number());
    QCOMPARE(decided.status, 200);
    QCOMPARE(text(decided.body["status"]), QStringLiteral("approved"));
    QVERIFY(socket.log->waitFor(QStringLiteral("approval.closed")));
    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("approved"));

    const Reply enrolled = joiner.complete();
    QCOMPARE(enrolled.status, 200);
    QCOMPARE(text(enrolled.body["account"]["handle"]), QStringLiteral("vera"));
    QVERIFY(!enrolled.body.contains("recoveryKey"));
    // The reply has to be adopted before the device makes a call of its own. The id and token
    // taken here are also what the repeated completion is compared with below.
    joiner.device.adopt(enrolled);
    QCOMPARE(joiner.device.get(QStringLiteral("/api/v1/me")).status, 200);
    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("completed"));

    // A completion whose answer was lost is repeated: the same device, a new token.
    const Reply again = joiner.complete();
    // This second reply is not adopted, so joiner.device still holds the first token and the
    // comparison really is old against new.
    QCOMPARE(again.status, 200);
    QCOMPARE(text(again.body["deviceId"]), joiner.device.deviceId());
    QVERIFY(text(again.body["token"]) != joiner.device.token());

    QVERIFY(approver.get(QStringLiteral("/api/v1/approvals")).body.empty());
    // Activity is listed newest first, so the device that was added comes before the approval that
    // allowed it. value() returns an empty string for a short list, which fails the comparison
    // instead of reading out of range.
    const QStringList types = activityTypes(approver);
    QCOMPARE(types.value(0), QStringLiteral("device.added"));
    QCOMPARE(types.value(1), QStringLiteral("signin.approved"));
    // Two devices are the approver and the joiner. A third would mean that the repeated completion
    // had enrolled the same device twice.
    QCOMPARE(approver.get(QStringLiteral("/api/v1/overview")).body["counts"]["devices"].get<int>(), 2);
}

void TestServerSignin::signinOutcomes_data()
{
    QTest::addColumn<QString>("decision");
    QTest::addColumn<bool>("wrongNumber");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("suspicious");
    QTest::addColumn<QString>("completeCode");

    // A wrong number gives no second try: the request ends as denied, and the event is marked
    // suspicious although the approver chose to approve.
    QTest::newRow("wrong number") << "approve" << true << "denied"
                                  << "signin.wrong_number" << true << "REQUEST_DENIED";
    QTest::newRow("report") << "report" << false << "blocked"
                            << "signin.reported" << true << "SIGNIN_BLOCKED";
    // A plain denial is an ordinary event, neither suspicious nor counted as an alert, which sets
    // it apart from the two rows above.
    QTest::newRow("deny (another device)") << "deny" << false << "denied"
                                           << "signin.denied" << false << "REQUEST_DENIED";
}

void TestServerSignin::signinOutcomes()
{
    QFETCH(QString, decision);
    QFETCH(bool, wrongNumber);
    QFETCH(QString, status);
    QFETCH(QString, event);
    QFETCH(bool, suspicious);
    QFETCH(QString, completeCode);

    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    Joiner joiner(server);
    QCOMPARE(joiner.ask(QStringLiteral("vera")).status, 201);

    Reply decided;
    if (decision == QLatin1String("deny")) {
        // The denial arrives through the harness control channel rather than from the approver, so
        // it needs no signature. It must still reach the joiner and the account's activity in the
        // same way.
        decided = server.controlReply("POST", QStringLiteral("/signin/%1/decide").arg(joiner.id()),
                                      Json{{"decision", "deny"}});
    } else {
        std::optional<int> number;
        // The wrong number stays within two digits, so it is refused for not matching and not for
        // its range: 42 becomes 43, and 99 becomes 98. For a report the number stays empty.
        if (wrongNumber)
            number = joiner.number() == 99 ? 98 : joiner.number() + 1;
        decided = decide(approver, joiner.id(), decision, number);
    }
    // A wrong number is still an accepted decision with status 200; the outcome is found in the
    // body.
    QCOMPARE(decided.status, 200);
    QCOMPARE(text(decided.body["status"]), status);
    QCOMPARE(text(joiner.status().body["status"]), status);
    QCOMPARE(joiner.complete().code(), completeCode);

    const Json latest = approver.get(QStringLiteral("/api/v1/activity")).body["items"][0];
    QCOMPARE(text(latest["type"]), event);
    QCOMPARE(latest["suspicious"].get<bool>(), suspicious);
    QCOMPARE(text(latest["ip"]), QStringLiteral("127.0.0.1"));
    QCOMPARE(approver.get(QStringLiteral("/api/v1/overview")).body["counts"]["alerts"].get<int>(),
             suspicious ? 1 : 0);

    // A report closes sign-in from that address for an hour, and only for that account.
    Joiner retry(server);
    // This is a new device at the same address. After a single denial or wrong number it may ask
    // again at once, whereas strangerCannotCrowdOutOwner shows the wait that follows two refused
    // requests.
    const Reply next = retry.ask(QStringLiteral("vera"));
    if (decision == QLatin1String("report")) {
        QCOMPARE(next.status, 403);
        QCOMPARE(next.code(), QStringLiteral("SIGNIN_BLOCKED"));
        // One second past the 3600 of the block, so the result does not hang on the exact
        // boundary.
        server.advance(3601);
        QCOMPARE(Joiner(server).ask(QStringLiteral("vera")).status, 201);
    } else {
        QCOMPARE(next.status, 201);
    }
}

void TestServerSignin::decisionRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    // A request that is already decided gets the same answer as one whose time ran out, even
    // though the clock has not moved in this row.
    QTest::newRow("decided already") << "twice" << 410 << "REQUEST_EXPIRED";
    QTest::newRow("expired") << "expired" << 410 << "REQUEST_EXPIRED";
    QTest::newRow("unknown id") << "unknown" << 404 << "NOT_FOUND";
    // Another account's request is answered exactly like an unknown id, so the reply does not
    // reveal that it exists.
    QTest::newRow("another account's request") << "foreign" << 404 << "NOT_FOUND";
    QTest::newRow("signature over another number") << "signature" << 403 << "BAD_SIGNATURE";
    QTest::newRow("approve without a number") << "nonumber" << 400 << "VALIDATION";
    QTest::newRow("unknown decision") << "decision" << 400 << "VALIDATION";
}

void TestServerSignin::decisionRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, code);

    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    // The stranger is signed up to an account of its own, so its call is properly signed and fails
    // only because the request belongs to vera.
    TestDevice stranger(server, QStringLiteral("Other"));
    QCOMPARE(stranger.signup(QStringLiteral("anna")).status, 200);
    Joiner joiner(server);
    QCOMPARE(joiner.ask(QStringLiteral("vera")).status, 201);
    QString id = joiner.id();
    const int number = joiner.number();

    Reply reply;
    if (kind == QLatin1String("twice")) {
        QCOMPARE(decide(approver, id, QStringLiteral("approve"), number).status, 200);
        // The second decision differs from the first on purpose: an approval cannot be turned into
        // a report afterwards.
        reply = decide(approver, id, QStringLiteral("report"), std::nullopt);
    } else if (kind == QLatin1String("expired")) {
        server.advance(121);
        reply = decide(approver, id, QStringLiteral("approve"), number);
    } else if (kind == QLatin1String("unknown")) {
        reply = decide(approver, QStringLiteral("s_0000000000000000"), QStringLiteral("approve"), number);
    } else if (kind == QLatin1String("foreign")) {
        reply = decide(stranger, id, QStringLiteral("approve"), number);
    } else if (kind == QLatin1String("signature")) {
        // The body is built by hand because decide signs exactly what it sends. With the number
        // 42, the body says 42 while the signature covers 43.
        Json body = {
            {"decision", "approve"},
            {"number", number},
            {"signature", approver.sign(signing::approvalMessage(id, QStringLiteral("approve"), number + 1))
                              .toStdString()}};
        reply = approver.call("POST", QStringLiteral("/api/v1/approvals/") + id, body);
    } else if (kind == QLatin1String("nonumber")) {
        reply = decide(approver, id, QStringLiteral("approve"), std::nullopt);
    } else {
        // The signature matches the word allow, so the refusal comes from the decision itself and
        // not from the signature.
        reply = decide(approver, id, QStringLiteral("allow"), number);
    }
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.code(), code);
    // A refused decision must leave the request untouched, so the right device can still decide
    // it. The two excluded kinds have already ended by approval or by expiry.
    if (kind != QLatin1String("twice") && kind != QLatin1String("expired"))
        QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("pending"));
}

void TestServerSignin::signinExpiresAndIsAnnounced()
{
    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    const auto socket = approver.openSocket();
    QVERIFY(socket.connected);
    Joiner joiner(server);
    QCOMPARE(joiner.ask(QStringLiteral("vera")).status, 201);
    const QDateTime expires =
        QDateTime::fromString(text(joiner.created.body["expiresAt"]), Qt::ISODateWithMs);
    // The expiry is compared with the service's own clock, the one that advance moves, and not
    // with the clock of the machine running the test.
    const QDateTime now = QDateTime::fromString(text(server.control("GET", QStringLiteral("/clock"))["now"]),
                                                Qt::ISODateWithMs);
    // The lifetime is 120 seconds. One second of slack covers the time between the two calls and
    // the fact that secsTo drops fractions.
    QVERIFY(qAbs(now.secsTo(expires) - 120) <= 1);

    // 110 seconds lie inside the lifetime; the 11 that follow bring the total to 121, just past
    // it.
    server.advance(110);
    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("pending"));
    server.advance(11);
    // The wait comes before any further status call, so the closing has to be announced by the
    // service itself and not as a side effect of someone asking.
    QVERIFY(socket.log->waitFor(QStringLiteral("approval.closed")));
    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("expired"));
    QCOMPARE(joiner.complete().code(), QStringLiteral("REQUEST_EXPIRED"));
    QVERIFY(approver.get(QStringLiteral("/api/v1/approvals")).body.empty());
}

void TestServerSignin::completionWindow_data()
{
    // approveAfter counts seconds from the request to the approval, thenAfter from the approval to
    // the completion that is checked. The approval must fall within the 120 seconds of the
    // request, or there is nothing left to complete.
    QTest::addColumn<int>("approveAfter");
    QTest::addColumn<bool>("completeFirst");
    QTest::addColumn<int>("thenAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("state");

    QTest::newRow("lost answer fetched again") << 0 << true << 100 << 200 << "completed";
    // After 121 seconds the completion is no longer repeated, yet the request keeps the state
    // completed, because the device did join.
    QTest::newRow("lost answer after the lifetime") << 0 << true << 121 << 410 << "completed";
    // The completion comes 140 seconds after the request but only 30 after the decision. It
    // succeeds because approval starts a new window.
    QTest::newRow("approved late, completed after the expiry") << 110 << false << 30 << 200 << "completed";
    QTest::newRow("approved, never completed in time") << 0 << false << 121 << 410 << "expired";
}

// A decided request can be completed, and a lost completion repeated, for one lifetime after the
// decision at most; then its secret is worth nothing.
void TestServerSignin::completionWindow()
{
    QFETCH(int, approveAfter);
    QFETCH(bool, completeFirst);
    QFETCH(int, thenAfter);
    QFETCH(int, status);
    QFETCH(QString, state);

    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    Joiner joiner(server);
    QCOMPARE(joiner.ask(QStringLiteral("vera")).status, 201);
    server.advance(approveAfter);
    QCOMPARE(decide(approver, joiner.id(), QStringLiteral("approve"), joiner.number()).status, 200);
    if (completeFirst)
        QCOMPARE(joiner.complete().status, 200);

    server.advance(thenAfter);
    // This is the repeat when completeFirst is set, and otherwise the first attempt.
    const Reply reply = joiner.complete();
    QCOMPARE(reply.status, status);
    if (status == 200)
        QVERIFY(!text(reply.body["token"]).isEmpty());
    else
        QCOMPARE(reply.code(), QStringLiteral("REQUEST_EXPIRED"));
    // The status still answers to the secret after completion has been refused, so the asking side
    // can learn how the request ended.
    QCOMPARE(text(joiner.status().body["status"]), state);
}

void TestServerSignin::signinRefusals()
{
    ServerHarness server;
    // An account made through the control channel has no device that could approve, which is a
    // different refusal from a handle that does not exist.
    server.control("POST", QStringLiteral("/accounts"), Json{{"handle", "lonely"}, {"displayName", "L"}});
    QCOMPARE(Joiner(server).ask(QStringLiteral("lonely")).code(), QStringLiteral("NO_APPROVER"));
    QCOMPARE(Joiner(server).ask(QStringLiteral("nobody")).code(), QStringLiteral("ACCOUNT_NOT_FOUND"));

    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    Joiner first(server);
    QCOMPARE(first.ask(QStringLiteral("vera")).status, 201);
    // The id is real and only the secret is wrong. The answer is NOT_FOUND, so a caller without
    // the secret cannot tell whether the request exists.
    const Reply wrongSecret = server.post(QStringLiteral("/api/v1/signin/requests/%1/status").arg(first.id()),
                                          Json{{"secret", "not-the-secret"}});
    QCOMPARE(wrongSecret.code(), QStringLiteral("NOT_FOUND"));

    // Five people at five addresses fill the account; a sixth waits.
    for (int i = 1; i < 5; ++i)
        QCOMPARE(
            Joiner(server, QStringLiteral("New PC"), loopback(10 + i)).ask(QStringLiteral("vera")).status,
            201);
    // The first joiner and the four from the loop make five open requests. Each of the four has an
    // address of its own, because one address may hold only two places and would otherwise hit
    // that limit first.
    const Reply sixth = Joiner(server, QStringLiteral("New PC"), loopback(20)).ask(QStringLiteral("vera"));
    QCOMPARE(sixth.status, 429);
    QCOMPARE(sixth.code(), QStringLiteral("TOO_MANY_REQUESTS_FOR_ACCOUNT"));
    // The refused sixth request must not show up among the pending ones.
    QCOMPARE(approver.get(QStringLiteral("/api/v1/overview")).body["counts"]["pendingApprovals"].get<int>(),
             5);
    // All five requests have expired by now, which frees their places without any decision.
    server.advance(121);
    QCOMPARE(Joiner(server).ask(QStringLiteral("vera")).status, 201);
}

void TestServerSignin::strangerCannotCrowdOutOwner()
{
    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    const QHostAddress stranger = loopback(2);

    // A flood from one address holds two of the account's five places at most.
    std::vector<std::unique_ptr<Joiner>> flood;
    for (int i = 0; i < 2; ++i) {
        // The joiners are kept because their ids and numbers are needed later, when the owner
        // refuses them.
        flood.push_back(std::make_unique<Joiner>(server, QStringLiteral("Stranger PC"), stranger));
        QCOMPARE(flood.back()->ask(QStringLiteral("vera")).status, 201);
    }
    for (int i = 0; i < 3; ++i) {
        // Each try uses a new device, so the limit has to go by address. The code RATE_LIMITED
        // also tells it apart from the full account in signinRefusals: here three of the five
        // places are still free.
        const Reply refused =
            Joiner(server, QStringLiteral("Stranger PC"), stranger).ask(QStringLiteral("vera"));
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.code(), QStringLiteral("RATE_LIMITED"));
    }
    QCOMPARE(approver.get(QStringLiteral("/api/v1/approvals")).body.size(), size_t(2));

    // The owner's own new computer, elsewhere, still asks and gets in.
    Joiner owner(server, QStringLiteral("Vera laptop"), loopback(3));
    QCOMPARE(owner.ask(QStringLiteral("vera")).status, 201);
    QCOMPARE(text(decide(approver, owner.id(), QStringLiteral("approve"), owner.number()).body["status"]),
             QStringLiteral("approved"));
    QCOMPARE(owner.complete().status, 200);

    // The owner's devices refuse the stranger's requests (a wrong number ends one as denied):
    // the address then waits ten minutes before it may prompt them again.
    for (const auto &joiner : flood) {
        // The formula yields a two-digit number that differs from the right one: 42 becomes 52,
        // and 95 becomes 15. Numbers below 90 go up by 10, the others down by 80.
        QCOMPARE(text(decide(approver, joiner->id(), QStringLiteral("approve"), joiner->number() % 90 + 10)
                          .body["status"]),
                 QStringLiteral("denied"));
    }
    server.advance(60);
    // Both earlier requests are closed by now, so it is the waiting time and not the limit of two
    // that refuses this one.
    const Reply coolingDown =
        Joiner(server, QStringLiteral("Stranger PC"), stranger).ask(QStringLiteral("vera"));
    QCOMPARE(coolingDown.status, 429);
    QCOMPARE(coolingDown.code(), QStringLiteral("RATE_LIMITED"));
    approver.session();
    QVERIFY(approver.get(QStringLiteral("/api/v1/approvals")).body.empty());
    // Together with the 60 seconds above this makes 601, one second past the ten minutes.
    server.advance(541);
    QCOMPARE(Joiner(server, QStringLiteral("Stranger PC"), stranger).ask(QStringLiteral("vera")).status, 201);
}

void TestServerSignin::webSigninOpensSession()
{
    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    // The control channel plays the browser here. Its reply carries the request id and the number
    // that a person would see on the page.
    const Json web =
        server.control("POST", QStringLiteral("/accounts/vera/signin"),
                       Json{{"clientName", "Firefox on Linux"}, {"product", "vpn"}, {"ip", "198.51.100.7"}});
    const QString id = text(web["requestId"]);
    // A browser's request appears in the same list as a device's and is decided over the same
    // signed route; only the target differs.
    const Json approval = approver.get(QStringLiteral("/api/v1/approvals")).body[0];
    QCOMPARE(text(approval["target"]), QStringLiteral("web"));
    QCOMPARE(text(approval["product"]["name"]), QStringLiteral("NorviVPN"));
    QCOMPARE(text(approval["ip"]), QStringLiteral("198.51.100.7"));

    QCOMPARE(text(decide(approver, id, QStringLiteral("approve"), web["number"].get<int>()).body["status"]),
             QStringLiteral("approved"));
    QCOMPARE(text(server.control("GET", QStringLiteral("/signin/") + id)["status"]),
             QStringLiteral("approved"));
    // There is no completion step as for a device: once approved, the session is already there.
    const Json sessions = approver.get(QStringLiteral("/api/v1/security")).body["sessions"];
    QCOMPARE(sessions.size(), size_t(1));
    QCOMPARE(text(sessions[0]["browser"]), QStringLiteral("Firefox on Linux"));
    QCOMPARE(text(sessions[0]["method"]), QStringLiteral("approval"));
    // The list is read by the approver's device, so the browser's session is not the current one.
    QCOMPARE(sessions[0]["current"].get<bool>(), false);
}

// The guiless main provides a core application and its event loop without needing a display. The
// moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestServerSignin)
#include "TestServerSignin.moc"
