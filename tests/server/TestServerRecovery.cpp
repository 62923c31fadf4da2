// Trusted contacts and recovery through them, with the protective wait, against the running
// service.
#include "ContactRecovery.h"
#include "Database.h"
#include "Secrets.h"
#include "ServerTestKit.h"
#include "Signing.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvi;
using namespace norvi::server;
using namespace norvi::server::test;

namespace {

// Sends one helper's answer to a recovery request. The signature covers the request id, the
// decision and the code together, so tests that need a mismatch between body and signature cannot
// use this helper and build the body themselves.
Reply assist(TestDevice &helper, const QString &requestId, const QString &decision,
             const std::optional<QString> &code)
{
    Json body = {{"decision", decision.toStdString()}};
    // Without a code the field is left out of the body, and the signed message below is built from
    // the same missing value, so both describe the same answer.
    if (code)
        body["verifyCode"] = code->toStdString();
    body["signature"] = helper.sign(signing::assistMessage(requestId, decision, code)).toStdString();
    return helper.call("POST", QStringLiteral("/api/v1/assist/") + requestId, body);
}

// A recovery of handle started by person, from person's address.
Reply startAs(TestDevice &person, const char *handle = "vera")
{
    // The reply is handed back and stored nowhere, so the caller has to keep it to reach the
    // request id, the code and the secret.
    return person.post(QStringLiteral("/api/v1/recovery/requests"),
                       Json{{"handle", handle}, {"target", "device"}, {"device", person.enrollBlock()}});
}

// vera with two helping contacts, anna and boris, each on a device of their own.
struct Circle
{
    // Sign-ups come before the contact calls because those name anna and boris without the create
    // flag, which other tests pass for helpers that never signed up. The device lost stays without
    // an account. Inside this constructor the name server means the parameter, so the devices do
    // not depend on the reference member, which is bound after them.
    explicit Circle(ServerHarness &server)
        : owner(server, QStringLiteral("Vera PC"))
        , anna(server, QStringLiteral("Anna PC"))
        , boris(server, QStringLiteral("Boris PC"))
        , lost(server, QStringLiteral("New PC"))
        , server(server)
    {
        owner.signup(QStringLiteral("vera"));
        anna.signup(QStringLiteral("anna"), QStringLiteral("Anna"));
        boris.signup(QStringLiteral("boris"), QStringLiteral("Boris"));
        server.control("POST", QStringLiteral("/accounts/vera/contacts"), Json{{"helper", "anna"}});
        server.control("POST", QStringLiteral("/accounts/vera/contacts"), Json{{"helper", "boris"}});
    }
    // Keeps the reply even when the start was refused. After a refusal id(), code() and secret()
    // no longer describe an earlier request, so a test that still needs that request must post a
    // competing start by another route.
    Reply start()
    {
        created = lost.post(QStringLiteral("/api/v1/recovery/requests"),
                            Json{{"handle", "vera"}, {"target", "device"}, {"device", lost.enrollBlock()}});
        return created;
    }
    // Device tokens last 15 minutes; after a long jump of the clock each device signs in anew.
    void refresh()
    {
        // The device lost is left out because it has no account to sign in to until it adopts the
        // reply of a completed recovery.
        owner.session();
        anna.session();
        boris.session();
    }
    // Meaningful once start() has succeeded, as are code() and secret(): all three read from the
    // stored reply.
    QString id() const { return text(created.body["requestId"]); }
    QString code() const { return text(created.body["verifyCode"]); }
    // The secret is what ties status, complete and withdraw to the device that started the
    // request. It is passed on exactly as it was received.
    Json secret() const { return Json{{"secret", created.body["secret"]}}; }
    Json status()
    {
        // Posted through the harness and not through a signed-in device, so the secret is the
        // whole proof. That is why status() and complete() keep working after a clock jump without
        // refresh().
        return server.post(QStringLiteral("/api/v1/recovery/requests/%1/status").arg(id()), secret()).body;
    }
    Reply complete()
    {
        return server.post(QStringLiteral("/api/v1/recovery/requests/%1/complete").arg(id()), secret());
    }
    // Both contacts confirm with the right code.
    void confirm()
    {
        // The replies are dropped, so a failed approval shows up later, in the status the caller
        // checks. With the default threshold of two, the second approval moves the request to
        // waiting.
        assist(anna, id(), QStringLiteral("approve"), code());
        assist(boris, id(), QStringLiteral("approve"), code());
    }
    Reply cancel()
    {
        // Runs under the owner's session, so refresh() has to come first if the clock has moved
        // past the life of a device token.
        return owner.call("POST", QStringLiteral("/api/v1/recovery/requests/%1/cancel").arg(id()),
                          Json::object());
    }

    TestDevice owner;
    TestDevice anna;
    TestDevice boris;
    TestDevice lost;
    // The harness is borrowed and must outlive the Circle, which is why tests declare the server
    // first.
    ServerHarness &server;
    // The reply of the latest start(), whether it was accepted or refused.
    Reply created;
};
} // namespace

// Each test builds its own harness, so accounts, limits and the movable clock do not leak from one
// test to the next. The slots ending in _data fill the rows for the test of the same name, and Qt
// Test runs that test once per row.
class TestServerRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contactInvitedAcceptedRemoved();
    void invitationRefusals_data();
    void invitationRefusals();
    void contactLimit();
    void recoveryThroughContacts();
    void protectiveWaitIsConfigurable();
    void ownerCancels();
    void startingDeviceWithdraws();
    void assistRefusals_data();
    void assistRefusals();
    void recoveryRefusals();
    void strangerCannotDisturbRunningRecovery();
    void declinedStartFreesAccount();
    void declinesEndOnlyUnreachableRecovery_data();
    void declinesEndOnlyUnreachableRecovery();
    void strangersStartsSpareOwnersBudget();
    void recoveryStartsAreLimitedPerAddress();
    void recoveryStartsAreLimitedPerAccount();
    void invitationCodeGuessingBacksOff();
    void completedRecoveryStopsYieldingTokens();
    void checkCodeIsKeyedAndSurvivesRestart();
};

// Follows one relation through its whole life: the owner invites, the helper accepts, both lists
// show the same entry, and the helper's removal makes it vanish on both sides.
void TestServerRecovery::contactInvitedAcceptedRemoved()
{
    ServerHarness server;
    TestDevice owner(server);
    QCOMPARE(owner.signup(QStringLiteral("vera")).status, 200);
    TestDevice helper(server);
    QCOMPARE(helper.signup(QStringLiteral("anna"), QStringLiteral("Anna")).status, 200);

    // The trailing true adds the renewed proof of identity. The DELETE calls further down show
    // what happens without it: REAUTH_REQUIRED.
    const Reply invite =
        owner.call("POST", QStringLiteral("/api/v1/recovery/contacts/invite"), Json::object(), true);
    QCOMPARE(invite.status, 201);
    const QString code = text(invite.body["code"]);
    // The alphabet has 32 symbols: ten digits and the letters without I, L, O and U, which are
    // easy to misread or mistype. Eight of them give 2^40 possible codes.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{8}$")).match(code).hasMatch());
    QVERIFY(text(invite.body["link"]).endsWith(QStringLiteral("?code=") + code));
    QVERIFY(text(invite.body["expiresAt"]).endsWith(QLatin1Char('Z')));

    Json mine = owner.get(QStringLiteral("/api/v1/recovery/contacts")).body;
    QCOMPARE(mine["mine"].size(), size_t(1));
    QCOMPARE(text(mine["mine"][0]["status"]), QStringLiteral("invited"));
    // No person is tied to an invitation until somebody accepts it, so the handle is null and not
    // an empty text.
    QVERIFY(mine["mine"][0]["handle"].is_null());
    QCOMPARE(mine["threshold"].get<int>(), 2);
    QCOMPARE(mine["max"].get<int>(), 5);

    // Typed with spaces and in lower case, as a person would.
    const QString typed = code.left(4).toLower() + QLatin1Char(' ') + code.mid(4).toLower();
    // A code such as AB12CD34 is sent as "ab12 cd34", so a 200 here shows that the server ignores
    // case and the space when it looks the code up.
    const Reply accepted = helper.call("POST", QStringLiteral("/api/v1/recovery/contacts/accept"),
                                       Json{{"code", typed.toStdString()}});
    QCOMPARE(accepted.status, 200);
    QCOMPARE(text(accepted.body["handle"]), QStringLiteral("vera"));
    QCOMPARE(text(accepted.body["displayName"]), QStringLiteral("Vera"));

    mine = owner.get(QStringLiteral("/api/v1/recovery/contacts")).body;
    QCOMPARE(text(mine["mine"][0]["status"]), QStringLiteral("active"));
    QCOMPARE(text(mine["mine"][0]["handle"]), QStringLiteral("anna"));
    const Json helping = helper.get(QStringLiteral("/api/v1/recovery/contacts")).body["helping"];
    QCOMPARE(helping.size(), size_t(1));
    // Both sides see the same id for the relation, which lets either of them address it with the
    // same path.
    QCOMPARE(text(helping[0]["id"]), text(mine["mine"][0]["id"]));
    QCOMPARE(owner.get(QStringLiteral("/api/v1/security")).body["recovery"]["contactsActive"].get<int>(), 1);
    // Activity is listed newest first, so index 0 is the entry that the last step produced. Other
    // tests here rely on this order too.
    QCOMPARE(text(owner.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
             QStringLiteral("contact.added"));

    // Either side may end the relation; the helper here, without the owner's device.
    const QString relation = QStringLiteral("/api/v1/recovery/contacts/") + text(helping[0]["id"]);
    // The refused attempt must leave the relation in place, otherwise the next call would find
    // nothing to delete.
    QCOMPARE(helper.call("DELETE", relation).code(), QStringLiteral("REAUTH_REQUIRED"));
    QCOMPARE(helper.call("DELETE", relation, std::nullopt, true).status, 204);
    QVERIFY(owner.get(QStringLiteral("/api/v1/recovery/contacts")).body["mine"].empty());
    QVERIFY(helper.get(QStringLiteral("/api/v1/recovery/contacts")).body["helping"].empty());
    QCOMPARE(text(owner.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
             QStringLiteral("contact.removed"));
    // The relation is gone for both sides at once: the owner gets NOT_FOUND even with the renewed
    // proof, so the missing proof is not the cause.
    QCOMPARE(owner.call("DELETE", relation, std::nullopt, true).code(), QStringLiteral("NOT_FOUND"));
}

void TestServerRecovery::invitationRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    // The error code expected in the reply, not the invitation code that is sent.
    QTest::addColumn<QString>("code");

    QTest::newRow("own invitation") << "own" << 400 << "VALIDATION";
    QTest::newRow("unknown code") << "unknown" << 404 << "NOT_FOUND";
    // An expired invitation is still recognised and answered with 410, while a code that was used
    // up gets the same 404 as one that never existed.
    QTest::newRow("expired after three days") << "expired" << 410 << "REQUEST_EXPIRED";
    QTest::newRow("accepted before") << "twice" << 404 << "NOT_FOUND";
    QTest::newRow("helping already") << "already" << 409 << "ALREADY_CONTACT";
}

void TestServerRecovery::invitationRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, code);

    ServerHarness server;
    TestDevice owner(server);
    owner.signup(QStringLiteral("vera"));
    TestDevice helper(server);
    helper.signup(QStringLiteral("anna"));
    QString invitation =
        text(owner.call("POST", QStringLiteral("/api/v1/recovery/contacts/invite"), Json::object(), true)
                 .body["code"]);
    // The starting point is a helper with a valid invitation, which would succeed. Each kind
    // changes one thing about it, so the refusal can be traced to that change.
    TestDevice *accepting = &helper;
    if (kind == QLatin1String("own"))
        accepting = &owner;
    else if (kind == QLatin1String("unknown"))
        invitation = QStringLiteral("ZZZZZZZZ");
    else if (kind == QLatin1String("expired")) {
        // One second past 72 hours, which is 259201 seconds. The helper's token has run out by
        // then as well, so a new session is needed for the reply to be about the invitation and
        // not about the sign-in.
        server.advance(72 * 3600 + 1);
        helper.session();
    } else if (kind == QLatin1String("twice"))
        helper.call("POST", QStringLiteral("/api/v1/recovery/contacts/accept"),
                    Json{{"code", invitation.toStdString()}});
    else if (kind == QLatin1String("already")) {
        // After the first acceptance a fresh, unused code from the same owner is tried, so the
        // refusal must come from the existing relation. In the "twice" case that relation exists
        // too, yet the answer is NOT_FOUND: the spent code is noticed first.
        helper.call("POST", QStringLiteral("/api/v1/recovery/contacts/accept"),
                    Json{{"code", invitation.toStdString()}});
        invitation =
            text(owner.call("POST", QStringLiteral("/api/v1/recovery/contacts/invite"), Json::object(), true)
                     .body["code"]);
    }
    const Reply reply = accepting->call("POST", QStringLiteral("/api/v1/recovery/contacts/accept"),
                                        Json{{"code", invitation.toStdString()}});
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.code(), code);
}

void TestServerRecovery::contactLimit()
{
    ServerHarness server;
    TestDevice owner(server);
    owner.signup(QStringLiteral("vera"));
    const QString path = QStringLiteral("/api/v1/recovery/contacts/invite");
    // Nobody accepts these, so open invitations alone fill the limit of five.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(owner.call("POST", path, Json::object(), true).status, 201);
    const Reply sixth = owner.call("POST", path, Json::object(), true);
    QCOMPARE(sixth.status, 409);
    QCOMPARE(sixth.code(), QStringLiteral("LIMIT_REACHED"));
    // Still five after the refused call, so the sixth invitation left no entry behind.
    QCOMPARE(owner.get(QStringLiteral("/api/v1/security")).body["recovery"]["contactsInvited"].get<int>(), 5);
    // Invitations nobody accepted stop counting once they expire.
    server.advance(72 * 3600 + 1);
    // The jump of three days outlasts the owner's token, and without a new session the invitation
    // would fail for that reason.
    owner.session();
    QCOMPARE(owner.call("POST", path, Json::object(), true).status, 201);
}

void TestServerRecovery::recoveryThroughContacts()
{
    ServerHarness server;
    Circle circle(server);
    // The sockets are opened before the start so that the events it sends cannot be missed.
    const auto ownerSocket = circle.owner.openSocket();
    const auto annaSocket = circle.anna.openSocket();
    QVERIFY(ownerSocket.connected && annaSocket.connected);

    QCOMPARE(circle.start().status, 201);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(circle.code()).hasMatch());
    QCOMPARE(circle.created.body["needed"].get<int>(), 2);
    // Events arrive on their own schedule after the HTTP reply, so the test waits for them instead
    // of looking once.
    QVERIFY(ownerSocket.log->waitFor(QStringLiteral("recovery.started")));
    QVERIFY(annaSocket.log->waitFor(QStringLiteral("assist.new")));
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("collecting"));
    // The owner sees the running request without knowing its secret, which is what makes
    // cancelling it possible.
    QCOMPARE(
        text(
            circle.owner.get(QStringLiteral("/api/v1/security")).body["recovery"]["activeRequest"]["status"]),
        QStringLiteral("collecting"));

    Json assists = circle.anna.get(QStringLiteral("/api/v1/assist")).body;
    QCOMPARE(assists.size(), size_t(1));
    QCOMPARE(text(assists[0]["handle"]), QStringLiteral("vera"));
    QCOMPARE(assists[0]["answered"].get<bool>(), false);
    QCOMPARE(assists[0]["needed"].get<int>(), 2);

    // A fixed wrong code would be the right one once in a million runs. If the code happens to be
    // 000000, 111111 is used instead, so the guess is certain to be wrong.
    const QString wrong =
        circle.code() == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // The signature matches the wrong code that was sent, so the check that fails here is the one
    // on the code itself.
    const Reply refused = assist(circle.anna, circle.id(), QStringLiteral("approve"), wrong);
    QCOMPARE(refused.status, 422);
    QCOMPARE(refused.code(), QStringLiteral("VERIFY_CODE_INVALID"));
    // Approving without a code is treated like a wrong code. These failures stay below the five
    // tries a helper has, so the correct approval that follows is still accepted.
    QCOMPARE(assist(circle.anna, circle.id(), QStringLiteral("approve"), std::nullopt).code(),
             QStringLiteral("VERIFY_CODE_INVALID"));

    const Reply first = assist(circle.anna, circle.id(), QStringLiteral("approve"), circle.code());
    QCOMPARE(first.status, 200);
    QCOMPARE(first.body["approvals"].get<int>(), 1);
    QCOMPARE(circle.anna.get(QStringLiteral("/api/v1/assist")).body[0]["answered"].get<bool>(), true);
    // A second approval from the same helper is refused and not counted. Otherwise one contact
    // could reach the threshold of two alone.
    QCOMPARE(assist(circle.anna, circle.id(), QStringLiteral("approve"), circle.code()).code(),
             QStringLiteral("ALREADY_ANSWERED"));
    // One approval out of two is not enough, so completing is refused although the secret is
    // right.
    QCOMPARE(circle.complete().code(), QStringLiteral("REQUEST_PENDING"));

    const Reply second = assist(circle.boris, circle.id(), QStringLiteral("approve"), circle.code());
    QCOMPARE(text(second.body["status"]), QStringLiteral("waiting"));
    Json state = circle.status();
    QCOMPARE(text(state["status"]), QStringLiteral("waiting"));
    QCOMPARE(state["approvals"].get<int>(), 2);
    const QDateTime readyAt = QDateTime::fromString(text(state["readyAt"]), Qt::ISODateWithMs);
    // The time comes from the server's own clock, because that is the one advance() moves and the
    // one readyAt is calculated from.
    const QDateTime now = QDateTime::fromString(text(server.control("GET", QStringLiteral("/clock"))["now"]),
                                                Qt::ISODateWithMs);
    // The default wait is 86400 seconds, one day. The clock is read a little after the approval
    // and secsTo drops fractions, so a moment 86399.6 seconds ahead reads as 86399. That is off by
    // 1 and still passes.
    QVERIFY(qAbs(now.secsTo(readyAt) - 86400) <= 1);
    // Once enough approvals are in, there is nothing left to answer, and the request leaves the
    // contacts' list.
    QVERIFY(circle.anna.get(QStringLiteral("/api/v1/assist")).body.empty());
    QCOMPARE(circle.complete().code(), QStringLiteral("REQUEST_PENDING"));

    // Reaches 86390 seconds, ten short of the end. The next step of 11 brings the total to 86401,
    // just past it. The ten seconds leave room for the time the test itself takes.
    server.advance(86400 - 10);
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("waiting"));
    server.advance(11);
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("ready"));

    const Reply enrolled = circle.complete();
    QCOMPARE(enrolled.status, 200);
    // A day has passed on the server's clock, so the owner needs a new session for the checks
    // below.
    circle.refresh();
    circle.lost.adopt(enrolled);
    QCOMPARE(text(circle.lost.get(QStringLiteral("/api/v1/me")).body["handle"]), QStringLiteral("vera"));
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("completed"));
    // Completing again is allowed, so a device that lost the first reply is not locked out.
    QCOMPARE(circle.complete().status, 200);
    QVERIFY(circle.owner.get(QStringLiteral("/api/v1/security")).body["recovery"]["activeRequest"].is_null());
    QCOMPARE(text(circle.owner.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
             QStringLiteral("recovery.completed"));
}

void TestServerRecovery::protectiveWaitIsConfigurable()
{
    ServerOptions options = ServerHarness::defaults();
    // Shortens the wait to ten seconds, so that the jump of 11 seconds below is enough to end it.
    // Both approvals are still required.
    options.recoveryWait = 10;
    ServerHarness server(options);
    Circle circle(server);
    QCOMPARE(circle.start().status, 201);
    assist(circle.anna, circle.id(), QStringLiteral("approve"), circle.code());
    assist(circle.boris, circle.id(), QStringLiteral("approve"), circle.code());
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("waiting"));
    server.advance(11);
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("ready"));
}

void TestServerRecovery::ownerCancels()
{
    ServerHarness server;
    Circle circle(server);
    QCOMPARE(circle.start().status, 201);
    // Both contacts approve first, so the cancellation is tested during the wait, the last stretch
    // in which the owner can stop the recovery.
    assist(circle.anna, circle.id(), QStringLiteral("approve"), circle.code());
    assist(circle.boris, circle.id(), QStringLiteral("approve"), circle.code());
    // Built here because anna tries the same path as well, while Circle::cancel() acts as the
    // owner.
    const QString path = QStringLiteral("/api/v1/recovery/requests/%1/cancel").arg(circle.id());

    // A helper may answer a request but not cancel it, and the reply reads as if the request did
    // not exist. The owner's call that follows shows that it was left running.
    QCOMPARE(circle.anna.call("POST", path, Json::object()).code(), QStringLiteral("NOT_FOUND"));
    QCOMPARE(circle.owner.call("POST", path, Json::object()).status, 204);
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("cancelled"));
    QCOMPARE(circle.complete().code(), QStringLiteral("REQUEST_EXPIRED"));
    QCOMPARE(circle.owner.call("POST", path, Json::object()).code(), QStringLiteral("REQUEST_EXPIRED"));
    // Moves past the moment the wait would have ended, to show that time does not turn a cancelled
    // request into a ready one.
    server.advance(86401);
    circle.refresh();
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("cancelled"));
    QCOMPARE(text(circle.owner.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
             QStringLiteral("recovery.cancelled"));
}

void TestServerRecovery::assistRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    QTest::newRow("signed for another code") << "signature" << 403 << "BAD_SIGNATURE";
    QTest::newRow("not a contact") << "stranger" << 404 << "NOT_FOUND";
    // Approvals are collected for 48 hours by default, a limit separate from the protective wait
    // that begins after them.
    QTest::newRow("after 48 hours") << "expired" << 410 << "REQUEST_EXPIRED";
    // The sixth attempt carries the right code and is refused all the same, so spent tries
    // outweigh a correct answer.
    QTest::newRow("sixth guess") << "guessing" << 429 << "RATE_LIMITED";
    QTest::newRow("declined, then approving") << "declined" << 409 << "ALREADY_ANSWERED";
    // Declining needs no code, so it stays open to a helper who has used up the tries for
    // approving.
    QTest::newRow("declining after five guesses") << "guessed" << 200 << "";
}

void TestServerRecovery::assistRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, code);

    ServerHarness server;
    Circle circle(server);
    // With one approval needed, anna declining or running out of tries still leaves boris to
    // confirm, so the request stays open for her next answer.
    if (kind == QLatin1String("declined") || kind == QLatin1String("guessing") ||
        kind == QLatin1String("guessed"))
        server.control("PATCH", QStringLiteral("/accounts/vera"), Json{{"threshold", 1}});
    QCOMPARE(circle.start().status, 201);
    const QString right = circle.code();
    const QString wrong =
        right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Has an account and a valid session but no relation to vera, so a refusal cannot be put down
    // to a missing sign-in.
    TestDevice stranger(server);
    stranger.signup(QStringLiteral("zoe"));

    Reply reply;
    if (kind == QLatin1String("signature")) {
        // Put together by hand because assist() signs the code it sends. Here the body carries the
        // right code while the signature covers the wrong one, so a check of the code alone would
        // let it through.
        Json body = {{"decision", "approve"},
                     {"verifyCode", right.toStdString()},
                     {"signature",
                      circle.anna.sign(signing::assistMessage(circle.id(), QStringLiteral("approve"), wrong))
                          .toStdString()}};
        reply = circle.anna.call("POST", QStringLiteral("/api/v1/assist/") + circle.id(), body);
    } else if (kind == QLatin1String("stranger")) {
        // Both the code and the signature are correct. What is missing is the relation to the
        // owner, and the answer does not reveal that such a request exists.
        reply = assist(stranger, circle.id(), QStringLiteral("approve"), right);
        QVERIFY(stranger.get(QStringLiteral("/api/v1/assist")).body.empty());
    } else if (kind == QLatin1String("expired")) {
        server.advance(48 * 3600 + 1);
        // Anna's token ran out long before the 48 hours were over. Without new sessions her answer
        // would be refused for the sign-in and not for the expired request.
        circle.refresh();
        QCOMPARE(text(circle.status()["status"]), QStringLiteral("expired"));
        QVERIFY(circle.anna.get(QStringLiteral("/api/v1/assist")).body.empty());
        reply = assist(circle.anna, circle.id(), QStringLiteral("approve"), right);
    } else if (kind == QLatin1String("guessing")) {
        // Five wrong codes are each answered as wrong. The limit shows with the attempt after
        // them.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(assist(circle.anna, circle.id(), QStringLiteral("approve"), wrong).code(),
                     QStringLiteral("VERIFY_CODE_INVALID"));
        reply = assist(circle.anna, circle.id(), QStringLiteral("approve"), right);
    } else if (kind == QLatin1String("guessed")) {
        for (int i = 0; i < 5; ++i)
            assist(circle.anna, circle.id(), QStringLiteral("approve"), wrong);
        reply = assist(circle.anna, circle.id(), QStringLiteral("deny"), std::nullopt);
    } else {
        // Declining needs no code and counts as no approval.
        const Reply declined = assist(circle.anna, circle.id(), QStringLiteral("deny"), std::nullopt);
        QCOMPARE(declined.status, 200);
        QCOMPARE(declined.body["approvals"].get<int>(), 0);
        // The request is still listed because boris alone can meet the threshold of one, and it is
        // marked as answered for anna.
        QCOMPARE(circle.anna.get(QStringLiteral("/api/v1/assist")).body[0]["answered"].get<bool>(), true);
        reply = assist(circle.anna, circle.id(), QStringLiteral("approve"), right);
    }
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.code(), code);
    // No refusal or decline may add an approval, even in the cases where the right code was sent.
    if (kind != QLatin1String("expired"))
        QCOMPARE(circle.status()["approvals"].get<int>(), 0);
}

void TestServerRecovery::recoveryRefusals()
{
    ServerHarness server;
    TestDevice owner(server);
    owner.signup(QStringLiteral("vera"));
    // Anna has no device in this test, so the control surface is told to create her account along
    // with the relation.
    server.control("POST", QStringLiteral("/accounts/vera/contacts"),
                   Json{{"helper", "anna"}, {"create", true}});
    TestDevice lost(server);
    const auto start = [&](const char *handle) {
        return server.post(QStringLiteral("/api/v1/recovery/requests"),
                           Json{{"handle", handle}, {"target", "device"}, {"device", lost.enrollBlock()}});
    };
    // One contact cannot supply the two approvals needed, so the request is refused at the start
    // instead of being left to run out.
    QCOMPARE(start("vera").code(), QStringLiteral("NOT_ENOUGH_CONTACTS"));
    QCOMPARE(start("nobody").code(), QStringLiteral("ACCOUNT_NOT_FOUND"));

    // A second start is refused while the first runs, which carries on untouched.
    server.control("POST", QStringLiteral("/accounts/vera/contacts"),
                   Json{{"helper", "boris"}, {"create", true}});
    const Reply first = start("vera");
    QCOMPARE(first.status, 201);
    // The same device asks again for the same handle, so even the one that began the recovery
    // cannot replace it with a new start.
    const Reply second = start("vera");
    QCOMPARE(second.status, 429);
    QCOMPARE(second.code(), QStringLiteral("RATE_LIMITED"));
    const Reply old =
        server.post(QStringLiteral("/api/v1/recovery/requests/%1/status").arg(text(first.body["requestId"])),
                    Json{{"secret", first.body["secret"]}});
    QCOMPARE(text(old.body["status"]), QStringLiteral("collecting"));
    // A wrong secret gets NOT_FOUND, so the reply does not confirm that the id belongs to a real
    // request.
    const Reply wrongSecret =
        server.post(QStringLiteral("/api/v1/recovery/requests/%1/status").arg(text(first.body["requestId"])),
                    Json{{"secret", "x"}});
    QCOMPARE(wrongSecret.code(), QStringLiteral("NOT_FOUND"));
}

// The device that started a recovery takes it back with its secret, and only with it; the account
// is free for a new start at once.
void TestServerRecovery::startingDeviceWithdraws()
{
    ServerHarness server;
    Circle circle(server);
    QCOMPARE(circle.start().status, 201);
    const QString path = QStringLiteral("/api/v1/recovery/requests/%1/withdraw").arg(circle.id());

    // The request id alone is not enough. The status check on the next line makes sure the refused
    // attempt changed nothing.
    QCOMPARE(server.post(path, Json{{"secret", "not-the-secret"}}).code(), QStringLiteral("NOT_FOUND"));
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("collecting"));
    QCOMPARE(server.post(path, circle.secret()).status, 204);
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("cancelled"));
    QCOMPARE(server.post(path, circle.secret()).code(), QStringLiteral("REQUEST_EXPIRED"));
    QCOMPARE(circle.complete().code(), QStringLiteral("REQUEST_EXPIRED"));
    // A withdrawal appears in the owner's activity under the same type as a cancellation by the
    // owner.
    QCOMPARE(text(circle.owner.get(QStringLiteral("/api/v1/activity")).body["items"][0]["type"]),
             QStringLiteral("recovery.cancelled"));
    // Started from the same device straight after the withdrawal, without moving the clock, so no
    // pause is imposed.
    QCOMPARE(circle.start().status, 201);
}

void TestServerRecovery::strangerCannotDisturbRunningRecovery()
{
    ServerHarness server;
    Circle circle(server);
    QCOMPARE(circle.start().status, 201);
    circle.confirm();
    // The whole status is kept, with its approvals and readyAt, and compared as one value later. A
    // refused start that restarted or lengthened the wait would make the two differ.
    const Json waiting = circle.status();
    QCOMPARE(text(waiting["status"]), QStringLiteral("waiting"));
    // Opened after the start and the approvals, so the events of those steps are not in the logs
    // and the marker can be expected to stand alone.
    const auto ownerSocket = circle.owner.openSocket();
    const auto annaSocket = circle.anna.openSocket();
    QVERIFY(ownerSocket.connected && annaSocket.connected);

    // Someone who only knows the handle tries again and again, through the API and as a
    // simulated person through the control surface.
    TestDevice stranger(server, QStringLiteral("Stranger PC"));
    for (int i = 0; i < 3; ++i) {
        // Posted directly and not through circle.start(), which would replace the stored reply and
        // lose the id and secret of the running request.
        const Reply refused =
            server.post(QStringLiteral("/api/v1/recovery/requests"),
                        Json{{"handle", "vera"}, {"target", "device"}, {"device", stranger.enrollBlock()}});
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.code(), QStringLiteral("RATE_LIMITED"));
    }
    // The control surface obeys the same rule as the API and offers no way round a running
    // recovery.
    QCOMPARE(server.controlReply("POST", QStringLiteral("/accounts/vera/recovery")).code(),
             QStringLiteral("RATE_LIMITED"));

    QCOMPARE(circle.status(), waiting);
    // Neither the owner nor a helper heard of the refused starts: the first event each socket
    // gets is the marker sent after them.
    server.control("POST", QStringLiteral("/events"), Json{{"event", "marker"}, {"handle", "vera"}});
    server.control("POST", QStringLiteral("/events"), Json{{"event", "marker"}, {"handle", "anna"}});
    QVERIFY(ownerSocket.log->waitFor(QStringLiteral("marker")));
    QVERIFY(annaSocket.log->waitFor(QStringLiteral("marker")));
    // The log is compared as a complete list. An event from a refused start would stand before the
    // marker and make it longer than one entry.
    QCOMPARE(ownerSocket.log->events(), QStringList{QStringLiteral("marker")});
    QCOMPARE(annaSocket.log->events(), QStringList{QStringLiteral("marker")});
    // The single entry belongs to the start at the top of the test. The refused ones are not
    // recorded.
    QCOMPARE(activityTypes(circle.owner).count(QStringLiteral("recovery.started")), 1);

    // The wait ends when it was first due, counted from the approvals, whatever was tried in
    // between.
    server.advance(86401);
    circle.refresh();
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("ready"));
    QCOMPARE(circle.complete().status, 200);
}

void TestServerRecovery::declinedStartFreesAccount()
{
    ServerHarness server;
    Circle circle(server);
    const auto ownerSocket = circle.owner.openSocket();
    QVERIFY(ownerSocket.connected);

    // A stranger who knows the handle starts first; the owner's helpers do not recognise it.
    TestDevice stranger(server, QStringLiteral("Stranger PC"));
    const Reply squatted =
        server.post(QStringLiteral("/api/v1/recovery/requests"),
                    Json{{"handle", "vera"}, {"target", "device"}, {"device", stranger.enrollBlock()}});
    QCOMPARE(squatted.status, 201);
    const QString squattedId = text(squatted.body["requestId"]);
    QVERIFY(ownerSocket.log->waitFor(QStringLiteral("recovery.started")));
    // The stored reply is now a refusal, so the circle's status() and complete() are of no use
    // until the next successful start. The stranger's request is handled through squattedId until
    // then.
    QCOMPARE(circle.start().code(), QStringLiteral("RATE_LIMITED"));

    // One decline is enough: two approvals are needed, and with anna out boris can add one at
    // most, so the request ends at once.
    const Reply declined = assist(circle.anna, squattedId, QStringLiteral("deny"), std::nullopt);
    QCOMPARE(declined.status, 200);
    QCOMPARE(text(declined.body["status"]), QStringLiteral("cancelled"));
    QVERIFY(ownerSocket.log->waitFor(QStringLiteral("security.changed")));
    QCOMPARE(activityTypes(circle.owner).value(0), QStringLiteral("recovery.cancelled"));
    QVERIFY(circle.owner.get(QStringLiteral("/api/v1/security")).body["recovery"]["activeRequest"].is_null());
    QVERIFY(circle.boris.get(QStringLiteral("/api/v1/assist")).body.empty());
    // The correct code no longer helps, since an ended request takes no more answers.
    QCOMPARE(
        assist(circle.boris, squattedId, QStringLiteral("approve"), text(squatted.body["verifyCode"])).code(),
        QStringLiteral("REQUEST_EXPIRED"));
    // Uses the stranger's own secret, so the refusal comes from the request having ended and not
    // from a wrong secret.
    const Reply strangerState =
        server.post(QStringLiteral("/api/v1/recovery/requests/%1/complete").arg(squattedId),
                    Json{{"secret", squatted.body["secret"]}});
    QCOMPARE(strangerState.code(), QStringLiteral("REQUEST_EXPIRED"));

    // The owner's own start goes through at once and runs to the end.
    QCOMPARE(circle.start().status, 201);
    // Anna declined the earlier request, yet she can approve this one, because an answer belongs
    // to a single request.
    circle.confirm();
    server.advance(86401);
    circle.refresh();
    QCOMPARE(circle.complete().status, 200);
}

void TestServerRecovery::declinesEndOnlyUnreachableRecovery_data()
{
    QTest::addColumn<int>("threshold");
    // "<helper> approve|deny|guess": guess spends all of the helper's tries on wrong codes.
    QTest::addColumn<QStringList>("answers");
    // The request's status after each answer.
    QTest::addColumn<QStringList>("statuses");

    const QString collecting = QStringLiteral("collecting");
    const QString cancelled = QStringLiteral("cancelled");
    // The rows follow one sum: approvals so far plus helpers who can still approve. While it
    // reaches the threshold the request stays open. Here anna's decline leaves 0 + 1, enough for a
    // threshold of 1, and the approval by boris completes it.
    QTest::newRow("one needed: a decline, then an approval")
        << 1 << QStringList{"anna deny", "boris approve"} << QStringList{collecting, "waiting"};
    // After the first decline the sum is 0 + 1, after the second 0 + 0, which is below 1, so the
    // request is cancelled.
    QTest::newRow("one needed: both decline")
        << 1 << QStringList{"anna deny", "boris deny"} << QStringList{collecting, cancelled};
    // The approval gives 1 + 1, still 2. The decline gives 1 + 0, so an approval already made does
    // not keep the request alive.
    QTest::newRow("two needed: an approval, then a decline")
        << 2 << QStringList{"anna approve", "boris deny"} << QStringList{collecting, cancelled};
    // Using up all tries has the effect of a decline: 0 + 1 is below 2, and the request ends
    // without anna ever refusing it.
    QTest::newRow("two needed: a helper out of tries")
        << 2 << QStringList{"anna guess"} << QStringList{cancelled};
    // The sum is 0 + 1 after anna's tries are gone, enough for a threshold of 1, so boris can
    // still carry the recovery.
    QTest::newRow("one needed: a helper out of tries, then an approval")
        << 1 << QStringList{"anna guess", "boris approve"} << QStringList{collecting, "waiting"};
}

void TestServerRecovery::declinesEndOnlyUnreachableRecovery()
{
    QFETCH(int, threshold);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, statuses);

    ServerHarness server;
    Circle circle(server);
    // Set before the start, so the request runs with this row's threshold from the beginning.
    server.control("PATCH", QStringLiteral("/accounts/vera"), Json{{"threshold", threshold}});
    QCOMPARE(circle.start().status, 201);
    const QString wrong =
        circle.code() == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QStringList parts = answers[i].split(u' ');
        TestDevice &helper = parts[0] == QLatin1String("anna") ? circle.anna : circle.boris;
        if (parts[1] == QLatin1String("guess")) {
            // The last wrong guess gets the same reply as the others, even where it ends the
            // request. The change is visible in the status checked afterwards.
            for (int n = 0; n < ContactRecovery::MaxCodeFailures; ++n)
                QCOMPARE(assist(helper, circle.id(), QStringLiteral("approve"), wrong).code(),
                         QStringLiteral("VERIFY_CODE_INVALID"));
        } else {
            // The word from the row is also sent as the decision, so rows have to use the API's
            // own words, approve and deny. A decline goes out without a code.
            const bool approve = parts[1] == QLatin1String("approve");
            QCOMPARE(
                assist(helper, circle.id(), parts[1], approve ? std::optional(circle.code()) : std::nullopt)
                    .status,
                200);
        }
        // Checked after each answer and not just at the end, so a request that ends too early is
        // caught at the step that caused it. Each row needs as many statuses as answers.
        QCOMPARE(text(circle.status()["status"]), statuses[i]);
    }
    // An ended request frees the account for a new start; a running one still holds it.
    const bool ended = statuses.last() == QLatin1String("cancelled");
    QCOMPARE(circle.start().status, ended ? 201 : 429);
}

void TestServerRecovery::strangersStartsSpareOwnersBudget()
{
    ServerHarness server;
    Circle circle(server);
    const auto annaSocket = circle.anna.openSocket();
    QVERIFY(annaSocket.connected);

    // More strangers than the account has starts a day, each at an address of their own; each
    // time the contacts decline, which ends the start.
    const int strangers = ContactRecovery::MaxStartsPerDay + 1;
    for (int i = 0; i < strangers; ++i) {
        TestDevice stranger(server, QStringLiteral("Stranger PC"));
        // Addresses count up from 2, one per stranger, which keeps the limit per address out of
        // the picture. The owner's new device takes 20, clear of that range.
        stranger.setSource(loopback(2 + i));
        const Reply started = startAs(stranger);
        QCOMPARE(started.status, 201);
        // With two contacts and a threshold of two, anna's decline ends the request, and the
        // account is free for the next stranger in the loop.
        const Reply declined =
            assist(circle.anna, text(started.body["requestId"]), QStringLiteral("deny"), std::nullopt);
        QCOMPARE(text(declined.body["status"]), QStringLiteral("cancelled"));
    }
    // Each start reached the contacts.
    QVERIFY(QTest::qWaitFor(
        [&] { return annaSocket.log->events().count(QStringLiteral("assist.new")) == strangers; }));

    // The declined starts did not use up the owner's: the owner's own start goes through.
    circle.lost.setSource(loopback(20));
    QCOMPARE(circle.start().status, 201);
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("collecting"));
}

void TestServerRecovery::recoveryStartsAreLimitedPerAddress()
{
    ServerHarness server;
    Circle circle(server);
    const auto annaSocket = circle.anna.openSocket();
    QVERIFY(annaSocket.connected);
    TestDevice stranger(server, QStringLiteral("Stranger PC"));
    stranger.setSource(loopback(2));
    // Each start is declined before the next one, since a running request would block it. Declined
    // starts do not count against the account, so the refusal of the sixth has to come from the
    // address, where they do count.
    for (int i = 0; i < 5; ++i) {
        const Reply started = startAs(stranger);
        QCOMPARE(started.status, 201);
        assist(circle.anna, text(started.body["requestId"]), QStringLiteral("deny"), std::nullopt);
    }
    // The sixth start of the day from that address is refused and notifies nobody.
    const Reply refused = startAs(stranger);
    QCOMPARE(refused.status, 429);
    QCOMPARE(refused.code(), QStringLiteral("RATE_LIMITED"));
    // A marker sent after the refused start shows when the log is complete. Without it, an event
    // still on its way could be missed by the count below.
    server.control("POST", QStringLiteral("/events"), Json{{"event", "marker"}, {"handle", "anna"}});
    QVERIFY(annaSocket.log->waitFor(QStringLiteral("marker")));
    QCOMPARE(annaSocket.log->events().count(QStringLiteral("assist.new")), 5);

    // The owner elsewhere is not held back.
    circle.lost.setSource(loopback(3));
    QCOMPARE(circle.start().status, 201);
    // Without this the owner's request would still be collecting a day later, within its 48 hours,
    // and would block the stranger's start below. It is done before the jump, while the owner's
    // token is still valid.
    QCOMPARE(circle.cancel().status, 204);

    // One second more than a day, so the five starts no longer count for that address.
    server.advance(24 * 3600 + 1);
    QCOMPARE(startAs(stranger).status, 201);
}

void TestServerRecovery::recoveryStartsAreLimitedPerAccount()
{
    // Starts nobody refused count against the account, whoever made them: here each one runs
    // out of time without an answer.
    ServerOptions options = ServerHarness::defaults();
    // Requests close after 60 seconds without enough approvals, so each jump of 61 seconds below
    // ends the running one and lets the next person start.
    options.recoveryCollectTtl = 60;
    ServerHarness server(options);
    Circle circle(server);
    for (int i = 0; i < ContactRecovery::MaxStartsPerDay; ++i) {
        TestDevice person(server);
        // A different address for each person, so the refusal that follows cannot come from the
        // limit per address.
        person.setSource(loopback(2 + i));
        QCOMPARE(startAs(person).status, 201);
        server.advance(61);
    }
    circle.lost.setSource(loopback(20));
    const Reply refused = circle.start();
    QCOMPARE(refused.status, 429);
    QCOMPARE(refused.code(), QStringLiteral("RATE_LIMITED"));

    // The sum relies on three starts, made at 0, 61 and 122 seconds, with the loop ending at 183.
    // This jump leads to 86340, which is 60 seconds before the first start is a day old, so all
    // three still count.
    server.advance(24 * 3600 - 3 * 61 - 60);
    QCOMPARE(circle.start().code(), QStringLiteral("RATE_LIMITED"));
    // Now at 86401 seconds: the first start has dropped out and one place is free. That is enough
    // only because the two refused attempts were not counted as starts.
    server.advance(61);
    QCOMPARE(circle.start().status, 201);
    QCOMPARE(text(circle.status()["status"]), QStringLiteral("collecting"));
}

void TestServerRecovery::invitationCodeGuessingBacksOff()
{
    ServerHarness server;
    TestDevice owner(server);
    QCOMPARE(owner.signup(QStringLiteral("vera")).status, 200);
    const QString code =
        text(owner.call("POST", QStringLiteral("/api/v1/recovery/contacts/invite"), Json::object(), true)
                 .body["code"]);
    const auto accept = [](TestDevice &helper, const QString &typed) {
        return helper.call("POST", QStringLiteral("/api/v1/recovery/contacts/accept"),
                           Json{{"code", typed.toStdString()}});
    };
    TestDevice guesser(server, QStringLiteral("Guesser"));
    QCOMPARE(guesser.signup(QStringLiteral("mallory"), QStringLiteral("Mallory")).status, 200);
    guesser.setSource(loopback(2));
    // Tries ZZZZ0000 to ZZZZ0009. The number is padded to four digits so that each guess has the
    // eight characters of a real code and fails as unknown.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(accept(guesser, QStringLiteral("ZZZZ%1").arg(i, 4, 10, QLatin1Char('0'))).code(),
                 QStringLiteral("NOT_FOUND"));
    // The eleventh attempt uses the true code and is still refused, so a guesser cannot tell that
    // it was the right one.
    QCOMPARE(accept(guesser, code).code(), QStringLiteral("RATE_LIMITED"));

    TestDevice helper(server, QStringLiteral("Anna PC"));
    QCOMPARE(helper.signup(QStringLiteral("anna"), QStringLiteral("Anna")).status, 200);
    // Another person at another address is not affected by the guesser's limit, and the refused
    // attempt did not use up the invitation.
    helper.setSource(loopback(3));
    QCOMPARE(accept(helper, code).status, 200);
}

void TestServerRecovery::completedRecoveryStopsYieldingTokens()
{
    ServerOptions options = ServerHarness::defaults();
    options.recoveryWait = 10;
    ServerHarness server(options);
    Circle circle(server);
    QCOMPARE(circle.start().status, 201);
    circle.confirm();
    server.advance(11);
    QCOMPARE(circle.complete().status, 200);

    // A lost answer can be fetched again while the completion window lasts...
    server.advance(47 * 3600);
    const Reply again = circle.complete();
    QCOMPARE(again.status, 200);
    // The repeated reply has to contain a token. A status of 200 alone would not help a device
    // that missed the first one.
    QVERIFY(!text(again.body["token"]).isEmpty());

    // ...and not after it: the secret of an old request mints no tokens.
    server.advance(3600);
    const Reply late = circle.complete();
    QCOMPARE(late.status, 410);
    QCOMPARE(late.code(), QStringLiteral("REQUEST_EXPIRED"));
    // Searches the raw reply and not one field, so a token would be noticed wherever it stood.
    QVERIFY(!late.raw.contains("token"));
}

void TestServerRecovery::checkCodeIsKeyedAndSurvivesRestart()
{
    // Declared before the servers and the database handle, so it is destroyed after them and the
    // file stays in place while they use it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ServerOptions options = ServerHarness::defaults();
    options.databasePath = dir.filePath(QStringLiteral("server.sqlite"));

    QString requestId;
    QString code;
    {
        // The inner block stops the first server before the second one opens the same file. What
        // carries over to the second must therefore come from storage or from the options, not
        // from memory.
        ServerHarness server(options);
        server.control("POST", QStringLiteral("/accounts"),
                       Json{{"handle", "vera"}, {"displayName", "Vera"}});
        // No devices take part in this test, so the helpers are created by the control surface,
        // which later gives their answers as well.
        for (const char *helper : {"anna", "boris"})
            server.control("POST", QStringLiteral("/accounts/vera/contacts"),
                           Json{{"helper", helper}, {"create", true}});
        const Json started = server.control("POST", QStringLiteral("/accounts/vera/recovery"));
        requestId = text(started["requestId"]);
        code = text(started["verifyCode"]);
        QVERIFY(!requestId.isEmpty() && code.size() == 6);
    }
    {
        ServerHarness restarted(options);
        const QString path = QStringLiteral("/recovery/%1/answer").arg(requestId);
        const QString wrong =
            code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        // The wrong code goes first to show that the restarted server really compares codes. If it
        // accepted anything, the approval below would prove nothing.
        const Reply refused = restarted.controlReply(
            "POST", path, Json{{"helper", "anna"}, {"decision", "approve"}, {"code", wrong.toStdString()}});
        QCOMPARE(refused.code(), QStringLiteral("VERIFY_CODE_INVALID"));
        // A key made anew at each start would turn the right code into a mismatch here, so this
        // approval depends on the key outlasting the restart.
        const Json accepted = restarted.control(
            "POST", path, Json{{"helper", "anna"}, {"decision", "approve"}, {"code", code.toStdString()}});
        QCOMPARE(accepted["approvals"].get<int>(), 1);
    }

    Database db(options.databasePath);
    const QString stored =
        db.scalar(QStringLiteral("SELECT verify_code_hash FROM recovery_requests WHERE id = ?"), {requestId})
            .toString();
    // 64 characters is the length of a 256-bit value written in hexadecimal, and it rules out the
    // six-digit code itself.
    QCOMPARE(stored.size(), 64);
    // Neither a plain hash of the code nor the code: with a million possible codes, those would
    // be undone by trying them all.
    QVERIFY(stored != secrets::hash(code));
    // Compared with plain SHA-256 as well as with the project's own hash function, so the test
    // does not depend on how that function works.
    QVERIFY(stored !=
            QString::fromLatin1(QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256).toHex()));
}

// Runs the tests under an event loop without a GUI, so no display is needed. The include after it
// brings in the generated meta-object code, required because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestServerRecovery)
#include "TestServerRecovery.moc"
