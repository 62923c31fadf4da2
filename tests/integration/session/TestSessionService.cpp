/*
 * Drives a session through its life against a running reference service, with the control API
 * acting for the other devices, browsers and contacts. Each test builds its own ServiceRig, so
 * accounts and stored state do not carry over from one to the next. Asynchronous calls are wrapped
 * by start() and brought to their end with settle(), after which summary() or detail() gives the
 * outcome. Two clocks matter: rig.clock moves the client's timers and polls, rig.server.advance()
 * ages requests on the service, and a test moves whichever side it is about. QTRY checks give real
 * network traffic the time to arrive.
 */
#include "ServiceRig.h"
#include "api/ErrorCode.h"
#include "state/RecoveryFlow.h"
#include "state/SigninFlow.h"

#include <QSignalSpy>

#include <tuple>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

// Signs the session out-of-the-box into a new account made on this computer, and waits until
// its channel is online.
void createAccountHere(ServiceRig &rig, const QString &handle)
{
    // A failed check in this helper returns from the helper only: the failure is recorded, but the
    // calling test goes on with its next line.
    QVERIFY2(rig.signUp(QStringLiteral("Vera"), handle), qPrintable(rig.why));
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QVERIFY(rig.session->realtime()->isOnline());
}

// Empty while the session has no identity, so a test that needs the id after signing out has to
// read it beforehand, as signOutOffline() does.
QString deviceIdOf(const ServiceRig &rig)
{
    return rig.session->identity() ? rig.session->identity()->deviceId : QString();
}

// Gives the account the two contacts in whose names confirmRecovery() answers; the helper names
// have to match in both functions.
void addContacts(ServiceRig &rig, const QString &handle)
{
    for (const char *helper : {"anna", "boris"}) {
        QVERIFY(!rig.server
                     .control("POST", QStringLiteral("/accounts/%1/contacts").arg(handle),
                              Json{{"helper", helper}, {"create", true}})
                     .is_null());
    }
}

// Lets both contacts approve the recovery. The code has to be the one the client's flow shows,
// because it is sent along with each approval.
void confirmRecovery(ServiceRig &rig, const QString &handle, const QString &code)
{
    for (const char *helper : {"anna", "boris"}) {
        QVERIFY(!rig.server
                     .control("POST", QStringLiteral("/accounts/%1/recovery/answer").arg(handle),
                              Json{{"helper", helper}, {"decision", "approve"}, {"code", code.toStdString()}})
                     .is_null());
    }
}

} // namespace

// The session against the reference service over real sockets: enrollment, sign-in, pairing,
// both recoveries, removal from elsewhere, offline sign-out and start-up, and the inbox.
class TestSessionService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newAccount();
    void signin_data();
    void signin();
    void pairing();
    void recoveryKey();
    void contactRecoveryToTheEnd();
    void contactRecoveryResumedAfterRestart();
    void removedThroughChannel();
    void removedSeenByHttp();
    void signOutOffline();
    void startUpOfflineThenServiceAppears();
    void inboxFollowsEvents();
    void localClockOffService_data();
    void localClockOffService();
    void stalledTokenExchangeSettles();
};

void TestSessionService::newAccount()
{
    // The checks go from what the session holds, to what was stored on this computer, to what the
    // service recorded about the device.
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    createAccountHere(rig, QStringLiteral("vera"));

    QCOMPARE(rig.session->me()->handle, QStringLiteral("vera"));
    QVERIFY(rig.session->pendingRecoveryKey() && !rig.session->pendingRecoveryKey()->isEmpty());
    QVERIFY(rig.deviceStore->content);
    const Json device = rig.deviceEntry(QStringLiteral("vera"), deviceIdOf(rig));
    QCOMPARE(device.value("platform", std::string()), wireName(thisPlatform()).toStdString());
    QCOMPARE(device.value("name", std::string()), std::string("Test PC"));
    // The default is false, so an entry without the field fails the check as well.
    QVERIFY(device.value("online", false));

    // The pending key is gone as soon as the call has been started, before the service has
    // answered; keySavedAt is looked at only after settle(), since the service sets it on
    // receiving the call.
    auto shown = start(rig.session->recoveryKeyShown(RecoverySaveMethod::written));
    QVERIFY(!rig.session->pendingRecoveryKey());
    QVERIFY(shown->settle());
    QVERIFY(!rig.account(QStringLiteral("vera"))["keySavedAt"].is_null());
}

// Qt Test runs signin() once for each of these rows. The outcomes approve and deny are sent to the
// service word for word as the decision, while expire and cancel select branches of their own in
// signin().
void TestSessionService::signin_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<SigninStatus>("final");
    QTest::newRow("approved") << "approve" << SigninStatus::completed;
    QTest::newRow("denied") << "deny" << SigninStatus::denied;
    QTest::newRow("expired") << "expire" << SigninStatus::expired;
    // A flow cancelled here ends with the same status as one that ran out.
    QTest::newRow("cancelled") << "cancel" << SigninStatus::expired;
}

void TestSessionService::signin()
{
    QFETCH(QString, outcome);
    QFETCH(SigninStatus, final);

    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY(!rig.createAccount(QStringLiteral("vera")).is_null());
    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    auto started = start(rig.session->enrollment().startSignin(QStringLiteral("vera")));
    QVERIFY(started->settle());
    QCOMPARE(started->summary(), QStringLiteral("ok"));
    // The flow is moved out of the task's result, so from here on this test owns it and decides
    // how long it lives.
    std::unique_ptr<SigninFlow> flow = std::move(*started->value);
    const QString requestId = flow->request().requestId;

    // One poll before anything was decided: moving the client's clock by the interval makes it
    // due, and the wait lasts until its answer is in. The flow has to stay pending, which shows
    // that the later status comes from the outcome under test.
    rig.clock.advance(SigninFlow::PollInterval);
    QTRY_VERIFY(!flow->isWaiting());
    QCOMPARE(flow->status(), SigninStatus::pending);

    if (outcome == QLatin1String("cancel")) {
        flow->cancel();
    } else if (outcome == QLatin1String("expire")) {
        // A request lives 120 seconds, the lifetime that localClockOffService() checks, so 121
        // puts the service one second past its end.
        QVERIFY(rig.server.advance(121));
    } else {
        // The decision carries the number the flow shows on this computer, as a person comparing
        // the two screens would give it.
        const Json decided =
            rig.server.control("POST", QStringLiteral("/signin/%1/decide").arg(requestId),
                               Json{{"decision", outcome.toStdString()}, {"number", flow->number()}});
        QVERIFY(!decided.is_null());
    }
    // The outcome is learnt by polling, so the clock is moved one interval at a time. The limit of
    // three rounds makes a flow that does not stop fail at the check below instead of looping for
    // good.
    for (int i = 0; i < 3 && flow->isPolling(); ++i) {
        rig.clock.advance(SigninFlow::PollInterval);
        QTRY_VERIFY(!flow->isWaiting());
    }

    QVERIFY(!flow->isPolling());
    QCOMPARE(flow->status(), final);
    if (final == SigninStatus::completed) {
        QCOMPARE(rig.session->status(), SessionStatus::signedIn);
        QCOMPARE(rig.session->me()->handle, QStringLiteral("vera"));
        QVERIFY(!rig.deviceEntry(QStringLiteral("vera"), deviceIdOf(rig)).is_null());
        // The account existed before this sign-in, so there is no new recovery key to show.
        QVERIFY(!rig.session->pendingRecoveryKey());
    } else {
        QCOMPARE(rig.session->status(), SessionStatus::signedOut);
        // An attempt that did not succeed must leave no device behind in the store, or the next
        // start would find one that was not enrolled.
        QVERIFY(!rig.deviceStore->content);
    }
    if (outcome == QLatin1String("cancel")) {
        // The service is not told: the request simply runs out.
        QCOMPARE(
            rig.server.control("GET", QStringLiteral("/signin/") + requestId).value("status", std::string()),
            std::string("pending"));
    }
}

void TestSessionService::pairing()
{
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY(!rig.createAccount(QStringLiteral("vera")).is_null());
    const Json code = rig.server.control("POST", QStringLiteral("/accounts/vera/pairing"));
    // Checked first because code["code"] is read below from a const object, where a missing key is
    // undefined behaviour rather than an exception.
    QVERIFY(code.contains("code"));
    auto init = start(rig.session->init());
    QVERIFY(init->settle());

    auto paired = start(
        rig.session->enrollment().claimPairing(QString::fromStdString(code["code"].get<std::string>())));
    QVERIFY(paired->settle());
    QCOMPARE(paired->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QVERIFY(!rig.deviceEntry(QStringLiteral("vera"), deviceIdOf(rig)).is_null());

    // The same code does not let a second device in.
    auto again = start(
        rig.session->enrollment().claimPairing(QString::fromStdString(code["code"].get<std::string>())));
    QVERIFY(again->settle());
    // The refusal reaches only the caller of the second claim; the session that the first claim
    // signed in stays as it was.
    QCOMPARE(again->summary(), QString(ErrorCode::requestExpired));
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
}

void TestSessionService::recoveryKey()
{
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    const Json created = rig.createAccount(QStringLiteral("vera"));
    const QString key = QString::fromStdString(created.value("recoveryKey", std::string()));
    // An empty key would make the second half of the test meaningless, so it stops here if the
    // service gave none.
    QVERIFY(!key.isEmpty());
    auto init = start(rig.session->init());
    QVERIFY(init->settle());

    // The wrong key comes first, to show that a refusal changes neither the status nor the store
    // and that the same session can then be recovered with the right key.
    auto wrong = start(rig.session->enrollment().useRecoveryKey(QStringLiteral("vera"),
                                                                QStringLiteral("AAAA-BBBB-CCCC-DDDD")));
    QVERIFY(wrong->settle());
    QCOMPARE(wrong->summary(), QString(ErrorCode::recoveryKeyInvalid));
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(!rig.deviceStore->content);

    auto used = start(rig.session->enrollment().useRecoveryKey(QStringLiteral("vera"), key));
    QVERIFY(used->settle());
    QCOMPARE(used->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    // The service replaces a used key; the new one is kept for the user to see.
    QVERIFY(rig.session->pendingRecoveryKey());
    // Its presence alone would not do: the key just used up must not be the one shown again.
    QVERIFY(*rig.session->pendingRecoveryKey() != key);
}

void TestSessionService::contactRecoveryToTheEnd()
{
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY(!rig.createAccount(QStringLiteral("vera")).is_null());
    addContacts(rig, QStringLiteral("vera"));
    auto init = start(rig.session->init());
    QVERIFY(init->settle());

    auto started = start(rig.session->enrollment().startContactRecovery(QStringLiteral("vera")));
    QVERIFY(started->settle());
    QCOMPARE(started->summary(), QStringLiteral("ok"));
    std::unique_ptr<RecoveryFlow> flow = std::move(*started->value);
    // The recovery is stored as soon as it has begun, before any contact has answered, so that
    // closing the program does not lose it.
    QVERIFY(rig.recoveryStore->content);
    QVERIFY(rig.session->contactRecoveryPending());
    // The first state comes without moving the clock; only the later polls wait for the interval.
    QTRY_VERIFY(flow->hasState() && !flow->isWaiting());
    QCOMPARE(flow->status(), RecoveryStatus::collecting);
    // Equals the number of contacts made by addContacts(), so both approvals are needed.
    QCOMPARE(flow->needed(), 2);

    confirmRecovery(rig, QStringLiteral("vera"), flow->verifyCode());
    rig.clock.advance(RecoveryFlow::PollInterval);
    QTRY_VERIFY(!flow->isWaiting());
    // Enough approvals do not sign the device in yet. They start a waiting period whose end is
    // readyAt(), and until then the session stays signed out.
    QCOMPARE(flow->status(), RecoveryStatus::waiting);
    QCOMPARE(flow->approvals(), 2);
    QVERIFY(flow->readyAt().isValid());
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);

    // One second beyond the waiting period on the service's clock. The client's clock moves by a
    // single poll interval only, since the service decides when the wait is over.
    QVERIFY(rig.server.advance(ServiceRig::RecoveryWaitSeconds + 1));
    rig.clock.advance(RecoveryFlow::PollInterval);
    // The poll that finds the recovery ready leads on to the enrollment without another call from
    // the test; the status and the clearing of the store are awaited separately, as they need not
    // change in the same step.
    QTRY_COMPARE(rig.session->status(), SessionStatus::signedIn);
    QTRY_VERIFY(!rig.recoveryStore->content);
    QVERIFY(!rig.session->contactRecoveryPending());
    QVERIFY(!flow->isPolling());
    QCOMPARE(rig.session->me()->handle, QStringLiteral("vera"));
    QVERIFY(!rig.deviceEntry(QStringLiteral("vera"), deviceIdOf(rig)).is_null());
}

void TestSessionService::contactRecoveryResumedAfterRestart()
{
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    QVERIFY(!rig.createAccount(QStringLiteral("vera")).is_null());
    addContacts(rig, QStringLiteral("vera"));
    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    auto started = start(rig.session->enrollment().startContactRecovery(QStringLiteral("vera")));
    QVERIFY(started->settle());
    // Kept outside the block, because the code has to outlive the first flow to be compared with
    // the resumed one.
    QString code;
    {
        // The block ends this flow before the session is replaced, as closing the program would.
        std::unique_ptr<RecoveryFlow> flow = std::move(*started->value);
        code = flow->verifyCode();
        QTRY_VERIFY(flow->hasState() && !flow->isWaiting());
    }

    // The program closes; a new session starts from what is stored.
    rig.makeSession();
    auto again = start(rig.session->init());
    QVERIFY(again->settle());
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    // Known from the store alone: the new session was never told about the recovery that the old
    // one began.
    QVERIFY(rig.session->contactRecoveryPending());
    auto resumed = start(rig.session->enrollment().resumeContactRecovery());
    QVERIFY(resumed->settle());
    QCOMPARE(resumed->summary(), QStringLiteral("ok"));
    std::unique_ptr<RecoveryFlow> flow = std::move(*resumed->value);
    QVERIFY(flow);
    // The code must survive the restart, since the contacts may already have been told the earlier
    // one.
    QCOMPARE(flow->verifyCode(), code);
    QTRY_VERIFY(flow->hasState() && !flow->isWaiting());
    QCOMPARE(flow->status(), RecoveryStatus::collecting);

    confirmRecovery(rig, QStringLiteral("vera"), code);
    // Approvals and waiting period both pass before the client polls again. A single poll
    // therefore has to lead from collecting straight to signed in, without the waiting status that
    // contactRecoveryToTheEnd() sees in between.
    QVERIFY(rig.server.advance(ServiceRig::RecoveryWaitSeconds + 1));
    rig.clock.advance(RecoveryFlow::PollInterval);
    QTRY_COMPARE(rig.session->status(), SessionStatus::signedIn);
    QTRY_VERIFY(!rig.recoveryStore->content);
}

void TestSessionService::removedThroughChannel()
{
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    createAccountHere(rig, QStringLiteral("vera"));
    QVERIFY(!rig.server.control("POST", QStringLiteral("/devices/%1/revoke").arg(deviceIdOf(rig))).is_null());

    // No clock is moved and no call is made here, so the news can only come over the open channel.
    QTRY_COMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(rig.session->removedRemotely());
    QVERIFY(!rig.deviceStore->content);
    // Signing out also has to stop the channel; being merely disconnected would leave it trying to
    // reconnect for a removed device.
    QVERIFY(!rig.session->realtime()->isRunning());
    QVERIFY(!rig.session->realtime()->isOnline());
}

void TestSessionService::removedSeenByHttp()
{
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    createAccountHere(rig, QStringLiteral("vera"));
    // Without the channel the removal is learnt from the next answer.
    auto stopped = start(rig.session->realtime()->stop());
    QVERIFY(stopped->settle());
    QVERIFY(!rig.server.control("POST", QStringLiteral("/devices/%1/revoke").arg(deviceIdOf(rig))).is_null());
    // Shows that the revocation went unnoticed with the channel stopped; otherwise the refresh
    // below would prove nothing.
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);

    // A refresh may still be running from the connection's resync; this one then makes it go
    // round once more instead of running beside it.
    auto refresh = start(rig.session->refreshInbox());
    QVERIFY(refresh->settle());
    // The refresh itself ends as ok although the device is gone. The removal shows in the
    // session's status, which may change a little later and is therefore awaited.
    QCOMPARE(refresh->summary(), QStringLiteral("ok"));
    QTRY_COMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(rig.session->removedRemotely());
    QVERIFY(!rig.deviceStore->content);
}

void TestSessionService::signOutOffline()
{
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    createAccountHere(rig, QStringLiteral("vera"));
    // Read now, because the identity is no longer there to ask once the session has signed out.
    const QString deviceId = deviceIdOf(rig);
    // The service takes the removal and never answers.
    QVERIFY(
        !rig.server.control("POST", QStringLiteral("/faults"), Json{{"stall", true}, {"path", "/devices"}})
             .is_null());

    auto signedOut = start(rig.session->signOut());
    // The answer does not come, so the request has to be given up by the client's clock; moving
    // that clock avoids half a minute of real waiting.
    rig.advanceClient(31s);
    QVERIFY(signedOut->settle());
    // Signing out succeeds locally even though the service did not confirm it, and it must not be
    // taken for a removal from elsewhere.
    QCOMPARE(signedOut->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(!rig.session->removedRemotely());
    QVERIFY(!rig.deviceStore->content);

    QVERIFY(!rig.server.control("DELETE", QStringLiteral("/faults")).is_null());
    const Json device = rig.deviceEntry(QStringLiteral("vera"), deviceId);
    QVERIFY(!device.is_null());
    // The device is still enrolled on the service, which shows that the sign-out really went
    // through without it. The default of true makes a missing field fail.
    QVERIFY(!device.value("removed", true));
}

void TestSessionService::startUpOfflineThenServiceAppears()
{
    // Declared before the rig and so destroyed after it: the service has ended by the time its
    // database directory is deleted.
    QTemporaryDir state;
    // Both starts of the service get these options, which is how the account and the device are
    // still known after the restart.
    const QStringList keep{QStringLiteral("--db"), state.filePath(QStringLiteral("server.sqlite"))};
    ServiceRig rig(keep);
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    createAccountHere(rig, QStringLiteral("vera"));
    const quint16 port = rig.server.port();

    // The program and the service both stop; the program starts again while the service is down.
    rig.server.stop();
    rig.makeSession();
    auto init = start(rig.session->init());
    QVERIFY(init->settle(15000));
    QCOMPARE(init->summary(), QStringLiteral("ok"));
    // Signed in on the stored identity alone. The profile comes from the service, so me() is still
    // empty, and the channel is running without being online.
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QVERIFY(!rig.session->me());
    QVERIFY(rig.session->realtime()->isRunning());
    QVERIFY(!rig.session->realtime()->isOnline());
    QVERIFY(rig.session->approvals().isEmpty());
    // Taken while the service is down, so that a later rise can be put down to the reconnection.
    const qint64 revision = rig.session->revision();

    // The same port again, because the session goes on using the address it was enrolled with.
    QVERIFY(
        rig.server.start(QStringList{QStringLiteral("--recovery-wait"), QStringLiteral("600")} + keep, port));
    // This request is made before the channel is back, so no event for it can reach the client; it
    // has to be found by the reload.
    QVERIFY(
        !rig.server.control("POST", QStringLiteral("/accounts/vera/signin"), Json{{"clientName", "Firefox"}})
             .is_null());
    // The channel's back-off runs on the client's clock; each due attempt gets real time to connect.
    for (int i = 0; i < 70 && !rig.session->realtime()->isOnline(); ++i) {
        // Up to 70 seconds of client time in steps of one. With at most 2 seconds of real waiting
        // for each, the loop ends after about 140 seconds even if the channel stays down.
        rig.clock.advance(1s);
        // The loop checks the outcome; a wait that runs out just moves the clock again.
        std::ignore = QTest::qWaitFor([&] { return rig.session->realtime()->isOnline(); }, 2000);
    }
    QVERIFY(rig.session->realtime()->isOnline());
    // The reconnection's resync reloads what was missed.
    QTRY_VERIFY(rig.session->revision() > revision);
    QTRY_COMPARE(rig.session->approvals().size(), 1);
    QCOMPARE(rig.session->approvals().first().clientName, QStringLiteral("Firefox"));
}

void TestSessionService::inboxFollowsEvents()
{
    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    createAccountHere(rig, QStringLiteral("vera"));

    const Json web = rig.server.control("POST", QStringLiteral("/accounts/vera/signin"),
                                        Json{{"clientName", "Firefox"}, {"product", "mail"}});
    const QString webId = QString::fromStdString(web.value("requestId", std::string()));
    // The test does not ask for a refresh; the approval appears because the service's event makes
    // the session reload its inbox.
    QTRY_COMPARE(rig.session->approvals().size(), 1);
    QCOMPARE(rig.session->approvals().first().id, webId);
    // The request was made with the product id mail, and the inbox carries the name that belongs
    // to it.
    QCOMPARE(rig.session->approvals().first().product->name, QStringLiteral("NorviMail"));

    // Decided on another device: the request closes here too.
    QVERIFY(!rig.server
                 .control("POST", QStringLiteral("/signin/%1/decide").arg(webId),
                          Json{{"decision", "approve"}, {"number", web.value("number", 0)}})
                 .is_null());
    QTRY_VERIFY(rig.session->approvals().isEmpty());

    // Decided here.
    const Json second =
        rig.server.control("POST", QStringLiteral("/accounts/vera/signin"), Json{{"product", "vpn"}});
    QTRY_COMPARE(rig.session->approvals().size(), 1);
    // Read after the request has arrived, so that its arrival does not count as the rise checked
    // below.
    const qint64 revision = rig.session->revision();
    auto decided = start(rig.session->decide(rig.session->approvals().first(), ApprovalDecision::approve,
                                             second.value("number", 0)));
    QVERIFY(decided->settle());
    QCOMPARE(decided->summary(), QStringLiteral("ok"));
    // A settled call is not enough: its value says what the request became on the service.
    QCOMPARE(*decided->value, SigninStatus::approved);
    // Checked without waiting, since decide() must have taken the request out of the inbox by the
    // time it settles, not only when an event comes back.
    QVERIFY(rig.session->approvals().isEmpty());
    // The service may announce other changes of the account meanwhile; each raises it too.
    QVERIFY(rig.session->revision() > revision);
    // Asks the service too, so that an inbox emptied only locally would not pass.
    QCOMPARE(rig.server
                 .control("GET", QStringLiteral("/signin/") +
                                     QString::fromStdString(second.value("requestId", std::string())))
                 .value("status", std::string()),
             std::string("approved"));
}

void TestSessionService::localClockOffService_data()
{
    // Positive values put the local clock ahead of the service's, negative ones behind it.
    QTest::addColumn<int>("localAheadSeconds");
    QTest::newRow("10 minutes slow") << -600;
    QTest::newRow("in step") << 0;
    QTest::newRow("2 minutes fast") << 120;
    QTest::newRow("10 minutes fast") << 600;
    QTest::newRow("13 minutes fast") << 780;
}

// The service's request and token times are read against its own clock, whatever the local one
// says: a new request shows its whole lifetime, and one token serves call after call.
void TestSessionService::localClockOffService()
{
    QFETCH(int, localAheadSeconds);

    ServiceRig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.failure()));
    // Set before the account is made, so that the session meets the wrong clock from its first
    // exchange with the service on.
    rig.clock.setNow(QDateTime::currentDateTime().addSecs(localAheadSeconds));
    createAccountHere(rig, QStringLiteral("vera"));

    rig.server.control("POST", QStringLiteral("/accounts/vera/signin"), Json{{"product", "mail"}});
    QTRY_COMPARE(rig.session->approvals().size(), 1);
    const Approval approval = rig.session->approvals().first();
    // Both times come from the service, so this difference is the same whatever the local clock
    // says.
    const qint64 lifetime = approval.createdAt.secsTo(approval.expiresAt);
    QCOMPARE(lifetime, 120);
    // Uses the session's clock, not rig.clock. With the local clock 780 seconds fast, the raw one
    // would give 120 - 780 = -660 seconds left; the corrected one has to give about 120, and the
    // check accepts from 116 to 121.
    const qint64 left = rig.session->clock().now().secsTo(approval.expiresAt);
    // The Date header has whole seconds, and the local clock of this test stands still while the
    // service's runs: a second either way.
    QVERIFY2(left > lifetime - 5 && left <= lifetime + 1, qPrintable(QString::number(left)));

    auto first = start(rig.api->deviceToken());
    QVERIFY(first->settle());
    // Three steps of a minute, each with an ordinary call and then a look at the token. If the
    // clock difference made a valid token look expired, a new one would be fetched and the
    // comparison with the first would fail.
    for (int minute = 0; minute < 3; ++minute) {
        rig.advanceClient(1min);
        auto again = start(rig.api->me());
        QVERIFY(again->settle());
        QCOMPARE(again->summary(), QStringLiteral("ok"));
        auto token = start(rig.api->deviceToken());
        QVERIFY(token->settle());
        QCOMPARE(token->value, first->value);
    }
}

// The service sends the head and half the body of a token exchange, then nothing: after 30 s
// without a byte every caller waiting on the exchange fails with NETWORK, and once the service
// answers again the next call gets a token. Nothing waits until a restart.
void TestSessionService::stalledTokenExchangeSettles()
{
    ServiceRig rig;
    QVERIFY(rig.started);
    createAccountHere(rig, QStringLiteral("vera"));
    // Only the exchange's own timer may run on the client's clock.
    auto stopped = start(rig.session->realtime()->stop());
    QVERIFY(stopped->settle());
    auto current = start(rig.api->deviceToken());
    QVERIFY(current->settle());
    QCOMPARE(current->summary(), QStringLiteral("ok"));
    // Drops the token just received, so the next deviceToken() has to go to the service, where the
    // fault set below is waiting for it.
    rig.api->invalidateToken(*current->value);
    QVERIFY2(!rig.server
                  .control("POST", QStringLiteral("/faults"),
                           Json{{"stallBody", true}, {"path", "/device/session"}})
                  .is_null(),
             "the service refused the body stall fault");

    // Two callers ask before any answer can come, so both depend on the stalled exchange and both
    // have to be released by its time-out.
    auto first = start(rig.api->deviceToken());
    auto second = start(rig.api->deviceToken());
    // Waits until the time-out is really set before moving the clock. Advancing earlier would pass
    // over a timer not yet there, which would then be due 30 seconds after the new time and not
    // fire.
    QTRY_COMPARE(rig.clock.nextDue(), rig.clock.now().addSecs(30));
    rig.clock.advance(30s);
    QVERIFY(first->settle());
    QVERIFY(second->settle());
    QCOMPARE(first->detail(), QStringLiteral("ApiException(NETWORK, 0): timeout"));
    QCOMPARE(second->detail(), QStringLiteral("ApiException(NETWORK, 0): timeout"));

    QVERIFY(!rig.server.control("DELETE", QStringLiteral("/faults")).is_null());
    // The failure must not be remembered: this call has to begin a new exchange instead of getting
    // the old error.
    auto later = start(rig.api->deviceToken());
    QVERIFY(later->settle());
    QCOMPARE(later->summary(), QStringLiteral("ok"));
    QVERIFY(!later->value->isEmpty());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestSessionService)
#include "TestSessionService.moc"
