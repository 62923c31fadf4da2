/*
 * Drives an IdSession through start-up, inbox refreshes, pushed events, decisions, unlocking,
 * sign-out, account deletion and wipes, against the scripted HTTP service and the fake secret
 * stores of a SessionRig. Tests that need a session build a fresh rig, so nothing carries over
 * between tests or data rows. A test scripts the answers and store contents first, launches the
 * operation with start(), lets it end with settle(), and then reads summary(), which is "ok" or
 * names the error. Where two operations must overlap, an answer is wrapped in held(): the test
 * waits until the request has been counted, acts in between, and then calls releaseHeldBodies().
 */
#include "SessionRig.h"
#include "api/ErrorCode.h"
#include "state/SessionVariants.h"

#include <QHostInfo>
#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

// Has all the members that the rows below otherwise leave out one at a time, so in the row that
// uses it the failing read, and not a missing member, is what makes the identity unusable.
const QString IdentityText = QStringLiteral(
    R"({"v":1,"seed":"AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM","deviceId":"d1","server":"x"})");

} // namespace

// The session's own state: start-up, the inbox, events, decisions, unlock, sign-out and the
// completion and wipe steps shared by every flow.
class TestIdSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these private slots in declaration order. A slot ending in _data is not run as
    // a test but fills the table for the slot of the same name, which then runs once per row. Only
    // the exact names init, cleanup, initTestCase and cleanupTestCase are special to it, so the
    // tests that merely begin with "init" are ordinary ones.
    void initSignsOutWithoutUsableIdentity_data();
    void initSignsOutWithoutUsableIdentity();
    void initSignsInAndFollowsAccountLocale();
    void initRevokedDeviceIsWiped_data();
    void initRevokedDeviceIsWiped();
    void initOfflineStaysSignedIn();
    void initMalformedAccountEndsInit();

    void refreshReplacesBothLists();
    void refreshFailures_data();
    void refreshFailures();
    void refreshDropsListsAfterWipe();
    void eventsDuringRefreshMakeOneMoreRound();
    void decisionDuringRefreshStaysDecided();
    void sessionGoneWhileRefreshWaits();

    void events_data();
    void events();

    void decideDropsTheApproval_data();
    void decideDropsTheApproval();
    void decideFailureChangesNothing();

    void unlock_data();
    void unlock();

    void identityIsTiedToItsService_data();
    void identityIsTiedToItsService();

    void recoveryKeyShownForgetsKeyFirst();

    void signOut_data();
    void signOut();
    void signOutIsNotARemoteRemoval();
    void deleteAccount_data();
    void deleteAccount();

    void finishSaveFailureKeepsOnlyTheRecoveryKey();
    void finishAfterRemoteWipe();
    void wipeReportsUndeletableFileAfterClearing();

    void propertiesForViews();
    void approvalMap_data();
    void approvalMap();
    void deviceNameFallsBackToHostName();
};

// The pending column follows the recovery store alone: it is true where a record can be read, even
// beside a broken identity, and false where the record is absent or cannot be opened.
void TestIdSession::initSignsOutWithoutUsableIdentity_data()
{
    QTest::addColumn<std::optional<QString>>("device");
    QTest::addColumn<bool>("deviceUnreadable");
    QTest::addColumn<std::optional<QString>>("recovery");
    QTest::addColumn<bool>("recoveryUnreadable");
    QTest::addColumn<bool>("pending");

    const std::optional<QString> none;
    // An empty object is enough here, because the rows expect a stored record to count as pending
    // whatever members it has.
    const std::optional<QString> record = QStringLiteral("{}");
    QTest::newRow("first start") << none << false << none << false << false;
    QTest::newRow("contact recovery stored") << none << false << record << false << true;
    QTest::newRow("identity not JSON")
        << std::optional<QString>(QStringLiteral("garbage")) << false << none << false << false;
    QTest::newRow("identity without deviceId")
        << std::optional<QString>(
               QStringLiteral(R"({"v":1,"seed":"AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM","server":"x"})"))
        << false << record << false << true;
    QTest::newRow("identity sealed for someone else")
        << std::optional<QString>(IdentityText) << true << none << false << false;
    QTest::newRow("recovery sealed for someone else") << none << false << record << true << false;
}

// An identity that is absent, malformed or unreadable is a normal start for init(): it ends with
// "ok" and a signed-out session instead of passing an error on. The stores must be filled before
// init() is started, since the outcome depends on what it finds in them.
void TestIdSession::initSignsOutWithoutUsableIdentity()
{
    QFETCH(std::optional<QString>, device);
    QFETCH(bool, deviceUnreadable);
    QFETCH(std::optional<QString>, recovery);
    QFETCH(bool, recoveryUnreadable);
    QFETCH(bool, pending);

    SessionRig rig;
    rig.deviceStore->content = device;
    rig.deviceStore->failRead = deviceUnreadable;
    rig.recoveryStore->content = recovery;
    rig.recoveryStore->failRead = recoveryUnreadable;
    // Attached before init() starts, so a signal sent during its first synchronous stretch is
    // counted too.
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    QCOMPARE(init->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QCOMPARE(rig.session->contactRecoveryPending(), pending);
    QVERIFY(!rig.session->identity());
    QCOMPARE(changed.count(), 1);
    // Whatever could not be used is left for a later enrollment or recovery to replace.
    QCOMPARE(rig.deviceStore->content, device);
    QCOMPARE(rig.recoveryStore->content, recovery);
    // The sum is zero only if neither store was asked to remove anything, as the counters do not
    // go below zero.
    QCOMPARE(rig.deviceStore->removes + rig.recoveryStore->removes, 0);
    // Without an identity there is nothing to sign a request with, so a signed-out start must stay
    // off the network altogether.
    QVERIFY(rig.service.server.requests().isEmpty());
    QVERIFY(!rig.session->realtime()->isRunning());
}

// Holding the account answer splits init() into two stages that can be checked apart: signed in
// from the stored identity alone, then completed with the account data and its locale.
void TestIdSession::initSignsInAndFollowsAccountLocale()
{
    SessionRig rig;
    QCOMPARE(rig.settings.locale(), QStringLiteral("ru"));
    rig.storeIdentity();
    // The account says "en" while the settings start at "ru", so the later locale checks can pass
    // only if the account's value was taken over.
    rig.service.on("GET /api/v1/me", held(jsonAnswer(meJson(QStringLiteral("en")))));
    rig.service.on("GET /api/v1/approvals",
                   jsonAnswer(Json::array({approvalJson("a1"), approvalJson("a2")})));
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    auto init = start(rig.session->init());
    // The shell shows before the account arrives.
    QTRY_COMPARE(rig.service.count("GET /api/v1/me"), 1);
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QVERIFY(!rig.session->me());
    QCOMPARE(rig.session->identity()->deviceId, QStringLiteral("d1"));
    // One signal has announced the signed-in state by now, although the account is still missing;
    // views must therefore cope with a signed-in session whose me() is empty.
    QCOMPARE(changed.count(), 1);

    rig.service.server.releaseHeldBodies();
    QVERIFY(init->settle());
    QCOMPARE(init->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->me()->handle, QStringLiteral("ann"));
    QCOMPARE(rig.settings.locale(), QStringLiteral("en"));
    // Checked on disk as well as in memory, because the locale has to be there at the next start
    // before any account is fetched.
    QCOMPARE(rig.settingsLocaleOnDisk(), QStringLiteral("en"));
    QVERIFY(rig.session->realtime()->isRunning());
    // Polled rather than compared once: the test does not rely on init() having waited for the
    // inbox before it settled.
    QTRY_COMPARE(rig.session->approvals().size(), 2);
    QCOMPARE(rig.session->approvals().at(1).id, QStringLiteral("a2"));
}

// A revoked device can be refused at two points: when it trades its signature for a token, or
// later, when a token was granted but the account request is turned down. Both must lead to the
// same wipe.
void TestIdSession::initRevokedDeviceIsWiped_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("token exchange refused") << QByteArray("POST /api/v1/device/session");
    QTest::newRow("account fetch refused") << QByteArray("GET /api/v1/me");
}

// The revocation is handled inside init(), so the summary is "ok" and the news is carried by
// removedRemotely(), which lets a view tell this apart from a plain signed-out start.
void TestIdSession::initRevokedDeviceIsWiped()
{
    QFETCH(QByteArray, line);
    SessionRig rig;
    rig.storeIdentity();
    rig.service.on(line, errorAnswer(403, "DEVICE_REVOKED"));

    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    QCOMPARE(init->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(rig.session->removedRemotely());
    QVERIFY(!rig.deviceStore->content);
    QVERIFY(!rig.session->identity());
    QVERIFY(!rig.session->realtime()->isRunning());
    // After the refusal init() must stop: neither the inbox nor the realtime connection may be
    // requested for a device that has just been wiped.
    QCOMPARE(rig.service.count("GET /api/v1/approvals"), 0);
    QCOMPARE(rig.service.count("GET /api/v1/ws"), 0);
}

// Being unreachable says nothing about whether the device is still enrolled, so the stored
// identity stays and the session counts as signed in. Realtime is started all the same, while the
// account and the inbox remain empty.
void TestIdSession::initOfflineStaysSignedIn()
{
    SessionRig rig;
    rig.storeIdentity();
    // The connection is dropped at the challenge, which comes before the token, so no signed
    // request can succeed in this test.
    rig.service.on("POST /api/v1/device/challenge", dropped());

    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    QCOMPARE(init->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QVERIFY(!rig.session->me());
    QVERIFY(rig.session->realtime()->isRunning());
    QVERIFY(rig.session->approvals().isEmpty());
    QVERIFY(rig.deviceStore->content);
}

// Unlike a lost connection, an answer that cannot be parsed is passed on to the caller of init().
// Here the account object has an id and nothing else, which gives a FormatError.
void TestIdSession::initMalformedAccountEndsInit()
{
    SessionRig rig;
    rig.storeIdentity();
    rig.service.on("GET /api/v1/me", jsonAnswer(Json{{"id", "u1"}}));

    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    QCOMPARE(init->summary(), QStringLiteral("FormatError"));
    // The identity is kept: a bad answer is no reason to forget the device.
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QVERIFY(rig.deviceStore->content);
}

// Sign-in leaves one approval and one assist. The new answers are an empty list and a list of two,
// so the test shows that a refresh replaces entries instead of merging them, and that an empty
// list is a valid result.
void TestIdSession::refreshReplacesBothLists()
{
    SessionRig rig;
    rig.signIn();
    rig.service.on("GET /api/v1/approvals", jsonAnswer(Json::array()));
    rig.service.on("GET /api/v1/assist", jsonAnswer(Json::array({assistJson("s2"), assistJson("s3")})));
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    auto refresh = start(rig.session->refreshInbox());
    QVERIFY(refresh->settle());
    QCOMPARE(refresh->summary(), QStringLiteral("ok"));
    QVERIFY(rig.session->approvals().isEmpty());
    QCOMPARE(rig.session->assists().size(), 2);
    QCOMPARE(rig.session->assists().at(0).id, QStringLiteral("s2"));
    // Both lists are announced by a single signal, so a view does not see one new list beside one
    // old one.
    QCOMPARE(changed.count(), 1);
}

// Three kinds of failure are told apart. A lost connection or server error is swallowed and the
// outcome is "ok"; an answer of the wrong shape comes out as FormatError; a revoked device is
// wiped, again with "ok". The failing request is sometimes the approvals and sometimes the
// assists, because a refresh needs both.
void TestIdSession::refreshFailures_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<ScriptedResponse>("answer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("wiped");

    QTest::newRow("approvals offline") << QByteArray("GET /api/v1/approvals") << dropped() << "ok" << false;
    QTest::newRow("assists server error")
        << QByteArray("GET /api/v1/assist") << errorAnswer(500, "INTERNAL") << "ok" << false;
    QTest::newRow("approvals malformed")
        << QByteArray("GET /api/v1/approvals") << jsonAnswer(Json::array({Json{{"id", "a9"}}}))
        << "FormatError" << false;
    QTest::newRow("assists not a list")
        << QByteArray("GET /api/v1/assist") << jsonAnswer(Json{{"items", 1}}) << "FormatError" << false;
    QTest::newRow("assists device revoked")
        << QByteArray("GET /api/v1/assist") << errorAnswer(403, "DEVICE_REVOKED") << "ok" << true;
}

void TestIdSession::refreshFailures()
{
    QFETCH(QByteArray, line);
    QFETCH(ScriptedResponse, answer);
    QFETCH(QString, outcome);
    QFETCH(bool, wiped);

    SessionRig rig;
    rig.signIn();
    // Scripted only after signIn(), which needs working inbox answers of its own to fill the lists
    // that are checked below.
    rig.service.on(line, answer);

    auto refresh = start(rig.session->refreshInbox());
    QVERIFY(refresh->settle());
    QCOMPARE(refresh->summary(), outcome);
    if (wiped) {
        QCOMPARE(rig.session->status(), SessionStatus::signedOut);
        QVERIFY(rig.session->removedRemotely());
        QVERIFY(rig.session->approvals().isEmpty());
        QVERIFY(!rig.deviceStore->content);
    } else {
        QCOMPARE(rig.session->status(), SessionStatus::signedIn);
        // One entry in each list is what signIn() left behind: a refresh that fails must not empty
        // what the user already sees.
        QCOMPARE(rig.session->approvals().size(), 1);
        QCOMPARE(rig.session->assists().size(), 1);
    }
}

// A wipe may finish while a refresh is still waiting for its answer. The answer that comes
// afterwards belongs to the old sign-in and must not put entries into the signed-out session.
void TestIdSession::refreshDropsListsAfterWipe()
{
    SessionRig rig;
    rig.signIn();
    rig.service.on("GET /api/v1/approvals", held(jsonAnswer(Json::array({approvalJson("late")}))));

    auto refresh = start(rig.session->refreshInbox());
    // The first of the two requests was made during signIn(); the second is the held one. Waiting
    // for it makes sure the wipe falls in the middle of the refresh and not before it.
    QTRY_COMPARE(rig.service.count("GET /api/v1/approvals"), 2);
    auto wipe = start(rig.session->wipe());
    QVERIFY(wipe->settle());
    rig.service.server.releaseHeldBodies();
    QVERIFY(refresh->settle());
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(rig.session->approvals().isEmpty());
    QVERIFY(rig.session->assists().isEmpty());
}

namespace {

// Keeps list order and duplicates, so a comparison with its result checks those too and not just
// which ids are present.
QStringList approvalIds(const IdSession &session)
{
    QStringList ids;
    for (const Approval &approval : session.approvals())
        ids << approval.id;
    return ids;
}

} // namespace

// However many events arrive while a refresh is on its way, they cost one more round, and the
// lists end as that later round found them.
void TestIdSession::eventsDuringRefreshMakeOneMoreRound()
{
    SessionRig rig;
    rig.signIn();
    // Later counts are relative to this one, since signIn() has already fetched the inbox. With
    // one fetch so far, the checks below expect 2 while the first round is held, 3 after the extra
    // round and 4 after the probe.
    const int before = rig.service.count("GET /api/v1/approvals");
    rig.service.on("GET /api/v1/approvals", held(jsonAnswer(Json::array({approvalJson("a1")}))));
    // Starts the first round, whose answer is held, so everything up to the release happens while
    // that round is under way.
    rig.session->onEvent(QStringLiteral("approval.new"));
    QTRY_COMPARE(rig.service.count("GET /api/v1/approvals"), before + 1);

    // Five events of four kinds, so the merging is shown to work across event names and not only
    // for repeats of one name.
    for (const char *name : {"approval.new", "approval.closed", "assist.new", "resync", "approval.new"})
        rig.session->onEvent(QString::fromLatin1(name));
    auto direct = start(rig.session->refreshInbox());
    // A refresh asked for during a running round settles at once, while the answer is still held.
    // It only notes that another round is needed, so its caller cannot take its end as a sign that
    // the lists are new.
    QVERIFY(direct->settle());
    QCOMPARE(rig.service.count("GET /api/v1/approvals"), before + 1);

    // Must be scripted before the release, as the extra round goes out as soon as the held one has
    // ended. The first round still answers with a1, so ending at a2 proves that the later round
    // decided the contents.
    rig.service.on("GET /api/v1/approvals", jsonAnswer(Json::array({approvalJson("a2")})));
    rig.service.server.releaseHeldBodies();
    QTRY_COMPARE(approvalIds(*rig.session), QStringList{QStringLiteral("a2")});
    QCOMPARE(rig.service.count("GET /api/v1/approvals"), before + 2);

    // Nothing is left pending: the next refresh is a round of its own.
    auto probe = start(rig.session->refreshInbox());
    QVERIFY(probe->settle());
    QCOMPARE(rig.service.count("GET /api/v1/approvals"), before + 3);
}

// A request decided here while a refresh was on its way does not come back with that refresh's
// older answer.
void TestIdSession::decisionDuringRefreshStaysDecided()
{
    SessionRig rig;
    rig.signIn();
    QCOMPARE(approvalIds(*rig.session), QStringList{QStringLiteral("a1")});
    const int before = rig.service.count("GET /api/v1/approvals");
    // This answer is fixed before the decision and still lists a1. Applied as it stands, it would
    // bring the decided request back into the inbox.
    rig.service.on("GET /api/v1/approvals",
                   held(jsonAnswer(Json::array({approvalJson("a1"), approvalJson("a2")}))));
    auto refresh = start(rig.session->refreshInbox());
    QTRY_COMPARE(rig.service.count("GET /api/v1/approvals"), before + 1);

    rig.service.on("POST /api/v1/approvals/a1", jsonAnswer(Json{{"status", "approved"}}));
    // Only the id is filled in: that is enough to address the request and to find the entry to
    // drop.
    Approval approval;
    approval.id = QStringLiteral("a1");
    auto decided = start(rig.session->decide(approval, ApprovalDecision::approve, 47));
    QVERIFY(decided->settle());
    // The entry goes as soon as the decision has succeeded, without waiting for the refresh that
    // is still held.
    QVERIFY(approvalIds(*rig.session).isEmpty());

    rig.service.on("GET /api/v1/approvals", jsonAnswer(Json::array({approvalJson("a2")})));
    rig.service.server.releaseHeldBodies();
    // The task that began the refresh also carries the extra round caused by the decision, so once
    // it settles the list is final and no polling is needed. The two requests after the starting
    // count are the held round and that extra one.
    QVERIFY(refresh->settle());
    QCOMPARE(approvalIds(*rig.session), QStringList{QStringLiteral("a2")});
    QCOMPARE(rig.service.count("GET /api/v1/approvals"), before + 2);
}

// The refresh task is owned by the test and outlives the session. When its answer arrives it has
// to notice that the session is gone and end with "ok" without touching it.
void TestIdSession::sessionGoneWhileRefreshWaits()
{
    SessionRig rig;
    rig.signIn();
    rig.service.on("GET /api/v1/approvals", held(jsonAnswer(Json::array({approvalJson("late")}))));
    auto refresh = start(rig.session->refreshInbox());
    QTRY_COMPARE(rig.service.count("GET /api/v1/approvals"), 2);

    // Destroys the session while the request is out; releasing the body afterwards is what resumes
    // the waiting task.
    rig.session.reset();
    rig.service.server.releaseHeldBodies();
    QVERIFY(refresh->settle());
    QCOMPARE(refresh->summary(), QStringLiteral("ok"));
}

// An event can raise the revision, refresh the inbox, or wipe the device. Approval and assist
// events only refresh, recovery and security events only raise the revision, and resync does both
// because anything may have been missed. A name that is not known must have no effect at all.
void TestIdSession::events_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("revisionStep");
    QTest::addColumn<bool>("refreshes");
    QTest::addColumn<bool>("wipes");

    QTest::newRow("approval.new") << "approval.new" << 0 << true << false;
    QTest::newRow("approval.closed") << "approval.closed" << 0 << true << false;
    QTest::newRow("assist.new") << "assist.new" << 0 << true << false;
    QTest::newRow("recovery.started") << "recovery.started" << 1 << false << false;
    QTest::newRow("security.changed") << "security.changed" << 1 << false << false;
    QTest::newRow("resync") << "resync" << 1 << true << false;
    QTest::newRow("device.revoked") << "device.revoked" << 0 << false << true;
    QTest::newRow("unknown") << "approval.renamed" << 0 << false << false;
}

void TestIdSession::events()
{
    QFETCH(QString, name);
    QFETCH(int, revisionStep);
    QFETCH(bool, refreshes);
    QFETCH(bool, wipes);

    SessionRig rig;
    rig.signIn();
    // Sign-in leaves one approval and this answer has two, so a refresh caused by the event
    // becomes visible as the list growing from 1 to 2.
    rig.service.on("GET /api/v1/approvals",
                   jsonAnswer(Json::array({approvalJson("a1"), approvalJson("a2")})));
    const int inboxCalls = rig.service.count("GET /api/v1/approvals");
    const qint64 revision = rig.session->revision();
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    rig.session->onEvent(name);
    // A revision step is told at once, inside the call.
    QCOMPARE(rig.session->revision(), revision + revisionStep);
    // The wiping row is left out, because a wipe may already have announced its own change inside
    // the call. For the others the count equals the step, which also shows that a refresh does not
    // signal before its answers are in.
    if (!wipes)
        QCOMPARE(changed.count(), revisionStep);

    if (refreshes) {
        QTRY_COMPARE(rig.session->approvals().size(), 2);
    } else if (wipes) {
        QTRY_COMPARE(rig.session->status(), SessionStatus::signedOut);
        QVERIFY(rig.session->removedRemotely());
        QVERIFY(!rig.deviceStore->content);
        QVERIFY(!rig.session->realtime()->isRunning());
        // Signing out is told through the status, so the wipe does not raise the revision as well.
        QCOMPARE(rig.session->revision(), revision);
    } else {
        // A refresh started by the event would have gone out before this one.
        auto probe = start(rig.session->refreshInbox());
        QVERIFY(probe->settle());
        QCOMPARE(rig.service.count("GET /api/v1/approvals"), inboxCalls + 1);
        QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    }
}

void TestIdSession::decideDropsTheApproval_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("in the inbox") << "a1" << QStringList{"a2"};
    // A request that is no longer listed can still be decided: the service accepts it and the
    // three entries stay as they are.
    QTest::newRow("already gone") << "a9" << QStringList{"a1", "a2", "a1"};
}

void TestIdSession::decideDropsTheApproval()
{
    QFETCH(QString, id);
    QFETCH(QStringList, remaining);

    SessionRig rig;
    rig.signIn();
    // The id a1 is listed twice on purpose. Deciding it must remove both entries, turning a1, a2,
    // a1 into a2; dropping only the first match would leave one behind.
    rig.service.on("GET /api/v1/approvals",
                   jsonAnswer(Json::array({approvalJson("a1"), approvalJson("a2"), approvalJson("a1")})));
    auto refresh = start(rig.session->refreshInbox());
    QVERIFY(refresh->settle());
    QCOMPARE(rig.session->approvals().size(), 3);
    rig.service.on("POST /api/v1/approvals/" + id.toUtf8(), jsonAnswer(Json{{"status", "approved"}}));
    // Taken after the refresh has settled, so the step and the signal counted below belong to the
    // decision alone.
    const qint64 revision = rig.session->revision();
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    Approval approval;
    approval.id = id;
    auto decided = start(rig.session->decide(approval, ApprovalDecision::approve, 47));
    QVERIFY(decided->settle());
    QCOMPARE(decided->summary(), QStringLiteral("ok"));
    QCOMPARE(*decided->value, SigninStatus::approved);
    const Json body = rig.service.lastBody("POST /api/v1/approvals/" + id.toUtf8());
    // The fallbacks, an empty string and 0, differ from the expected values, so a member missing
    // from the body fails the comparison.
    QCOMPARE(body.value("decision", std::string()), std::string("approve"));
    QCOMPARE(body.value("number", 0), 47);

    QStringList ids;
    for (const auto &left : rig.session->approvals())
        ids.append(left.id);
    QCOMPARE(ids, remaining);
    // The revision rises and one signal is sent even in the row where no entry was dropped, since
    // the decision itself changed something on the service.
    QCOMPARE(rig.session->revision(), revision + 1);
    QCOMPARE(changed.count(), 1);
}

// A decision the service refuses is passed on as its error code and leaves the list, the revision
// and the signals alone. It also covers a report, which is sent without a number.
void TestIdSession::decideFailureChangesNothing()
{
    SessionRig rig;
    rig.signIn();
    rig.service.on("POST /api/v1/approvals/a1", errorAnswer(409, "ALREADY_DECIDED"));
    const qint64 revision = rig.session->revision();
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    auto decided = start(rig.session->decide(rig.session->approvals().first(), ApprovalDecision::report, {}));
    QVERIFY(decided->settle());
    QCOMPARE(decided->summary(), QString(ErrorCode::alreadyDecided));
    QCOMPARE(rig.session->approvals().size(), 1);
    QCOMPARE(rig.session->revision(), revision);
    QCOMPARE(changed.count(), 0);
}

// In the rows that should stop before asking the user, the scripted result would give the opposite
// verdict: "setting off" has Cancelled but expects allowed, and "not available right now" has
// Verified but expects unavailable. A verification made by mistake would therefore show in the
// verdict too.
void TestIdSession::unlock_data()
{
    using R = UserVerifier::Result;
    using V = UnlockVerdict;
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("supportedFails");
    QTest::addColumn<bool>("notAvailableNow");
    QTest::addColumn<R>("result");
    QTest::addColumn<bool>("verifyFails");
    QTest::addColumn<V>("expected");
    // Support queries and verifications added together: 0 when the setting is off, 1 when the
    // support query settles the matter, 2 when the user was asked as well.
    QTest::addColumn<int>("platformCalls");

    QTest::newRow("setting off") << false << true << false << false << R::Cancelled << false << V::allowed
                                 << 0;
    // Nothing here could ever ask: refusing would lock the user out of every action for good.
    QTest::newRow("not supported") << true << false << false << false << R::Cancelled << false << V::allowed
                                   << 1;
    // The platform's service errs or does not answer: never a silent yes.
    QTest::newRow("not available right now")
        << true << true << false << true << R::Verified << false << V::unavailable << 1;
    QTest::newRow("support query throws")
        << true << true << true << false << R::Verified << false << V::unavailable << 1;
    QTest::newRow("verified") << true << true << false << false << R::Verified << false << V::allowed << 2;
    QTest::newRow("cancelled") << true << true << false << false << R::Cancelled << false << V::refused << 2;
    QTest::newRow("failed") << true << true << false << false << R::Failed << false << V::refused << 2;
    // Without credentials or hardware the platform has no way to ask, so this is treated like a
    // missing verifier: allowed, as a refusal could not be overcome by the user.
    QTest::newRow("no credentials set")
        << true << true << false << false << R::NoCredentials << false << V::allowed << 2;
    QTest::newRow("no hardware") << true << true << false << false << R::NoHardware << false << V::allowed
                                 << 2;
    // A failure at this stage gives refused, whereas a failing support query gives unavailable.
    // Neither may count as consent.
    QTest::newRow("verification throws")
        << true << true << false << false << R::Verified << true << V::refused << 2;
}

void TestIdSession::unlock()
{
    QFETCH(bool, required);
    QFETCH(bool, supported);
    QFETCH(bool, supportedFails);
    QFETCH(bool, notAvailableNow);
    QFETCH(UserVerifier::Result, result);
    QFETCH(bool, verifyFails);
    QFETCH(UnlockVerdict, expected);
    QFETCH(int, platformCalls);

    SessionRig rig;
    rig.settings.setRequireUnlock(required);
    rig.verifier.supported = supported;
    rig.verifier.supportedFails = supportedFails;
    rig.verifier.notAvailableNow = notAvailableNow;
    rig.verifier.result = result;
    rig.verifier.verifyFails = verifyFails;

    auto unlocked = start(rig.session->unlock(QStringLiteral("Remove the device")));
    QVERIFY(unlocked->settle());
    // Platform failures are turned into a verdict inside unlock(), so its callers have a verdict
    // to act on and no exception to catch, even in the rows where the verifier throws.
    QCOMPARE(unlocked->summary(), QStringLiteral("ok"));
    QCOMPARE(*unlocked->value, expected);
    QCOMPARE(rig.verifier.supportedCalls + rig.verifier.verifyCalls, platformCalls);
    if (rig.verifier.verifyCalls)
        QCOMPARE(rig.verifier.lastReason, QStringLiteral("Remove the device"));
}

// An identity signs only for the service it was enrolled with; one stored before the service
// was kept with it takes the configured one and keeps it from then on.
void TestIdSession::identityIsTiedToItsService_data()
{
    QTest::addColumn<QString>("stored"); // "-": no "server" member; "@": the configured service
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("the configured service") << "@" << SessionStatus::signedIn << false;
    // A trailing slash does not make it another service, and the stored spelling is good enough to
    // be left as it is without a rewrite.
    QTest::newRow("the same service spelled otherwise") << "@/" << SessionStatus::signedIn << false;
    QTest::newRow("stored by an earlier version") << "-" << SessionStatus::signedIn << true;
    QTest::newRow("another service") << "https://id.example.test" << SessionStatus::otherService << false;
    // The port is part of what identifies a service: the same host with a different port must not
    // receive signatures made for the enrolled one.
    QTest::newRow("another port of this computer")
        << "http://127.0.0.1:1" << SessionStatus::otherService << false;
}

// The record is put together as text because the server's URL is known only once the rig exists.
// The table therefore holds "@" as a placeholder, which is replaced here.
void TestIdSession::identityIsTiedToItsService()
{
    QFETCH(QString, stored);
    QFETCH(SessionStatus, status);
    QFETCH(bool, rewritten);
    SessionRig rig;
    const QString configured = rig.service.server.url().toString();
    // Made of DeviceKey::SeedSize equal bytes, so the seed has the length the key needs; it is
    // written in URL-safe base64 without padding, as in the other stored records.
    QString seed =
        QString::fromLatin1(QByteArray(DeviceKey::SeedSize, 3)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QString text = QStringLiteral("{\"v\":1,\"seed\":\"%1\",\"deviceId\":\"d1\"").arg(seed);
    // For "-" the member is left out entirely, which is different from an empty value. Otherwise
    // "@/" becomes the configured URL followed by a slash, and a full address passes through
    // unchanged.
    if (stored != QLatin1String("-"))
        text +=
            QStringLiteral(",\"server\":\"%1\"").arg(QString(stored).replace(QLatin1Char('@'), configured));
    rig.deviceStore->content = text + QLatin1Char('}');
    const int writesBefore = rig.deviceStore->writes;

    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    QCOMPARE(init->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), status);
    // Exactly one write when the service has to be added and none otherwise, so an ordinary start
    // does not touch the stored secret.
    QCOMPARE(rig.deviceStore->writes - writesBefore, rewritten ? 1 : 0);
    if (rewritten) {
        const Json saved = Json::parse(rig.deviceStore->content->toStdString());
        // The added service is the configured one, and the deviceId next to it must survive the
        // rewrite, or the device could no longer identify itself.
        QCOMPARE(QString::fromStdString(saved.value("server", std::string())), configured);
        QCOMPARE(QString::fromStdString(saved.value("deviceId", std::string())), QStringLiteral("d1"));
    }
    if (status == SessionStatus::otherService) {
        // Nothing went to the configured service and nothing could be signed for it.
        QCOMPARE(rig.service.server.requests().size(), 0);
        QVERIFY(rig.deviceStore->content.has_value());
        // Returned exactly as stored, so a view can name both services and explain why the session
        // is not signed in.
        QCOMPARE(rig.session->enrolledService(), stored);
        QCOMPARE(rig.session->configuredService(), configured);
        auto token = start(rig.api.deviceToken());
        QVERIFY(token->settle());
        // The refusal comes from the client itself: no identity was handed to it, and the request
        // count checked next is still 0.
        QCOMPARE(token->summary(), QString(ErrorCode::unauthorized));
        QCOMPARE(rig.service.server.requests().size(), 0);
    }
}

// Forgetting the key does not depend on the report to the service. That report is scripted to
// fail, and the operation still ends with "ok".
void TestIdSession::recoveryKeyShownForgetsKeyFirst()
{
    SessionRig rig;
    auto finished = start(rig.session->finish(
        DeviceEnrolled::fromJson(enrolledJson("d1", QStringLiteral("RK-1"))), SessionRig::keyOf(5)));
    QVERIFY(finished->settle());
    QCOMPARE(rig.session->pendingRecoveryKey(), std::optional<QString>(QStringLiteral("RK-1")));
    rig.service.on("POST /api/v1/recovery/key/saved", errorAnswer(500, "INTERNAL"));
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    // The call runs synchronously up to its first wait, which is why its effects can be checked
    // before settle(). Clearing the key after that wait would keep the secret on screen for as
    // long as the request takes.
    auto shown = start(rig.session->recoveryKeyShown(RecoverySaveMethod::printed));
    // Forgotten before the service hears of it, so the screen closes at once.
    QVERIFY(!rig.session->pendingRecoveryKey());
    QCOMPARE(changed.count(), 1);
    QVERIFY(shown->settle());
    QCOMPARE(shown->summary(), QStringLiteral("ok"));
    // The extra parentheses are needed: the preprocessor would take the comma inside the braces
    // for a separator between macro arguments.
    QVERIFY((rig.service.lastBody("POST /api/v1/recovery/key/saved") == Json{{"method", "printed"}}));
}

// The local sign-out must succeed however the request to remove the device ends, so the three rows
// differ only in that answer.
void TestIdSession::signOut_data()
{
    QTest::addColumn<ScriptedResponse>("removal");
    QTest::newRow("online") << jsonAnswer(Json::object());
    QTest::newRow("offline") << dropped();
    QTest::newRow("refused") << errorAnswer(500, "INTERNAL");
}

void TestIdSession::signOut()
{
    QFETCH(ScriptedResponse, removal);
    SessionRig rig;
    // A pending contact recovery does not belong to the signed-in device, so signing out has to
    // leave this record in place, as the last check confirms.
    rig.recoveryStore->content = QStringLiteral("{}");
    rig.signIn();
    // Moves the revision on before it is read, so the comparison below would also notice a
    // sign-out that reset it to its starting value.
    rig.session->onEvent(QStringLiteral("security.changed"));
    rig.service.on("DELETE /api/v1/devices/d1", removal);
    const qint64 revision = rig.session->revision();

    auto signedOut = start(rig.session->signOut());
    QVERIFY(signedOut->settle());
    QCOMPARE(signedOut->summary(), QStringLiteral("ok"));
    // The network layer may send a request again once when the connection closes unanswered.
    QVERIFY(rig.service.count("DELETE /api/v1/devices/d1") >= 1);
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(!rig.session->removedRemotely());
    QVERIFY(!rig.session->identity() && !rig.session->me());
    QVERIFY(rig.session->approvals().isEmpty() && rig.session->assists().isEmpty());
    QVERIFY(!rig.deviceStore->content);
    QVERIFY(!rig.session->realtime()->isRunning());
    QCOMPARE(rig.session->revision(), revision);
    QCOMPARE(rig.recoveryStore->content, std::optional<QString>(QStringLiteral("{}")));
}

// Signing out makes the service announce device.revoked to this very device. Without the
// distinction, the user would be told that someone else had removed it.
void TestIdSession::signOutIsNotARemoteRemoval()
{
    // The service tells the device it is gone while answering its own removal.
    SessionRig rig;
    rig.signIn();
    rig.service.on("DELETE /api/v1/devices/d1", held(jsonAnswer(Json::object())));

    auto signedOut = start(rig.session->signOut());
    QTRY_COMPARE(rig.service.count("DELETE /api/v1/devices/d1"), 1);
    // Arrives while the removal request is still waiting for its answer, which is the moment when
    // the two could be mixed up.
    rig.session->onEvent(QStringLiteral("device.revoked"));
    rig.service.server.releaseHeldBodies();
    QVERIFY(signedOut->settle());
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(!rig.session->removedRemotely());
    // Late word of the removal changes nothing either. A removal is decided as the event is
    // handled, and with nothing to close and the rig's stores it runs to its end at once: it
    // would have taken the stored identity away again and marked the removal by now.
    const int removes = rig.deviceStore->removes;
    rig.session->onEvent(QStringLiteral("device.revoked"));
    QCOMPARE(rig.deviceStore->removes, removes);
    QVERIFY(!rig.session->removedRemotely());
}

// The refused row matters because the event has arrived by then as well: a deletion that fails
// must leave an intact, signed-in device.
void TestIdSession::deleteAccount_data()
{
    QTest::addColumn<ScriptedResponse>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("deleted") << jsonAnswer(Json::object()) << true;
    QTest::newRow("refused") << errorAnswer(409, "REAUTH_REQUIRED") << false;
}

// The device learns that it is gone while the deletion is on its way: that is the deletion, not
// a removal from elsewhere. A deletion that fails keeps the device signed in.
void TestIdSession::deleteAccount()
{
    QFETCH(ScriptedResponse, answer);
    QFETCH(bool, deleted);
    SessionRig rig;
    rig.signIn();
    // Held so that the event can be delivered after the request has gone out but before its result
    // is known.
    rig.service.on("DELETE /api/v1/me", held(answer));

    auto deletion = start(rig.session->deleteAccount());
    QTRY_VERIFY(rig.service.count("DELETE /api/v1/me") >= 1);
    rig.session->onEvent(QStringLiteral("device.revoked"));
    // While the deletion is undecided the event must not wipe anything, since the outcome of the
    // request decides whether the identity goes.
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    rig.service.server.releaseHeldBodies();
    QVERIFY(deletion->settle());
    // The two sides agree in both rows: "ok" goes with a signed-out session and an emptied store,
    // and any error with a signed-in session and a kept identity.
    QCOMPARE(deletion->summary() == QLatin1String("ok"), deleted);
    QVERIFY(!rig.session->removedRemotely());
    QCOMPARE(rig.session->status(), deleted ? SessionStatus::signedOut : SessionStatus::signedIn);
    QCOMPARE(rig.deviceStore->content.has_value(), !deleted);
    // Our own removal goes unasked: the account is gone with it.
    QCOMPARE(rig.service.count("DELETE /api/v1/devices/d1"), 0);
}

// If the identity cannot be stored, the enrollment must not half succeed: there is no identity,
// account or realtime, and the error reaches the caller. The recovery key is the single thing that
// outlives the failure.
void TestIdSession::finishSaveFailureKeepsOnlyTheRecoveryKey()
{
    SessionRig rig;
    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    // Set after init() has settled, so the write that fails is the one made by finish().
    rig.deviceStore->failWrite = true;
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    auto finished = start(rig.session->finish(
        DeviceEnrolled::fromJson(enrolledJson("d7", QStringLiteral("RK"))), SessionRig::keyOf(5)));
    QVERIFY(finished->settle());
    QCOMPARE(finished->summary(), QStringLiteral("SecretStoreError"));
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(!rig.session->identity() && !rig.session->me());
    QVERIFY(!rig.session->realtime()->isRunning());
    // The account exists on the service now: its recovery key is the only way back in.
    QCOMPARE(rig.session->pendingRecoveryKey(), std::optional<QString>(QStringLiteral("RK")));
    // A signal is needed despite the error, or no view would learn that there is a recovery key to
    // show.
    QCOMPARE(changed.count(), 1);
    // The client has no identity to sign with.
    auto token = start(rig.api.deviceToken());
    QVERIFY(token->settle());
    QCOMPARE(token->summary(), QString(ErrorCode::unauthorized));
}

// Enrolling again after a remote removal must clear every trace of it. The new device differs from
// the old one in id, key and locale, so a leftover from the first sign-in would show up in one of
// the checks.
void TestIdSession::finishAfterRemoteWipe()
{
    SessionRig rig;
    rig.signIn();
    rig.session->onEvent(QStringLiteral("device.revoked"));
    QTRY_VERIFY(rig.session->removedRemotely());
    QCOMPARE(rig.settings.locale(), QStringLiteral("en"));

    auto finished = start(rig.session->finish(
        DeviceEnrolled::fromJson(enrolledJson("d2", QStringLiteral("RK-2"), QStringLiteral("ru"))),
        SessionRig::keyOf(9)));
    QVERIFY(finished->settle());
    QCOMPARE(finished->summary(), QStringLiteral("ok"));
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QVERIFY(!rig.session->removedRemotely());
    QCOMPARE(rig.session->pendingRecoveryKey(), std::optional<QString>(QStringLiteral("RK-2")));
    QCOMPARE(rig.session->me()->locale, QStringLiteral("ru"));
    QCOMPARE(rig.settings.locale(), QStringLiteral("ru"));
    QVERIFY(rig.session->realtime()->isRunning());

    // The saved identity is the enrolled key under the new id.
    FakeBox box(rig.deviceStore);
    // Loads through a box of its own over the same store, so this checks what was really saved and
    // not what the session holds in memory.
    auto loaded = start(DeviceIdentity::load(box));
    QVERIFY(loaded->settle());
    // The inner dereference takes the task's result and the arrow reaches into the optional
    // identity, so loading must both have finished and have found one.
    QCOMPARE((*loaded->value)->deviceId, QStringLiteral("d2"));
    QCOMPARE((*loaded->value)->key.publicKey(), SessionRig::keyOf(9).publicKey());
    QCOMPARE((*loaded->value)->server, rig.service.server.url().toString());
    // The client signs as the new device.
    auto token = start(rig.api.deviceToken());
    QVERIFY(token->settle());
    // Asking for a token makes the client sign in with the identity it was given; the deviceId in
    // that request shows it is d2 and no longer the wiped device.
    QCOMPARE(rig.service.lastBody("POST /api/v1/device/session").value("deviceId", std::string()),
             std::string("d2"));
}

// A file that cannot be deleted is reported, but only after memory has been cleared and realtime
// stopped. Giving up at the first error would leave the device signed in after it was told to
// wipe.
void TestIdSession::wipeReportsUndeletableFileAfterClearing()
{
    SessionRig rig;
    rig.signIn();
    rig.deviceStore->failRemove = true;

    // The true argument marks the wipe as a removal from elsewhere, which removedRemotely()
    // confirms below.
    auto wiped = start(rig.session->wipe(true));
    QVERIFY(wiped->settle());
    QCOMPARE(wiped->summary(), QStringLiteral("SecretStoreError"));
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(rig.session->removedRemotely());
    QVERIFY(!rig.session->identity());
    QVERIFY(!rig.session->realtime()->isRunning());
}

// Reads through the property system by name, the way QML does, so a renamed property or an
// unregistered type fails here and not silently in a view.
void TestIdSession::propertiesForViews()
{
    SessionRig rig;
    rig.signIn();
    IdSession &session = *rig.session;
    QCOMPARE(session.property("status").value<SessionStatus>(), SessionStatus::signedIn);
    const QVariantMap me = session.property("me").toMap();
    QCOMPARE(me.value("handle").toString(), QStringLiteral("ann"));
    // An absent email must still be a key with a null value. Checking value() alone would not do,
    // because it gives an invalid, and so also null, variant for a key that does not exist.
    QVERIFY(me.contains("email") && me.value("email").isNull());
    const QVariantList approvals = session.property("approvals").toList();
    QCOMPARE(approvals.size(), 1);
    QCOMPARE(approvals.first().toMap().value("numbers").toList().size(), 3);
    QCOMPARE(approvals.first().toMap().value("target").toString(), QStringLiteral("web"));
    QCOMPARE(session.property("assists").toList().first().toMap().value("needed").toInt(), 2);
    // The property hands out the session's own Realtime object, so signals connected by a view
    // come from the instance that is running.
    QCOMPARE(session.property("realtime").value<Realtime *>(), session.realtime());

    auto wiped = start(session.wipe());
    QVERIFY(wiped->settle());
    // After a wipe the account is null and not a map of empty values, which lets a view test it
    // directly.
    QVERIFY(session.property("me").isNull());
    QVERIFY(session.property("approvals").toList().isEmpty());
}

// The one map of a sign-in request the views get, in the session's list and from the shell's
// watch alike: an absent member is null (QML shows it as empty text and reads it as false), and
// the record the approval screen signs over rides along whole.
void TestIdSession::approvalMap_data()
{
    QTest::addColumn<std::optional<QString>>("ip");
    QTest::addColumn<std::optional<QString>>("location");
    QTest::addColumn<std::optional<QString>>("product");

    const std::optional<QString> none;
    QTest::newRow("everything") << std::optional<QString>(QStringLiteral("203.0.113.5"))
                                << std::optional<QString>(QStringLiteral("Berlin"))
                                << std::optional<QString>(QStringLiteral("Mail"));
    // Mixes absent and present members, so a map that drops or fills the optional members as a
    // group would fail.
    QTest::newRow("no ip") << none << std::optional<QString>(QStringLiteral("Berlin")) << none;
    QTest::newRow("nothing optional") << none << none << none;
}

void TestIdSession::approvalMap()
{
    QFETCH(std::optional<QString>, ip);
    QFETCH(std::optional<QString>, location);
    QFETCH(std::optional<QString>, product);
    Approval approval;
    approval.id = QStringLiteral("a1");
    approval.clientName = QStringLiteral("Firefox");
    approval.numbers = {12, 47, 85};
    approval.target = SigninTarget::web;
    // The record wraps the product in a ProductRef, while the map is expected to give its name as
    // plain text.
    if (product)
        approval.product = ProductRef{*product};
    approval.ip = ip;
    approval.location = location;
    // A fixed time in UTC keeps the comparison of expiry times independent of the clock and time
    // zone of the machine running the test.
    approval.createdAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC);
    approval.expiresAt = approval.createdAt.addSecs(120);

    const QVariantMap map = toVariant(approval);
    QCOMPARE(map.value("id").toString(), QStringLiteral("a1"));
    QCOMPARE(map.value("clientName").toString(), QStringLiteral("Firefox"));
    QCOMPARE(map.value("numbers").toList(), (QVariantList{12, 47, 85}));
    QCOMPARE(map.value("target").toString(), QStringLiteral("web"));
    QCOMPARE(map.value("expiresAt").toDateTime(), approval.expiresAt);
    // Only the first pair spells out its type; the other two take it from there. The key stays a C
    // string, so it can serve both as the lookup key and as the failure message.
    for (const auto &[key, value] : {std::pair{"ip", ip}, {"location", location}, {"product", product}}) {
        QVERIFY2(map.contains(key), key);
        // Null and empty text both read as an empty string, so the null state is compared
        // separately from the text.
        QCOMPARE(map.value(key).isNull(), !value.has_value());
        QCOMPARE(map.value(key).toString(), value.value_or(QString()));
    }
    // The record must come back as an Approval and not as another map, since the typed value is
    // what gets passed on for signing.
    const QVariant record = map.value("record");
    QCOMPARE(record.metaType(), QMetaType::fromType<Approval>());
    QCOMPARE(record.value<Approval>().id, approval.id);
    QCOMPARE(record.value<Approval>().ip, approval.ip);
    QCOMPARE(record.value<Approval>().expiresAt, approval.expiresAt);
}

// A computer name made only of spaces counts as no name at all: two blanks lead to the host name,
// while a real name is used as it stands.
void TestIdSession::deviceNameFallsBackToHostName()
{
    SessionRig rig;
    QCOMPARE(rig.session->newDevice().name, QStringLiteral("Ann's PC"));
    rig.computerInfo.name = QStringLiteral("  ");
    const NewDevice device = rig.session->newDevice();
    QCOMPARE(device.name, QHostInfo::localHostName());
    // The service records this computer as a desktop of the system it runs.
#ifdef Q_OS_WIN
    QCOMPARE(device.platform, DevicePlatform::windows);
#else
    QCOMPARE(device.platform, DevicePlatform::linuxPc);
#endif
}

// Runs the tests with a QCoreApplication, so no display is needed. The include that follows is
// required because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestIdSession)
#include "TestIdSession.moc"
