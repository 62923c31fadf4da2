/*
 * Checks how a signed-out session obtains an identity. Creating an account, pairing and the
 * recovery key are single calls that either store an identity and start realtime or leave nothing
 * behind. Sign-in approved elsewhere gives a flow instead, which polls on clock ticks and
 * completes after approval. Its first poll comes two seconds after the start, so tests may script
 * or replace answers once startFlow has returned. The clock moves by explicit steps, which makes
 * the number of requests predictable.
 */
#include "SessionRig.h"
#include "api/ErrorCode.h"
#include "state/SigninFlow.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QList<norvi::test::ScriptedResponse>)

namespace {

// The r1 in both paths is the requestId that startFlow has the service hand out.
const QByteArray StatusLine = "POST /api/v1/signin/requests/r1/status";
const QByteArray CompleteLine = "POST /api/v1/signin/requests/r1/complete";

// Both members are needed: the malformed row of signinOutcomes_data leaves out expiresAt, and that
// alone makes the answer unreadable.
ScriptedResponse signinState(const char *status)
{
    return jsonAnswer(Json{{"status", status}, {"expiresAt", "2025-03-07T09:07:41Z"}});
}

// Not a coroutine itself: it makes the chosen call and hands its task on, so the session has to
// outlive that task. A name other than the first two runs the recovery key, so a misspelt row
// would not be noticed here.
QCoro::Task<> runOperation(IdSession &session, const QString &operation)
{
    if (operation == QLatin1String("create account"))
        return session.enrollment().createAccount(QStringLiteral("Ann"), std::nullopt, QStringLiteral("ann"));
    if (operation == QLatin1String("pairing"))
        return session.enrollment().claimPairing(QStringLiteral("K7P2QX"));
    return session.enrollment().useRecoveryKey(QStringLiteral("ann"), QStringLiteral("ABCD-EFGH"));
}

// One tick of the flow's timer, and its answer taken.
void pollOnce(SessionRig &rig, SigninFlow &flow)
{
    // The tick runs inside advance, so the flow is already waiting when the next line starts to
    // look. Otherwise that line could pass before the request was made.
    rig.clock.advance(SigninFlow::PollInterval);
    QTRY_VERIFY(!flow.isWaiting());
}

} // namespace

// Creating an account, pairing, the recovery key, and sign-in approved from another device.
class TestEnrollment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enroll_data();
    void enroll();
    void createAccountSendsEmailOnlyWhenGiven_data();
    void createAccountSendsEmailOnlyWhenGiven();

    void signinFirstPollAfterTwoSeconds();
    void signinOutcomes_data();
    void signinOutcomes();
    void signinSkipsTicksWhileWaiting();
    void signinCancelWhilePending();
    void signinCancelWhileAnswerOnItsWay_data();
    void signinCancelWhileAnswerOnItsWay();
    void signinUnsavableIdentityEndsFlow();
    void signinFlowDroppedWhileWaiting();

private:
    // A signed-out session with a running sign-in flow for request r1.
    std::unique_ptr<SigninFlow> startFlow(SessionRig &rig);
};

void TestEnrollment::enroll_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<bool>("refused");

    // The lists are compared in order. No email appears in the first because runOperation passes
    // none, and pairing names no handle because the code stands in for it.
    const QStringList signup{"handle", "displayName", "locale", "device"};
    const QStringList pairing{"code", "device"};
    const QStringList recovery{"handle", "recoveryKey", "target", "device"};
    QTest::newRow("create account") << "create account" << QByteArray("POST /api/v1/signup/device") << signup
                                    << false;
    QTest::newRow("create account refused")
        << "create account" << QByteArray("POST /api/v1/signup/device") << signup << true;
    QTest::newRow("pairing") << "pairing" << QByteArray("POST /api/v1/pairing/claim") << pairing << false;
    QTest::newRow("pairing refused") << "pairing" << QByteArray("POST /api/v1/pairing/claim") << pairing
                                     << true;
    QTest::newRow("recovery key") << "recovery key" << QByteArray("POST /api/v1/recovery/key/use") << recovery
                                  << false;
    QTest::newRow("recovery key refused")
        << "recovery key" << QByteArray("POST /api/v1/recovery/key/use") << recovery << true;
}

void TestEnrollment::enroll()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, line);
    QFETCH(QStringList, members);
    QFETCH(bool, refused);

    SessionRig rig;
    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    rig.service.on(line, refused
                             ? errorAnswer(409, "REFUSED")
                             : jsonAnswer(enrolledJson("d5", QStringLiteral("RK-5"), QStringLiteral("ru"))));

    // The answer has to be scripted before this call, which sends its request without a clock
    // tick.
    auto done = start(runOperation(*rig.session, operation));
    QVERIFY(done->settle());
    // The request is checked before the refused rows branch off, so they verify what was sent as
    // well.
    const Json body = rig.service.lastBody(line);
    QCOMPARE(memberNames(body), members);
    // Indexing a const Json requires the member to exist. The comparison above returns from the
    // test first if "device" is absent. The value calls below use an empty default, so an absent
    // text fails a comparison instead of throwing.
    const Json &device = body["device"];
    QCOMPARE(device.value("name", std::string()), std::string("Ann's PC"));
    QCOMPARE(device.value("platform", std::string()), wireName(thisPlatform()).toStdString());
    // The rig's fixed random byte makes the new key predictable, so the key sent and the key kept
    // in the identity can be compared with the same value.
    const QString publicKey = SessionRig::keyOf(rig.random.byte).publicKey();
    QCOMPARE(QString::fromStdString(device.value("publicKey", std::string())), publicKey);
    if (body.contains("locale"))
        QCOMPARE(body["locale"].get<std::string>(), std::string("ru"));

    // A refusal must leave no trace: no identity in the device store, no sign-in and no realtime
    // connection.
    if (refused) {
        QCOMPARE(done->summary(), QStringLiteral("REFUSED"));
        QCOMPARE(rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!rig.deviceStore->content);
        QVERIFY(!rig.session->realtime()->isRunning());
        return;
    }
    QCOMPARE(done->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QCOMPARE(rig.session->identity()->deviceId, QStringLiteral("d5"));
    QCOMPARE(rig.session->identity()->key.publicKey(), publicKey);
    QVERIFY(rig.deviceStore->content);
    // The recovery key in the answer is held by the session, whichever of the three operations
    // brought it.
    QCOMPARE(rig.session->pendingRecoveryKey(), std::optional<QString>(QStringLiteral("RK-5")));
    QVERIFY(rig.session->realtime()->isRunning());
    // This request follows from signing in and is not awaited by the operation, so it may arrive
    // later. The lower bound leaves room for repeats.
    QTRY_VERIFY(rig.service.count("GET /api/v1/assist") >= 1);
}

void TestEnrollment::createAccountSendsEmailOnlyWhenGiven_data()
{
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<bool>("sent");
    QTest::newRow("absent") << std::optional<QString>() << false;
    // A present but empty text is what an untouched form field gives. It has to be treated like no
    // address instead of being sent as an empty one.
    QTest::newRow("empty field") << std::optional<QString>(QString()) << false;
    QTest::newRow("given") << std::optional<QString>(QStringLiteral("ann@example.com")) << true;
}

// The session is used here without init, so creating an account may not depend on it having run.
void TestEnrollment::createAccountSendsEmailOnlyWhenGiven()
{
    QFETCH(std::optional<QString>, email);
    QFETCH(bool, sent);

    SessionRig rig;
    rig.service.on("POST /api/v1/signup/device", jsonAnswer(enrolledJson()));
    auto done =
        start(rig.session->enrollment().createAccount(QStringLiteral("Ann"), email, QStringLiteral("ann")));
    QVERIFY(done->settle());
    QCOMPARE(done->summary(), QStringLiteral("ok"));
    const Json body = rig.service.lastBody("POST /api/v1/signup/device");
    QCOMPARE(body.contains("email"), sent);
    if (sent)
        QCOMPARE(body["email"].get<std::string>(), std::string("ann@example.com"));
}

// Returns nullptr on failure, as the QTest check macros cannot return a value; callers verify the
// pointer. It also scripts a successful completion, so a test that needs nothing else there
// scripts the status line alone.
std::unique_ptr<SigninFlow> TestEnrollment::startFlow(SessionRig &rig)
{
    auto init = start(rig.session->init());
    if (!init->settle())
        return nullptr;
    rig.service.on("POST /api/v1/signin/requests", jsonAnswer(Json{{"requestId", "r1"},
                                                                   {"secret", "s3cret"},
                                                                   {"number", 47},
                                                                   {"expiresAt", "2025-03-07T09:07:41Z"}}));
    rig.service.on(CompleteLine, jsonAnswer(enrolledJson("d8")));
    auto started = start(rig.session->enrollment().startSignin(QStringLiteral("ann")));
    if (!started->settle() || !started->value)
        return nullptr;
    return std::move(*started->value);
}

// Pins the first poll to the millisecond: 1999 ms bring no request, and one more makes 2000 and
// starts it. Contact recovery differs in asking at once.
void TestEnrollment::signinFirstPollAfterTwoSeconds()
{
    SessionRig rig;
    rig.service.on(StatusLine, signinState("pending"));
    auto flow = startFlow(rig);
    QVERIFY(flow);
    const Json body = rig.service.lastBody("POST /api/v1/signin/requests");
    QCOMPARE(memberNames(body), (QStringList{"handle", "target", "device"}));
    QCOMPARE(body["target"].get<std::string>(), std::string("device"));
    QCOMPARE(flow->number(), 47);
    QCOMPARE(flow->status(), SigninStatus::pending);
    QVERIFY(flow->isPolling());

    rig.clock.advance(1999ms);
    QVERIFY(!flow->isWaiting());
    rig.clock.advance(1ms);
    // Checked before the event loop runs again, so it shows that the tick itself started the
    // request.
    QVERIFY(flow->isWaiting());
    QTRY_VERIFY(!flow->isWaiting());
    QCOMPARE(rig.service.count(StatusLine), 1);
    // The displayed number is not sent back; the secret alone goes with the request.
    QVERIFY((rig.service.lastBody(StatusLine) == Json{{"secret", "s3cret"}}));
    pollOnce(rig, *flow);
    QCOMPARE(rig.service.count(StatusLine), 2);
}

// The "seen" column lists the status at the moment of each change signal, so it checks the order
// and the absence of repeats. Failures end in "expired" whatever their cause, and the error code
// tells them apart.
void TestEnrollment::signinOutcomes_data()
{
    QTest::addColumn<QList<ScriptedResponse>>("statuses");
    QTest::addColumn<QList<ScriptedResponse>>("completions");
    QTest::addColumn<SigninStatus>("final");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<int>("completeCalls");

    using L = QList<ScriptedResponse>;
    // Also given to rows that never complete. There the expected zero calls show that it went
    // unused.
    const L enrolled{jsonAnswer(enrolledJson("d8"))};
    const QStringList none;
    QTest::newRow("approved") << L{signinState("approved")} << enrolled << SigninStatus::completed << ""
                              << QStringList{"approved", "completed"} << 1;
    // The answer to an earlier completion was lost, so the flow completes again to fetch the
    // identity. It reports "completed" once, and not separately for the status and the completion.
    QTest::newRow("completed before, answer lost")
        << L{signinState("completed")} << enrolled << SigninStatus::completed << ""
        << QStringList{"completed"} << 1;
    QTest::newRow("denied") << L{signinState("denied")} << enrolled << SigninStatus::denied << ""
                            << QStringList{"denied"} << 0;
    QTest::newRow("blocked") << L{signinState("blocked")} << enrolled << SigninStatus::blocked << ""
                             << QStringList{"blocked"} << 0;
    QTest::newRow("expired") << L{signinState("expired")} << enrolled << SigninStatus::expired << ""
                             << QStringList{"expired"} << 0;
    // Five polls: two losses, "pending", a loss, then "approved". The first four change nothing
    // visible, so the list of seen statuses starts with "approved".
    QTest::newRow("offline for a while")
        << L{dropped(), dropped(), signinState("pending"), dropped(), signinState("approved")} << enrolled
        << SigninStatus::completed << "" << QStringList{"approved", "completed"} << 1;
    QTest::newRow("request expired") << L{errorAnswer(410, "REQUEST_EXPIRED")} << enrolled
                                     << SigninStatus::expired << "REQUEST_EXPIRED" << QStringList{"expired"}
                                     << 0;
    QTest::newRow("not found") << L{errorAnswer(404, "NOT_FOUND")} << enrolled << SigninStatus::expired
                               << "NOT_FOUND" << QStringList{"expired"} << 0;
    // An answer this client cannot read would not read better on the next tick: the flow ends.
    QTest::newRow("malformed answer ends it")
        << L{jsonAnswer(Json{{"status", "approved"}}), signinState("approved")} << enrolled
        << SigninStatus::expired << "INTERNAL" << QStringList{"expired"} << 0;
    // A refusal by the service is final, whereas a dropped completion is tried again, as the next
    // row shows.
    QTest::newRow("completion refused")
        << L{signinState("approved")} << L{errorAnswer(409, "ALREADY_USED")} << SigninStatus::expired
        << "ALREADY_USED" << QStringList{"approved", "expired"} << 1;
    // The first tick gets "approved" and loses the completion. The second finds "completed" and
    // completes again, which makes two calls. The status stays "approved" in between, so no
    // further change is seen.
    QTest::newRow("completion lost, then repeated")
        << L{signinState("approved"), signinState("completed")}
        << L{dropped(), jsonAnswer(enrolledJson("d8"))} << SigninStatus::completed << ""
        << QStringList{"approved", "completed"} << 2;
}

void TestEnrollment::signinOutcomes()
{
    QFETCH(QList<ScriptedResponse>, statuses);
    QFETCH(QList<ScriptedResponse>, completions);
    QFETCH(SigninStatus, final);
    QFETCH(QString, error);
    QFETCH(QStringList, seen);
    QFETCH(int, completeCalls);

    SessionRig rig;
    auto flow = startFlow(rig);
    QVERIFY(flow);
    // The completion answer from startFlow can still be replaced here, because the first tick has
    // not come. Requests past the end of the lists get the last argument: "pending" keeps a flow
    // polling, and the 500 would expose a surplus completion.
    rig.service.sequence(StatusLine, statuses, signinState("pending"));
    rig.service.sequence(CompleteLine, completions, errorAnswer(500, "UNSCRIPTED"));
    QStringList notified;
    // The status is read inside the signal handler, so the flow has to set it before emitting.
    connect(flow.get(), &SigninFlow::changed, this, [&] { notified.append(declaredName(flow->status())); });

    // The longest row needs five polls. The limit of eight makes a flow that does not end fail at
    // the next check instead of looping for ever.
    for (int i = 0; i < 8 && flow->isPolling(); ++i)
        pollOnce(rig, *flow);

    QVERIFY(!flow->isPolling());
    QCOMPARE(flow->status(), final);
    QCOMPARE(flow->errorCode(), error);
    QCOMPARE(notified, seen);
    QCOMPARE(rig.service.count(CompleteLine), completeCalls);
    const bool enrolledHere = final == SigninStatus::completed;
    // Signed in and stored go together: an identity is in the device store exactly when the flow
    // ended as completed.
    QCOMPARE(rig.session->status(), enrolledHere ? SessionStatus::signedIn : SessionStatus::signedOut);
    QCOMPARE(rig.deviceStore->content.has_value(), enrolledHere);
    if (enrolledHere)
        QCOMPARE(rig.session->identity()->deviceId, QStringLiteral("d8"));

    // A final flow asks nothing more.
    const int polls = rig.service.count(StatusLine);
    // Ten seconds are five intervals, enough for a timer left running to show itself.
    rig.clock.advance(10s);
    QVERIFY(!flow->isWaiting());
    QCOMPARE(rig.service.count(StatusLine), polls);
}

// Ticks fall at 2, 4, 6 and 8 seconds. The answer to the first is held back, so those at 4 and 6
// find the flow waiting and ask nothing. After the release the one at 8 makes the second request,
// giving two in total.
void TestEnrollment::signinSkipsTicksWhileWaiting()
{
    SessionRig rig;
    auto flow = startFlow(rig);
    QVERIFY(flow);
    rig.service.sequence(StatusLine, {held(signinState("pending"))}, signinState("pending"));

    rig.clock.advance(2s);
    // Waits until the request has arrived, so that the later release finds an answer to let go.
    QTRY_COMPARE(rig.service.count(StatusLine), 1);
    rig.clock.advance(2s);
    rig.clock.advance(2s);
    QVERIFY(flow->isWaiting());
    rig.service.server.releaseHeldBodies();
    QTRY_VERIFY(!flow->isWaiting());
    // The skipped ticks left nothing behind: the next tick makes the second request.
    pollOnce(rig, *flow);
    QCOMPARE(rig.service.count(StatusLine), 2);
    QCOMPARE(flow->status(), SigninStatus::pending);
}

void TestEnrollment::signinCancelWhilePending()
{
    SessionRig rig;
    rig.service.on(StatusLine, signinState("pending"));
    auto flow = startFlow(rig);
    QVERIFY(flow);
    // One full poll first, so that the cancel falls between ticks with no request under way.
    pollOnce(rig, *flow);
    QSignalSpy changed(flow.get(), &SigninFlow::changed);

    flow->cancel();
    // There is no status of its own for cancelling: the flow ends as expired, at once and with one
    // signal.
    QCOMPARE(flow->status(), SigninStatus::expired);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!flow->isPolling());
    rig.clock.advance(10s);
    QCOMPARE(rig.service.count(StatusLine), 1);
    // Cancelling again tells nothing new.
    flow->cancel();
    QCOMPARE(changed.count(), 1);
}

// Cancelling has to win over an answer already under way. Before approval the flow turns expired
// and the late "approved" starts no completion. During the completion the status stays "approved",
// but the identity that arrives is dropped.
void TestEnrollment::signinCancelWhileAnswerOnItsWay_data()
{
    QTest::addColumn<bool>("holdCompletion");
    QTest::addColumn<SigninStatus>("afterCancel");
    QTest::addColumn<int>("completeCalls");
    QTest::newRow("status on its way") << false << SigninStatus::expired << 0;
    QTest::newRow("completion on its way") << true << SigninStatus::approved << 1;
}

void TestEnrollment::signinCancelWhileAnswerOnItsWay()
{
    QFETCH(bool, holdCompletion);
    QFETCH(SigninStatus, afterCancel);
    QFETCH(int, completeCalls);

    SessionRig rig;
    auto flow = startFlow(rig);
    QVERIFY(flow);
    // To hold the completion, the status has to come through first. One tick then leads to both
    // requests, since an approved answer is followed by the completion without another tick.
    if (holdCompletion) {
        rig.service.on(StatusLine, signinState("approved"));
        rig.service.on(CompleteLine, held(jsonAnswer(enrolledJson("d8"))));
    } else {
        rig.service.on(StatusLine, held(signinState("approved")));
    }
    const QByteArray heldLine = holdCompletion ? CompleteLine : StatusLine;

    rig.clock.advance(2s);
    QTRY_COMPARE(rig.service.count(heldLine), 1);
    flow->cancel();
    QCOMPARE(flow->status(), afterCancel);
    rig.service.server.releaseHeldBodies();
    QTRY_VERIFY(!flow->isWaiting());

    // The status is compared again after the release, because the late answer is what might change
    // it.
    QCOMPARE(flow->status(), afterCancel);
    QCOMPARE(rig.service.count(CompleteLine), completeCalls);
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(!rig.deviceStore->content);
}

// The service has accepted the device, but the identity cannot be written. This flow ends there,
// unlike contact recovery, which goes on polling and completes again.
void TestEnrollment::signinUnsavableIdentityEndsFlow()
{
    SessionRig rig;
    rig.service.on(StatusLine, signinState("approved"));
    auto flow = startFlow(rig);
    QVERIFY(flow);
    rig.deviceStore->failWrite = true;

    pollOnce(rig, *flow);
    QCOMPARE(rig.service.count(CompleteLine), 1);
    // The screen gets a final status and an error instead of waiting on "approved" for ever.
    QCOMPARE(flow->status(), SigninStatus::expired);
    QCOMPARE(flow->errorCode(), QString(ErrorCode::internal));
    QVERIFY(!flow->isPolling());
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
}

void TestEnrollment::signinFlowDroppedWhileWaiting()
{
    SessionRig rig;
    auto flow = startFlow(rig);
    QVERIFY(flow);
    rig.service.on(StatusLine, held(signinState("approved")));
    rig.service.on("GET /api/v1/handles/probe",
                   jsonAnswer(Json{{"handle", "probe"}, {"valid", true}, {"available", true}}));

    rig.clock.advance(2s);
    QTRY_COMPARE(rig.service.count(StatusLine), 1);
    // Destroys the flow while its status request is unanswered. The late "approved" must then
    // neither reach the destroyed object nor start a completion.
    flow.reset();
    rig.service.server.releaseHeldBodies();
    // The flow can no longer be waited on, so another request's round trip keeps the event loop
    // running after the release. The clock step afterwards gives a surviving timer the chance to
    // poll again.
    auto probe = start(rig.api.checkHandle(QStringLiteral("probe")));
    QVERIFY(probe->settle());
    rig.clock.advance(10s);
    QCOMPARE(rig.service.count(StatusLine), 1);
    QCOMPARE(rig.service.count(CompleteLine), 0);
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
}

// The macro defines main, so this test class is built as a program of its own, apart from the
// contact recovery tests.
QTEST_GUILESS_MAIN(TestEnrollment)
#include "TestEnrollment.moc"
