// Handles, sign-up, pairing codes and the recovery key, against the running service.
#include "ServerTestKit.h"
#include "Signing.h"

#include <QRegularExpression>
#include <QtTest>

using namespace norvi;
using namespace norvi::server;
using namespace norvi::server::test;

namespace {
const QRegularExpression KeyPattern(QStringLiteral("^([0-9A-HJKMNP-TV-Z]{4}-){5}[0-9A-HJKMNP-TV-Z]{4}$"));

} // namespace

// Qt Test runs the private slots as tests, and runs a slot such as pairing() once for each row of
// the pairing_data() declared beside it.
class TestServerEnrollment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handleCheck_data();
    void handleCheck();
    void signupValidation_data();
    void signupValidation();
    void signupIssuesKeyKeptOnlyAsHash();
    void pairing_data();
    void pairing();
    void pairingLookup_data();
    void pairingLookup();
    void recoveryKeyUse();
    void recoveryKeyAttemptsAreLimited();
    void pairingCodeGuessingBacksOff();
    void pairingCodeForOwnAccount_data();
    void pairingCodeForOwnAccount();
    void pairingCodesForOwnAccountAreLimited();
    void recoveryKeySavedAndRotated();
};

void TestServerEnrollment::handleCheck_data()
{
    // valid is about the form of the handle alone; available says whether it could be registered.
    // A taken or reserved handle is therefore valid but not available, while a malformed one is
    // neither.
    QTest::addColumn<QString>("handle");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("available");

    QTest::newRow("three characters") << QStringLiteral("a.b") << true << true;
    // 32 and 33 letters sit on either side of the upper bound, as three and two characters do for
    // the lower one.
    QTest::newRow("32 letters") << repeated(32) << true << true;
    QTest::newRow("two characters") << QStringLiteral("ab") << false << false;
    QTest::newRow("33 letters") << repeated(33) << false << false;
    QTest::newRow("starts with dot") << QStringLiteral(".abc") << false << false;
    QTest::newRow("ends with hyphen") << QStringLiteral("abc-") << false << false;
    QTest::newRow("ends with underscore") << QStringLiteral("abc_") << false << false;
    // Capitals are refused, not folded to lower case: "Vera" is malformed, not merely taken by
    // "vera".
    QTest::newRow("upper case") << QStringLiteral("Vera") << false << false;
    QTest::newRow("space (encoded)") << QStringLiteral("ve%20ra") << false << false;
    // The encoded slash must stay inside the handle. If it split the path, the request would miss
    // this route and not get the 200 that handleCheck() expects.
    QTest::newRow("slash (encoded)") << QStringLiteral("ve%2Fra") << false << false;
    QTest::newRow("taken") << QStringLiteral("vera") << true << false;
    QTest::newRow("reserved") << QStringLiteral("admin") << true << false;
}

void TestServerEnrollment::handleCheck()
{
    QFETCH(QString, handle);
    QFETCH(bool, valid);
    QFETCH(bool, available);

    ServerHarness server;
    // Created for each row, though only the "taken" row depends on it.
    server.control("POST", QStringLiteral("/accounts"), Json{{"handle", "vera"}, {"displayName", "Vera"}});
    const Reply reply = server.get(QStringLiteral("/api/v1/handles/") + handle);
    // A malformed handle is an answer, not an error, so the status is 200 in all rows.
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body["valid"].get<bool>(), valid);
    QCOMPARE(reply.body["available"].get<bool>(), available);
}

void TestServerEnrollment::signupValidation_data()
{
    QTest::addColumn<QString>("member");
    // Besides JSON text and "-", the value "other" asks for a signature by a different key.
    QTest::addColumn<QByteArray>("value"); // JSON text, or "-" to leave the member out
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("field");

    QTest::newRow("accepted") << QString() << QByteArray() << 200 << QString() << QString();
    QTest::newRow("no display name") << "displayName" << QByteArray("-") << 400 << "VALIDATION"
                                     << "displayName";
    QTest::newRow("blank display name") << "displayName" << QByteArray("\"   \"") << 400 << "VALIDATION"
                                        << "displayName";
    // The value is JSON text, so the quotes are added around the 61 characters by hand.
    QTest::newRow("display name too long")
        << "displayName" << ("\"" + QByteArray(61, 'x') + "\"") << 400 << "VALIDATION"
        << "displayName";
    QTest::newRow("locale de") << "locale" << QByteArray("\"de\"") << 400 << "VALIDATION"
                               << "locale";
    QTest::newRow("handle with capitals") << "handle" << QByteArray("\"Vera\"") << 400 << "VALIDATION"
                                          << "handle";
    // A wrong JSON type has to be reported as a validation error of the member, just like a wrong
    // value.
    QTest::newRow("handle a number") << "handle" << QByteArray("42") << 400 << "VALIDATION"
                                     << "handle";
    QTest::newRow("email without dot") << "email" << QByteArray("\"a@b\"") << 400 << "VALIDATION"
                                       << "email";
    // An explicit null counts as no e-mail address and is accepted.
    QTest::newRow("email null") << "email" << QByteArray("null") << 200 << QString() << QString();
    QTest::newRow("device missing") << "device" << QByteArray("-") << 400 << "VALIDATION"
                                    << "device";
    QTest::newRow("device platform") << "device.platform" << QByteArray("\"ios\"") << 400 << "VALIDATION"
                                     << "device.platform";
    // Four base64url characters decode to 3 bytes, where an Ed25519 public key has 32.
    QTest::newRow("device key short") << "device.publicKey" << QByteArray("\"AAAA\"") << 400 << "VALIDATION"
                                      << "device.publicKey";
    // The signature is well formed, so this is 403 and names no field, unlike the validation
    // errors above.
    QTest::newRow("enroll signature of another key")
        << "device.signature" << QByteArray("other") << 403 << "BAD_SIGNATURE" << QString();
    QTest::newRow("handle taken") << "handle" << QByteArray("\"taken\"") << 409 << "HANDLE_TAKEN"
                                  << QString();
}

void TestServerEnrollment::signupValidation()
{
    QFETCH(QString, member);
    QFETCH(QByteArray, value);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, field);

    ServerHarness server;
    server.control("POST", QStringLiteral("/accounts"), Json{{"handle", "taken"}, {"displayName", "T"}});
    TestDevice device(server);
    // A body that would be accepted as it is. Each row changes at most one member, so the answer
    // can be put down to that change.
    Json body = {{"handle", "vera"},
                 {"displayName", "Vera"},
                 {"locale", "ru"},
                 {"email", "vera@example.org"},
                 {"device", device.enrollBlock()}};
    // Points into body, either at its top level or at the nested device object, so the edits below
    // change the request in place.
    Json *target = &body;
    QString key = member;
    // "device." has 7 characters, so "device.platform" becomes the key "platform" inside the
    // device object. The plain "device" row doesn't match the prefix and removes the whole block
    // from the top level.
    if (member.startsWith(QLatin1String("device."))) {
        target = &body["device"];
        key = member.mid(7);
    }
    if (value == "-") {
        target->erase(key.toStdString());
    } else if (value == "other") {
        // The stranger's key signs the right message, with this device's public key and the
        // challenge from the block, so the signing key is the only thing wrong.
        const QString challenge = text(body["device"]["challenge"]);
        (*target)[key.toStdString()] = DeviceKey::generate(RandomSource::system())
                                           .sign(signing::enrollMessage(device.key().publicKey(), challenge))
                                           .toStdString();
    } else if (!member.isEmpty()) {
        (*target)[key.toStdString()] = Json::parse(value.toStdString());
    }
    const Reply reply = server.post(QStringLiteral("/api/v1/signup/device"), body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.code(), code);
    // details is keyed by the full dotted name, such as "device.platform", not by the shortened
    // key used above. On failure the raw answer is printed.
    if (!field.isEmpty())
        QVERIFY2(reply.body["error"]["details"].contains(field.toStdString()), reply.raw.constData());
    if (status == 200) {
        QCOMPARE(text(reply.body["account"]["handle"]), QStringLiteral("vera"));
        QCOMPARE(text(reply.body["account"]["locale"]), QStringLiteral("ru"));
    }
}

void TestServerEnrollment::signupIssuesKeyKeptOnlyAsHash()
{
    ServerHarness server;
    TestDevice device(server);
    const Reply reply = device.signup(QStringLiteral("vera"));
    QCOMPARE(reply.status, 200);
    const QString key = text(reply.body["recoveryKey"]);
    // Six groups of four joined by hyphens, 29 characters in all, from digits and capitals without
    // I, L, O and U, which are easily misread.
    QVERIFY2(KeyPattern.match(key).hasMatch(), qPrintable(key));
    QCOMPARE(text(reply.body["account"]["handle"]), QStringLiteral("vera"));
    QVERIFY(reply.body["account"]["email"].is_null());
    QVERIFY(text(reply.body["expiresAt"]).endsWith(QLatin1Char('Z')));

    // Neither the key nor the token is stored in a form that reads back.
    Database &db = server.server().service().db();
    // The key as shown, the key without hyphens and the token are each looked for in both hash
    // columns. Finding one would mean that the plain text had been stored where its hash belongs.
    for (const QString &secret : {key, QString(key).remove(QLatin1Char('-')), device.token()}) {
        for (const char *sql : {"SELECT COUNT(*) FROM accounts WHERE recovery_key_hash = ?",
                                "SELECT COUNT(*) FROM tokens WHERE hash = ?"}) {
            QCOMPARE(db.count(QString::fromLatin1(sql), {secret}), 0);
        }
    }
    // Newest first: the account is recorded before its first device, so it comes second here.
    QCOMPARE(activityTypes(device),
             (QStringList{QStringLiteral("device.added"), QStringLiteral("account.created")}));
}

void TestServerEnrollment::pairing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");

    QTest::newRow("as shown") << "plain" << 200;
    QTest::newRow("lower case with hyphen") << "typed" << 200;
    // A spent, an expired and an unknown code get the same 410 and REQUEST_EXPIRED, so the answer
    // doesn't tell which of them it was.
    QTest::newRow("used twice") << "twice" << 410;
    QTest::newRow("after five minutes") << "expired" << 410;
    QTest::newRow("unknown") << "unknown" << 410;
}

void TestServerEnrollment::pairing()
{
    QFETCH(QString, kind);
    QFETCH(int, status);

    ServerHarness server;
    server.control("POST", QStringLiteral("/accounts"), Json{{"handle", "vera"}, {"displayName", "Vera"}});
    const Json pairing = server.control("POST", QStringLiteral("/accounts/vera/pairing"));
    QString code = text(pairing["code"]);
    // Eight characters from the same alphabet as the recovery key.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{8}$")).match(code).hasMatch(),
             qPrintable(code));
    QCOMPARE(text(pairing["link"]), QStringLiteral("norviid://pair?code=") + code);

    // People may type the code their own way: "ABCD2345" is sent as "abcd-2345" and must still
    // match.
    if (kind == QLatin1String("typed"))
        code = code.left(4).toLower() + QLatin1Char('-') + code.mid(4).toLower();
    else if (kind == QLatin1String("expired"))
        server.advance(301);
    else if (kind == QLatin1String("unknown"))
        code = code == QLatin1String("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    else if (kind == QLatin1String("twice")) {
        // Another device spends the code first, and that claim has to succeed for the second one
        // to mean anything.
        TestDevice first(server);
        QCOMPARE(server
                     .post(QStringLiteral("/api/v1/pairing/claim"),
                           Json{{"code", code.toStdString()}, {"device", first.enrollBlock()}})
                     .status,
                 200);
    }
    TestDevice device(server);
    const Reply reply = server.post(QStringLiteral("/api/v1/pairing/claim"),
                                    Json{{"code", code.toStdString()}, {"device", device.enrollBlock()}});
    QCOMPARE(reply.status, status);
    if (status == 200) {
        // The token from the claim must belong to the account that showed the code, which the
        // handle confirms.
        device.adopt(reply);
        QCOMPARE(text(device.get(QStringLiteral("/api/v1/me")).body["handle"]), QStringLiteral("vera"));
    } else {
        QCOMPARE(reply.code(), QStringLiteral("REQUEST_EXPIRED"));
    }
}

void TestServerEnrollment::pairingLookup_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");

    QTest::newRow("as shown") << "plain" << 200;
    QTest::newRow("lower case with hyphen") << "typed" << 200;
    QTest::newRow("already claimed") << "claimed" << 410;
    QTest::newRow("after five minutes") << "expired" << 410;
    QTest::newRow("unknown") << "unknown" << 410;
    QTest::newRow("no code") << "missing" << 400;
}

// The lookup names the account a code would join and nothing else, and leaves the code as it was:
// looked up any number of times, it still works once and still ends five minutes after it was shown.
void TestServerEnrollment::pairingLookup()
{
    QFETCH(QString, kind);
    QFETCH(int, status);

    ServerHarness server;
    // The e-mail address is set so that the exact comparison further down would catch it leaking
    // into the lookup's answer.
    server.control("POST", QStringLiteral("/accounts"),
                   Json{{"handle", "vera"}, {"displayName", "Vera Ivanova"}, {"email", "vera@example.com"}});
    QString code = text(server.control("POST", QStringLiteral("/accounts/vera/pairing"))["code"]);
    // Makes a new device with a new enrollment block for each claim, so a refused claim can be
    // blamed on the code and not on a repeated key or challenge.
    const auto claim = [&](const QString &claimed) {
        TestDevice device(server);
        return server.post(QStringLiteral("/api/v1/pairing/claim"),
                           Json{{"code", claimed.toStdString()}, {"device", device.enrollBlock()}});
    };
    if (kind == QLatin1String("typed"))
        code = code.left(4).toLower() + QLatin1Char('-') + code.mid(4).toLower();
    else if (kind == QLatin1String("expired"))
        server.advance(301);
    else if (kind == QLatin1String("unknown"))
        code = code == QLatin1String("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    else if (kind == QLatin1String("claimed"))
        QCOMPARE(claim(code).status, 200);

    // The missing row sends an object without a code, which is a faulty request (400), not an
    // expired one (410).
    const Json body = kind == QLatin1String("missing") ? Json::object() : Json{{"code", code.toStdString()}};
    const Reply reply = server.post(QStringLiteral("/api/v1/pairing/lookup"), body);
    QCOMPARE(reply.status, status);
    if (status != 200) {
        if (status == 410)
            QCOMPARE(reply.code(), QStringLiteral("REQUEST_EXPIRED"));
        return;
    }
    // Compares the whole body, so a member added to the answer fails the test.
    QCOMPARE(reply.body, (Json{{"handle", "vera"}, {"displayName", "Vera Ivanova"}}));

    // Looked up again, the code is still unspent: the one claim it allows joins the account.
    QCOMPARE(server.post(QStringLiteral("/api/v1/pairing/lookup"), body).status, 200);
    QCOMPARE(claim(code).status, 200);
    // The single claim has gone through, so both a second claim and a further lookup find the code
    // spent.
    QCOMPARE(claim(code).status, 410);
    QCOMPARE(server.post(QStringLiteral("/api/v1/pairing/lookup"), body).status, 410);

    // Looked up a moment before its end, a code is not given more time.
    const QString next = text(server.control("POST", QStringLiteral("/accounts/vera/pairing"))["code"]);
    const Json nextBody{{"code", next.toStdString()}};
    // 299 seconds is just inside the 300, and two more make 301. Had the lookup in between
    // restarted the lifetime, the code would still work.
    server.advance(299);
    QCOMPARE(server.post(QStringLiteral("/api/v1/pairing/lookup"), nextBody).status, 200);
    server.advance(2);
    QCOMPARE(server.post(QStringLiteral("/api/v1/pairing/lookup"), nextBody).code(),
             QStringLiteral("REQUEST_EXPIRED"));
    QCOMPARE(claim(next).status, 410);
}

void TestServerEnrollment::recoveryKeyUse()
{
    ServerHarness server;
    TestDevice lost(server);
    const QString key = text(lost.signup(QStringLiteral("vera")).body["recoveryKey"]);
    // Asks for a new enrollment block on each call, because a challenge can be used once.
    const auto use = [&](TestDevice &device, const QString &typed) {
        return server.post(QStringLiteral("/api/v1/recovery/key/use"),
                           Json{{"handle", "vera"},
                                {"recoveryKey", typed.toStdString()},
                                {"target", "device"},
                                {"device", device.enrollBlock()}});
    };
    TestDevice device(server);
    // A well-formed key that is simply wrong; the four characters tried next are malformed. Both
    // get the same code, so the answer gives no hint about the form.
    const Reply wrong = use(device, QStringLiteral("AAAA-AAAA-AAAA-AAAA-AAAA-AAAA"));
    QCOMPARE(wrong.status, 403);
    QCOMPARE(wrong.code(), QStringLiteral("RECOVERY_KEY_INVALID"));
    QCOMPARE(use(device, QStringLiteral("1234")).code(), QStringLiteral("RECOVERY_KEY_INVALID"));

    // Typed in lower case without hyphens, it still matches.
    const Reply enrolled = use(device, QString(key).remove(QLatin1Char('-')).toLower());
    QCOMPARE(enrolled.status, 200);
    // Using the key spends it, and the answer carries its replacement, which the owner has to keep
    // from now on.
    const QString replacement = text(enrolled.body["recoveryKey"]);
    QVERIFY(KeyPattern.match(replacement).hasMatch());
    QVERIFY(replacement != key);
    device.adopt(enrolled);
    // The history is read with the new device's token, so adopt() has to come first. The failed
    // attempts above were recorded in the account too.
    const QStringList types = activityTypes(device);
    // value(0) yields an empty string if the list is empty, so a missing history fails the
    // comparison and doesn't crash the test.
    QCOMPARE(types.value(0), QStringLiteral("recovery.key_used"));
    QVERIFY(types.contains(QStringLiteral("recovery.key_failed")));

    TestDevice late(server);
    // The spent key is refused like a wrong one. That refusal doesn't use up the replacement,
    // which the same device then enrolls with.
    QCOMPARE(use(late, key).code(), QStringLiteral("RECOVERY_KEY_INVALID"));
    QCOMPARE(use(late, replacement).status, 200);
}

void TestServerEnrollment::recoveryKeyAttemptsAreLimited()
{
    ServerHarness server;
    TestDevice owner(server);
    const QString key = text(owner.signup(QStringLiteral("vera")).body["recoveryKey"]);
    // Posts through the device, so the request comes from the address set with setSource(), by
    // which the limit is counted.
    const auto use = [&](TestDevice &device, const QString &typed) {
        return device.post(QStringLiteral("/api/v1/recovery/key/use"),
                           Json{{"handle", "vera"},
                                {"recoveryKey", typed.toStdString()},
                                {"target", "device"},
                                {"device", device.enrollBlock()}});
    };
    const QString wrong = QStringLiteral("AAAA-AAAA-AAAA-AAAA-AAAA-AAAA");

    // A stranger who knows the handle guesses from an address of their own.
    TestDevice stranger(server, QStringLiteral("Stranger PC"));
    stranger.setSource(loopback(2));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(use(stranger, wrong).code(), QStringLiteral("RECOVERY_KEY_INVALID"));
    // From there even the right key now waits, so the guesses cannot go on.
    const Reply limited = use(stranger, key);
    // The sixth attempt within the hour. It carries the right key, so the 429 shows that the limit
    // is applied whatever key is sent.
    QCOMPARE(limited.status, 429);
    QCOMPARE(limited.code(), QStringLiteral("RATE_LIMITED"));
    // Exactly five: the attempt stopped by the limit isn't recorded as a failed key.
    QCOMPARE(activityTypes(owner).count(QStringLiteral("recovery.key_failed")), 5);

    // The owner, elsewhere, is not held back by the stranger's guesses.
    TestDevice lost(server, QStringLiteral("New PC"));
    lost.setSource(loopback(3));
    const Reply used = use(lost, key);
    QCOMPARE(used.status, 200);
    QVERIFY(!text(used.body["recoveryKey"]).isEmpty());

    // An hour later the stranger's address may try again.
    server.advance(3601);
    // RECOVERY_KEY_INVALID in place of RATE_LIMITED means that the key was looked at again.
    QCOMPARE(use(stranger, wrong).code(), QStringLiteral("RECOVERY_KEY_INVALID"));
}

void TestServerEnrollment::pairingCodeGuessingBacksOff()
{
    ServerHarness server;
    TestDevice owner(server);
    QCOMPARE(owner.signup(QStringLiteral("vera")).status, 200);
    // This code has to last until the owner's new computer claims it. The three steps of 61
    // seconds before that add up to 183, within its 300.
    const QString code = text(server.control("POST", QStringLiteral("/accounts/vera/pairing"))["code"]);
    const auto claim = [&](TestDevice &device, const QString &typed) {
        return device.post(QStringLiteral("/api/v1/pairing/claim"),
                           Json{{"code", typed.toStdString()}, {"device", device.enrollBlock()}});
    };
    TestDevice guesser(server, QStringLiteral("Guesser"));
    guesser.setSource(loopback(2));
    int guess = 0;
    // Gives ZZZZ0001, ZZZZ0002 and so on: well-formed codes, a different one for each call.
    const auto nextWrong = [&] { return QStringLiteral("ZZZZ%1").arg(++guess, 4, 10, QLatin1Char('0')); };

    const auto lookup = [&](TestDevice &device, const QString &typed) {
        return device.post(QStringLiteral("/api/v1/pairing/lookup"), Json{{"code", typed.toStdString()}});
    };

    // Ten wrong codes, looked up or claimed, then a minute's wait, in which even the right code
    // is refused both ways: looking up is no cheaper way to guess.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(lookup(guesser, nextWrong()).code(), QStringLiteral("REQUEST_EXPIRED"));
    // These five share one count with the five lookups above; together they use up the ten.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(claim(guesser, nextWrong()).code(), QStringLiteral("REQUEST_EXPIRED"));
    QCOMPARE(claim(guesser, nextWrong()).code(), QStringLiteral("RATE_LIMITED"));
    // Both requests carry the right code, and neither spends it, since it is still claimed
    // successfully further down.
    QCOMPARE(claim(guesser, code).status, 429);
    QCOMPARE(lookup(guesser, code).status, 429);

    // Twenty more, a minute apart in tens; after thirty in the hour the wait is the hour's rest.
    for (int round = 0; round < 2; ++round) {
        server.advance(61);
        // Ten guesses in each round, which with the first ten make thirty. The requests refused
        // with 429 aren't counted; otherwise the second round would be cut short.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(claim(guesser, nextWrong()).code(), QStringLiteral("REQUEST_EXPIRED"));
    }
    server.advance(61);
    // The minute has passed, so it is the limit of thirty in an hour that refuses this one.
    QCOMPARE(claim(guesser, nextWrong()).code(), QStringLiteral("RATE_LIMITED"));

    // Someone at another address is not held back: the owner's new computer joins.
    TestDevice joining(server, QStringLiteral("New PC"));
    joining.setSource(loopback(3));
    QCOMPARE(claim(joining, code).status, 200);

    // By now even the latest counted guesses are more than an hour old.
    server.advance(3600);
    QCOMPARE(claim(guesser, nextWrong()).code(), QStringLiteral("REQUEST_EXPIRED"));
}

void TestServerEnrollment::pairingCodeForOwnAccount_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");

    // Issuing a code takes a valid token and a proof; these two rows stop at the first and the
    // second of them.
    QTest::newRow("no token") << "anonymous" << 401;
    QTest::newRow("token without proof") << "unsigned" << 403;
    QTest::newRow("claimed in time") << "claim" << 200;
    QTest::newRow("claimed after five minutes") << "expired" << 410;
}

void TestServerEnrollment::pairingCodeForOwnAccount()
{
    QFETCH(QString, kind);
    QFETCH(int, status);

    ServerHarness server;
    TestDevice owner(server);
    QCOMPARE(owner.signup(QStringLiteral("vera")).status, 200);
    const QString path = QStringLiteral("/api/v1/pairing/codes");
    if (kind == QLatin1String("anonymous")) {
        const Reply reply = server.post(path);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), QStringLiteral("UNAUTHORIZED"));
        return;
    }
    if (kind == QLatin1String("unsigned")) {
        // call() adds no proof unless its last argument says so.
        const Reply reply = owner.call("POST", path, Json::object());
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), QStringLiteral("REAUTH_REQUIRED"));
        return;
    }

    // Opened before the code is claimed, so the log can't miss the event sent when the phone
    // joins.
    const auto socket = owner.openSocket();
    QVERIFY(socket.connected);
    // Read from the service's own clock, the one that expiresAt is worked out from, and before the
    // request is sent.
    const qint64 issuedAt = server.server().service().clock().nowMs();
    const Reply issued = owner.call("POST", path, Json::object(), true);
    QCOMPARE(issued.status, 201);
    const QString code = text(issued.body["code"]);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{8}$")).match(code).hasMatch(),
             qPrintable(code));
    QCOMPARE(text(issued.body["link"]), QStringLiteral("norviid://pair?code=") + code);
    const QDateTime expiresAt = QDateTime::fromString(text(issued.body["expiresAt"]), Qt::ISODateWithMs);
    // The second of tolerance covers the time between reading the clock and issuing the code: an
    // expiry 300,040 ms after issuedAt is off by 40 ms and passes.
    QVERIFY(qAbs(expiresAt.toMSecsSinceEpoch() - issuedAt - 300 * 1000) < 1000);

    // The code is the web account's kind: looked up, then claimed once, within its lifetime.
    QCOMPARE(text(server.post(QStringLiteral("/api/v1/pairing/lookup"), Json{{"code", code.toStdString()}})
                      .body["handle"]),
             QStringLiteral("vera"));
    // Only now does the code age, so the lookup above succeeds in this row as well.
    if (kind == QLatin1String("expired"))
        server.advance(301);
    TestDevice phone(server, QStringLiteral("Phone"));
    const Reply claimed = server.post(QStringLiteral("/api/v1/pairing/claim"),
                                      Json{{"code", code.toStdString()}, {"device", phone.enrollBlock()}});
    QCOMPARE(claimed.status, status);
    if (status != 200) {
        QCOMPARE(claimed.code(), QStringLiteral("REQUEST_EXPIRED"));
        return;
    }
    // The devices already in the account hear of the new one.
    QVERIFY(socket.log->waitFor(QStringLiteral("security.changed")));
    // The owner's own device and the phone.
    QCOMPARE(owner.get(QStringLiteral("/api/v1/security")).body["devices"].size(), size_t(2));
}

void TestServerEnrollment::pairingCodesForOwnAccountAreLimited()
{
    ServerHarness server;
    TestDevice owner(server);
    QCOMPARE(owner.signup(QStringLiteral("vera")).status, 200);
    TestDevice other(server, QStringLiteral("Other PC"));
    QCOMPARE(other.signup(QStringLiteral("boris")).status, 200);
    const QString path = QStringLiteral("/api/v1/pairing/codes");
    // Signs a new proof each time, since a proof is good for one call.
    const auto issue = [&](TestDevice &device) { return device.call("POST", path, Json::object(), true); };
    // Time moves past the token's life: the device signs in again as the client does.
    const auto later = [&](qint64 seconds) {
        // Two steps of 601 seconds already exceed the token's default lifetime, hence the new
        // session after each one. A failed check inside the lambda ends just the lambda, though
        // the test is still marked as failed.
        server.advance(seconds);
        QCOMPARE(owner.session().status, 200);
    };

    for (int i = 0; i < 5; ++i)
        QCOMPARE(issue(owner).status, 201);
    // The sixth code within ten minutes.
    const Reply limited = issue(owner);
    QCOMPARE(limited.status, 429);
    QCOMPARE(limited.code(), QStringLiteral("RATE_LIMITED"));
    // Counted per account: another account on the same address is not held back.
    QCOMPARE(issue(other).status, 201);

    // Ten minutes on, five more; after twenty in a day the account waits for the day's rest.
    for (int round = 0; round < 3; ++round) {
        // 601 seconds clears the limit of five in ten minutes. Three rounds of five and the first
        // five make twenty; the refused request isn't counted, or the last round would fall one
        // short.
        later(601);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(issue(owner).status, 201);
    }
    later(601);
    // The ten minutes are over again, so this refusal comes from the limit of twenty a day.
    QCOMPARE(issue(owner).code(), QStringLiteral("RATE_LIMITED"));
    later(24 * 3600);
    QCOMPARE(issue(owner).status, 201);
}

void TestServerEnrollment::recoveryKeySavedAndRotated()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    // Fetches the security page anew on each call, so the checks see the current state and not an
    // earlier copy.
    const auto recovery = [&] { return device.get(QStringLiteral("/api/v1/security")).body["recovery"]; };
    QVERIFY(recovery()["keySavedAt"].is_null());
    QVERIFY(recovery()["keyMethod"].is_null());

    // An unknown method is refused. Of the two calls here, only the accepted one that follows has
    // to leave its mark in keySavedAt and keyMethod.
    const Reply bad =
        device.call("POST", QStringLiteral("/api/v1/recovery/key/saved"), Json{{"method", "photo"}});
    QCOMPARE(bad.code(), QStringLiteral("VALIDATION"));
    // Marking the key as saved needs no proof, whereas the rotation below is sent with one.
    QCOMPARE(
        device.call("POST", QStringLiteral("/api/v1/recovery/key/saved"), Json{{"method", "copied"}}).status,
        204);
    QVERIFY(recovery()["keySavedAt"].is_string());
    QCOMPARE(text(recovery()["keyMethod"]), QStringLiteral("copied"));

    // A new key is not saved until the user says so again.
    QCOMPARE(device.call("POST", QStringLiteral("/api/v1/recovery/key/rotate"), Json::object(), true).status,
             200);
    // keySavedAt belongs to the current key, so rotating clears it.
    QVERIFY(recovery()["keySavedAt"].is_null());
    // The rotation is the newest entry of the history.
    QCOMPARE(activityTypes(device).value(0), QStringLiteral("recovery.key_rotated"));
}

QTEST_GUILESS_MAIN(TestServerEnrollment)
#include "TestServerEnrollment.moc"
