/*
 * Drives contact recovery through a session rig whose service answers, stores and clock are set by
 * the tests. A recovery is either started, which writes a record, or resumed from a record placed
 * in the store; both give a flow that asks for its status at once and then on clock ticks, and
 * completes when the request is ready. Answers therefore have to be scripted before the flow
 * exists. The checks then compare three things that must agree: the session's status, the stored
 * record and the session's pending flag.
 */
#include "Base64Url.h"
#include "SessionRig.h"
#include "api/ApiJson.h"
#include "state/RecoveryFlow.h"
#include "state/RecoveryRecord.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

// Lets a QTest column carry a whole list of scripted answers, as pollOutcomes_data needs. The
// macro has to stand outside the namespaces, hence the full type name.
Q_DECLARE_METATYPE(QList<norvi::test::ScriptedResponse>)

namespace {

// Method and path together are the key for scripting, counting and reading requests. The q1 in
// them has to match the requestId in createdJson and storedRecord, or the flow would ask for a
// line with no answer.
const QByteArray StatusLine = "POST /api/v1/recovery/requests/q1/status";
const QByteArray CompleteLine = "POST /api/v1/recovery/requests/q1/complete";

// The default expiry has a fraction of 250 ms so that the exact text comparison in
// startStoresRecordAndPollsAtOnce shows whether milliseconds survive storing.
Json createdJson(const char *expiresAt = "2025-03-09T09:05:41.250Z")
{
    return Json{{"requestId", "q1"},
                {"secret", "qs3cret"},
                {"verifyCode", "482913"},
                {"needed", 2},
                {"expiresAt", expiresAt}};
}

// Gives a full status answer, with readyAt present but null. Two approvals are needed in it, so
// callers pass 1 for a request still collecting and 2 for one that has enough.
ScriptedResponse recoveryState(const char *status, int approvals = 0)
{
    return jsonAnswer(Json{{"status", status},
                           {"approvals", approvals},
                           {"needed", 2},
                           {"readyAt", nullptr},
                           {"expiresAt", "2025-03-09T09:05:41Z"}});
}

// The seed every key of the rig is made from, as stored.
QString rigSeed(const SessionRig &rig)
{
    // The rig's random source yields one repeated byte, so the seed is known beforehand: 32 times
    // that byte. SessionRig::keyOf with the same byte gives the key pair to compare with.
    return base64UrlEncode(QByteArray(32, rig.random.byte));
}

// A record as an earlier run would have stored it.
Json storedRecord(const SessionRig &rig)
{
    // Repeats the values of createdJson and adds v, seed and name, so a resumed flow can be held
    // to the same code and expiry as a started one. Tests change single members of it to damage
    // it.
    return Json{{"v", 1},
                {"requestId", "q1"},
                {"secret", "qs3cret"},
                {"verifyCode", "482913"},
                {"needed", 2},
                {"expiresAt", "2025-03-09T09:05:41.250Z"},
                {"seed", rigSeed(rig).toStdString()},
                {"name", "Ann's PC"}};
}

// Moves the clock by one interval, so one tick falls due, then runs the event loop until the flow
// is idle. A ready status and the completion that follows it count as one wait, so callers can
// check the session straight afterwards. On a timeout the macro returns from this helper alone;
// the calling test goes on to its own checks.
void pollOnce(SessionRig &rig, RecoveryFlow &flow)
{
    rig.clock.advance(RecoveryFlow::PollInterval);
    QTRY_VERIFY(!flow.isWaiting());
}

} // namespace

// Contact recovery: the stored record, resuming it, and polling until the device is let in.
class TestContactRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs the private slots as tests and takes a slot with the suffix _data as the table of
    // its namesake. Helpers such as resumeFlow have to stay outside this section, or they would be
    // taken for tests.
    void expiryFormat_data();
    void expiryFormat();
    void startStoresRecordAndPollsAtOnce();
    void startFailures_data();
    void startFailures();

    void resumeDamagedRecord_data();
    void resumeDamagedRecord();
    void resumeValidRecord();
    void resumeNothingOrUnreadable();

    void pollOutcomes_data();
    void pollOutcomes();
    void unsavableIdentityKeepsRecordAndRetries();
    void cancelKeepsRecord();
    void flowClosedWhileCompletingKeepsRecord();

private:
    // A signed-out session whose stored recovery is being watched again.
    std::unique_ptr<RecoveryFlow> resumeFlow(SessionRig &rig);
};

// The stored form is UTC with exactly three decimals. In the last row 01:30:00.5 at +02:00 loses
// two hours and so falls on the previous day, 23:30:00, while .5 is padded to .500.
void TestContactRecovery::expiryFormat_data()
{
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<QString>("stored");
    QTest::newRow("whole seconds, UTC") << "2025-03-09T09:05:41Z"
                                        << "2025-03-09T09:05:41.000Z";
    QTest::newRow("milliseconds") << "2025-03-09T09:05:41.007Z"
                                  << "2025-03-09T09:05:41.007Z";
    QTest::newRow("offset converted to UTC") << "2025-03-09T01:30:00.5+02:00"
                                             << "2025-03-08T23:30:00.500Z";
}

void TestContactRecovery::expiryFormat()
{
    QFETCH(QString, serverText);
    QFETCH(QString, stored);
    // The result is dereferenced unchecked, so a row added to the table has to hold a text that
    // parseDateTime accepts.
    const QDateTime when = *parseDateTime(serverText);
    QCOMPARE(RecoveryRecord::formatExpiry(when), stored);
    // Read back, the same moment in local time.
    RecoveryRecord record{RecoveryRequestCreated{"q1", "s", "1", 2, when}, SessionRig::keyOf(1), "pc"};
    const auto parsed = RecoveryRecord::parse(record.serialize());
    QVERIFY(parsed);
    QCOMPARE(parsed->request.expiresAt, when);
    // QDateTime equality compares moments whatever the time spec, so the comparison above would
    // also pass for a UTC value. Local time needs this check of its own.
    QCOMPARE(parsed->request.expiresAt.timeSpec(), Qt::LocalTime);
}

void TestContactRecovery::startStoresRecordAndPollsAtOnce()
{
    SessionRig rig;
    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    // Both answers are scripted before the start, because the first status request follows the
    // creation without a clock tick.
    rig.service.on("POST /api/v1/recovery/requests", jsonAnswer(createdJson()));
    rig.service.on(StatusLine, recoveryState("collecting", 1));
    // Attached after init, so signals from initialising are not counted.
    QSignalSpy sessionChanged(rig.session.get(), &IdSession::changed);

    auto started = start(rig.session->enrollment().startContactRecovery(QStringLiteral("ann")));
    QVERIFY(started->settle());
    QCOMPARE(started->summary(), QStringLiteral("ok"));
    // The flow is moved out of the finished task and belongs to the test from here on. Being
    // declared after the rig, it is destroyed before the session it came from.
    auto flow = std::move(*started->value);
    const Json body = rig.service.lastBody("POST /api/v1/recovery/requests");
    // memberNames keeps the order, so this checks the sequence too. The extra parentheses stop the
    // preprocessor from splitting the braced list at its commas.
    QCOMPARE(memberNames(body), (QStringList{"handle", "target", "device"}));

    // Exactly this text, member order included; the seed is the key the service was sent.
    const QString expected =
        QStringLiteral(R"({"v":1,"requestId":"q1","secret":"qs3cret","verifyCode":"482913",)"
                       R"("needed":2,"expiresAt":"2025-03-09T09:05:41.250Z","seed":")") +
        rigSeed(rig) + QStringLiteral(R"(","name":"Ann's PC"})");
    // Comparing optionals makes an empty store an ordinary failed comparison instead of a
    // dereference of nothing.
    QCOMPARE(rig.recoveryStore->content, std::optional<QString>(expected));
    // The service has to know the public half of the very key whose seed was stored, otherwise a
    // later run could not complete with the rebuilt key.
    QCOMPARE(QString::fromStdString(body["device"]["publicKey"].get<std::string>()),
             SessionRig::keyOf(rig.random.byte).publicKey());
    QVERIFY(rig.session->contactRecoveryPending());
    // Starting makes a recovery pending without announcing a session change. Discarding a damaged
    // record does announce one, as resumeDamagedRecord checks.
    QCOMPARE(sessionChanged.count(), 0);

    QCOMPARE(flow->verifyCode(), QStringLiteral("482913"));
    // hasState tells a flow that is still without an answer from one whose answer was
    // "collecting", so status and approvals are read after it turns true.
    QVERIFY(!flow->hasState());
    // The first status is asked without the clock moving.
    QTRY_VERIFY(flow->hasState());
    QCOMPARE(rig.service.count(StatusLine), 1);
    QCOMPARE(flow->status(), RecoveryStatus::collecting);
    QCOMPARE(flow->approvals(), 1);
    QVERIFY(flow->isPolling());
    pollOnce(rig, *flow);
    QCOMPARE(rig.service.count(StatusLine), 2);
}

// The rows fail at the service, before it and after it. In the last one both flags are false, yet
// the start fails, because startFailures disables writing whenever the service does not refuse.
void TestContactRecovery::startFailures_data()
{
    QTest::addColumn<bool>("serviceRefuses");
    QTest::addColumn<bool>("probeFails");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("creates");
    QTest::addColumn<bool>("unkept");
    QTest::newRow("service refuses") << true << false << "NOT_FOUND" << 1 << false;
    // The store is tried before the service is asked: nothing runs on the service.
    QTest::newRow("store cannot keep a record") << false << true << "SecretStoreError" << 0 << false;
    // The store failed only after the service made the request: it is kept to be withdrawn.
    QTest::newRow("record cannot be written") << false << false << "RecoveryNotKept" << 1 << true;
}

void TestContactRecovery::startFailures()
{
    QFETCH(bool, serviceRefuses);
    QFETCH(bool, probeFails);
    QFETCH(QString, outcome);
    QFETCH(int, creates);
    QFETCH(bool, unkept);

    SessionRig rig;
    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    rig.service.on("POST /api/v1/recovery/requests",
                   serviceRefuses ? errorAnswer(404, "NOT_FOUND") : jsonAnswer(createdJson()));
    rig.recoveryStore->failProbe = probeFails;
    // This is also set in the probe row, but there the probe fails first, which is why that row
    // expects zero creations and a different error.
    rig.recoveryStore->failWrite = !serviceRefuses;

    auto started = start(rig.session->enrollment().startContactRecovery(QStringLiteral("ann")));
    QVERIFY(started->settle());
    QString summary = started->summary();
    // The summary has no name of its own for RecoveryNotKept, so the exception is thrown again to
    // learn its type. Another type leaves "other failure" in place, and the comparison below then
    // shows it.
    if (summary == QLatin1String("other failure")) {
        try {
            std::rethrow_exception(started->error);
        } catch (const RecoveryNotKept &) {
            summary = QStringLiteral("RecoveryNotKept");
        } catch (...) {
        }
    }
    QCOMPARE(summary, outcome);
    QCOMPARE(rig.service.count("POST /api/v1/recovery/requests"), creates);
    QCOMPARE(rig.session->enrollment().hasUnkeptRecovery(), unkept);
    // An unkept request is not a pending one: in the third row hasUnkeptRecovery is true while the
    // store is empty and the pending flag is false.
    QVERIFY(!rig.recoveryStore->content);
    QVERIFY(!rig.session->contactRecoveryPending());
    QCOMPARE(rig.service.count(StatusLine), 0);
}

// An empty member means that the replacement is the entire stored text, not the value of one
// member.
void TestContactRecovery::resumeDamagedRecord_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("replacement"); // JSON text; empty: the member is removed
    QTest::newRow("seed not base64url") << "seed"
                                        << R"("not*base64")";
    // Well-formed base64url, but four characters carry three bytes where a seed has 32, so the
    // length has to be checked apart from the alphabet.
    QTest::newRow("seed too short") << "seed"
                                    << R"("AwMD")";
    QTest::newRow("no verifyCode") << "verifyCode"
                                   << "";
    QTest::newRow("needed as text") << "needed"
                                    << R"("2")";
    // A JSON number, yet not a whole one: converting it without a check would quietly turn 2.5
    // into 2.
    QTest::newRow("needed with a fraction") << "needed"
                                            << "2.5";
    QTest::newRow("expiry not a date") << "expiresAt"
                                       << R"("soon")";
    QTest::newRow("secret not text") << "secret"
                                     << "null";
    // Valid JSON of the wrong kind. The row after it stops in mid-object and fails in the parser
    // already.
    QTest::newRow("not an object") << ""
                                   << "[1,2]";
    QTest::newRow("not JSON") << ""
                              << "{\"v\":1,";
}

// A record that cannot be used counts as no recovery at all: resuming succeeds with a null flow,
// the record is removed and the pending flag drops, all with a single change signal.
void TestContactRecovery::resumeDamagedRecord()
{
    QFETCH(QString, member);
    QFETCH(QString, replacement);

    SessionRig rig;
    Json record = storedRecord(rig);
    QString text;
    if (member.isEmpty()) {
        text = replacement;
    } else {
        // The replacement goes through the JSON parser so that null and 2.5 keep their types. That
        // is why text values in the table carry their own quotes.
        if (replacement.isEmpty())
            record.erase(member.toStdString());
        else
            record[member.toStdString()] = Json::parse(replacement.toStdString());
        text = QString::fromStdString(record.dump());
    }
    rig.recoveryStore->content = text;
    auto init = start(rig.session->init());
    QVERIFY(init->settle());
    // After init the flag says just that something is stored. The content is judged on resuming,
    // so even a damaged record counts as pending up to then.
    QVERIFY(rig.session->contactRecoveryPending());
    QSignalSpy changed(rig.session.get(), &IdSession::changed);

    auto resumed = start(rig.session->enrollment().resumeContactRecovery());
    QVERIFY(resumed->settle());
    QCOMPARE(resumed->summary(), QStringLiteral("ok"));
    // There are two layers here: the task has a value, and that value is a null pointer.
    QVERIFY(!*resumed->value);
    QVERIFY(!rig.recoveryStore->content);
    QVERIFY(!rig.session->contactRecoveryPending());
    QCOMPARE(changed.count(), 1);
}

// The QTest check macros use a plain return and cannot stand in a function with a result, so a
// failure is reported as nullptr and callers verify the pointer. StatusLine has to be scripted
// before the call, since the resumed flow polls immediately.
std::unique_ptr<RecoveryFlow> TestContactRecovery::resumeFlow(SessionRig &rig)
{
    rig.recoveryStore->content = QString::fromStdString(storedRecord(rig).dump());
    auto init = start(rig.session->init());
    if (!init->settle())
        return nullptr;
    auto resumed = start(rig.session->enrollment().resumeContactRecovery());
    if (!resumed->settle() || !resumed->value)
        return nullptr;
    return std::move(*resumed->value);
}

void TestContactRecovery::resumeValidRecord()
{
    SessionRig rig;
    rig.service.on(StatusLine, recoveryState("waiting", 2));
    Json record = storedRecord(rig);
    // Neither the version nor the name is needed to resume.
    record.erase("v");
    record.erase("name");
    rig.recoveryStore->content = QString::fromStdString(record.dump());
    auto init = start(rig.session->init());
    QVERIFY(init->settle());

    auto resumed = start(rig.session->enrollment().resumeContactRecovery());
    QVERIFY(resumed->settle());
    auto flow = std::move(*resumed->value);
    QVERIFY(flow);
    QCOMPARE(flow->verifyCode(), QStringLiteral("482913"));
    QCOMPARE(flow->needed(), 2);
    // The status answer gives 09:05:41 without a fraction, so the 250 ms here show that the expiry
    // came from the record.
    QCOMPARE(flow->expiresAt(), *parseDateTime(u"2025-03-09T09:05:41.250Z"));
    QTRY_VERIFY(flow->hasState());
    // The whole body is compared, so an additional member would fail. The request is named by the
    // path, and the secret proves the right to ask.
    QVERIFY((rig.service.lastBody(StatusLine) == Json{{"secret", "qs3cret"}}));
    QCOMPARE(flow->status(), RecoveryStatus::waiting);
    QVERIFY(rig.recoveryStore->content);
}

// Resuming is tried here without init, first with an empty store and then with one that cannot be
// read. The first is a normal result with a null flow, the second an error.
void TestContactRecovery::resumeNothingOrUnreadable()
{
    SessionRig rig;
    auto nothing = start(rig.session->enrollment().resumeContactRecovery());
    QVERIFY(nothing->settle());
    QCOMPARE(nothing->summary(), QStringLiteral("ok"));
    QVERIFY(!*nothing->value);

    // A file that cannot be opened is the caller's to report; it is not deleted.
    rig.recoveryStore->content = QString::fromStdString(storedRecord(rig).dump());
    rig.recoveryStore->failRead = true;
    auto unreadable = start(rig.session->enrollment().resumeContactRecovery());
    QVERIFY(unreadable->settle());
    QCOMPARE(unreadable->summary(), QStringLiteral("ProtectionError"));
    QVERIFY(rig.recoveryStore->content);
    // Content still being there would not reveal a removal followed by a rewrite; the counter
    // does.
    QCOMPARE(rig.recoveryStore->removes, 0);
}

// The record goes once the device is signed in or the request is known to be over. It stays where
// resuming may still succeed or the outcome is unclear, as for NOT_FOUND, which ends the polling
// but keeps the record.
void TestContactRecovery::pollOutcomes_data()
{
    QTest::addColumn<QList<ScriptedResponse>>("statuses");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("recordKept");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<QString>("error");

    using L = QList<ScriptedResponse>;
    QTest::newRow("ready") << L{recoveryState("ready", 2)} << true << false << false << "";
    // The service has finished, but this device never received its identity. The flow therefore
    // has to call complete again instead of taking "completed" as the end.
    QTest::newRow("completed before, answer lost")
        << L{recoveryState("completed", 2)} << true << false << false << "";
    QTest::newRow("collecting, waiting, ready")
        << L{recoveryState("collecting", 1), recoveryState("waiting", 2), recoveryState("ready", 2)} << true
        << false << false << "";
    QTest::newRow("expired") << L{recoveryState("expired")} << false << false << false << "";
    QTest::newRow("cancelled") << L{recoveryState("cancelled")} << false << false << false << "";
    QTest::newRow("request expired") << L{errorAnswer(410, "REQUEST_EXPIRED")} << false << false << false
                                     << "REQUEST_EXPIRED";
    QTest::newRow("not found") << L{errorAnswer(404, "NOT_FOUND")} << false << true << false << "NOT_FOUND";
    // Lost connections are not an outcome: polling goes on and the error code stays empty.
    QTest::newRow("offline") << L{dropped(), dropped(), dropped()} << false << true << true << "";
    // An answer this client cannot read ends the polling; the record stays to be resumed.
    QTest::newRow("malformed answer")
        << L{jsonAnswer(Json{{"status", "ready"}})} << false << true << false << "INTERNAL";
}

void TestContactRecovery::pollOutcomes()
{
    QFETCH(QList<ScriptedResponse>, statuses);
    QFETCH(bool, signedIn);
    QFETCH(bool, recordKept);
    QFETCH(bool, polling);
    QFETCH(QString, error);

    SessionRig rig;
    // The last argument answers requests beyond the list. "collecting" is neutral there, as it
    // neither completes nor ends the flow.
    rig.service.sequence(StatusLine, statuses, recoveryState("collecting"));
    rig.service.on(CompleteLine, jsonAnswer(enrolledJson("d9")));
    auto flow = resumeFlow(rig);
    QVERIFY(flow);
    // The first status is asked without a tick, which uses up the first list entry, so the loop
    // below starts at 1. The count is part of the condition because a flow that has not asked yet
    // may look idle too.
    QTRY_VERIFY(rig.service.count(StatusLine) >= 1 && !flow->isWaiting());
    for (int i = 1; i < statuses.size() && flow->isPolling(); ++i)
        pollOnce(rig, *flow);

    QCOMPARE(rig.session->status(), signedIn ? SessionStatus::signedIn : SessionStatus::signedOut);
    QCOMPARE(rig.recoveryStore->content.has_value(), recordKept);
    QCOMPARE(rig.session->contactRecoveryPending(), recordKept);
    QCOMPARE(flow->isPolling(), polling);
    QCOMPARE(flow->errorCode(), error);
    if (signedIn) {
        // Enrolled with the key whose seed was stored.
        QCOMPARE(rig.session->identity()->deviceId, QStringLiteral("d9"));
        QCOMPARE(rig.session->identity()->key.publicKey(), SessionRig::keyOf(rig.random.byte).publicKey());
        QCOMPARE(rig.service.count(CompleteLine), 1);
    } else {
        QCOMPARE(rig.service.count(CompleteLine), 0);
    }
}

void TestContactRecovery::unsavableIdentityKeepsRecordAndRetries()
{
    SessionRig rig;
    rig.service.on(StatusLine, recoveryState("ready", 2));
    rig.service.on(CompleteLine, jsonAnswer(enrolledJson("d9")));
    // Set before resuming, because the flow may reach the completion without a clock tick.
    rig.deviceStore->failWrite = true;
    auto flow = resumeFlow(rig);
    QVERIFY(flow);
    // The count rises when the request arrives, before its answer is handled. Waiting for the flow
    // to be idle as well makes sure that the failed write is over.
    QTRY_VERIFY(rig.service.count(CompleteLine) == 1 && !flow->isWaiting());

    // The stored seed is the only copy of the key the service now knows: it stays.
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(rig.recoveryStore->content);
    QVERIFY(rig.session->contactRecoveryPending());
    QVERIFY(flow->isPolling());

    rig.deviceStore->failWrite = false;
    pollOnce(rig, *flow);
    // The next tick asks for the status again, still gets "ready" and completes a second time.
    // Only with the identity written may the record go.
    QCOMPARE(rig.service.count(CompleteLine), 2);
    QCOMPARE(rig.session->status(), SessionStatus::signedIn);
    QVERIFY(!rig.recoveryStore->content);
    QVERIFY(!rig.session->contactRecoveryPending());
    QVERIFY(!flow->isPolling());
}

// Cancelling is local: it stops the polling but leaves the request running on the service and the
// record in the store, so the recovery can be resumed.
void TestContactRecovery::cancelKeepsRecord()
{
    SessionRig rig;
    rig.service.on(StatusLine, recoveryState("collecting"));
    auto flow = resumeFlow(rig);
    QVERIFY(flow);
    QTRY_VERIFY(flow->hasState());

    flow->cancel();
    rig.clock.advance(20s);
    QCOMPARE(rig.service.count(StatusLine), 1);
    QVERIFY(rig.recoveryStore->content);
    QVERIFY(rig.session->contactRecoveryPending());
    QCOMPARE(rig.service.count("POST /api/v1/recovery/requests/q1/cancel"), 0);
}

void TestContactRecovery::flowClosedWhileCompletingKeepsRecord()
{
    SessionRig rig;
    rig.service.on(StatusLine, recoveryState("ready", 2));
    rig.service.on(CompleteLine, held(jsonAnswer(enrolledJson("d9"))));
    auto flow = resumeFlow(rig);
    QVERIFY(flow);
    // The completion has to reach the service before the flow is destroyed; otherwise no answer
    // would be on its way.
    QTRY_COMPARE(rig.service.count(CompleteLine), 1);

    flow.reset();
    rig.service.server.releaseHeldBodies();
    // With the flow gone there is nothing left to wait on. A round trip of an unrelated request
    // keeps the event loop running after the release, giving the late completion its chance to do
    // harm before the checks.
    rig.service.on("GET /api/v1/handles/probe",
                   jsonAnswer(Json{{"handle", "probe"}, {"valid", true}, {"available", true}}));
    auto probe = start(rig.api.checkHandle(QStringLiteral("probe")));
    QVERIFY(probe->settle());
    // Completing again on the next resume is harmless; a half-kept enrollment would not be.
    QCOMPARE(rig.session->status(), SessionStatus::signedOut);
    QVERIFY(rig.recoveryStore->content);
    QVERIFY(rig.session->contactRecoveryPending());
}

// Runs the tests under a QCoreApplication, which supplies the event loop without a GUI. The moc
// output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestContactRecovery)
#include "TestContactRecovery.moc"
