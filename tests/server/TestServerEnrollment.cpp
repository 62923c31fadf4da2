// Handles, sign-up, sign-in requests with number matching, pairing codes and the recovery key,
// against the running service.
#include "ServerTestKit.h"
#include "Signing.h"

#include <QRegularExpression>
#include <QtTest>

using namespace norvi;
using namespace norvi::server;
using namespace norvi::server::test;

namespace {
const QRegularExpression KeyPattern(QStringLiteral("^([0-9A-HJKMNP-TV-Z]{4}-){5}[0-9A-HJKMNP-TV-Z]{4}$"));

QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A second device asking to join the account of handle.
struct Joiner
{
    explicit Joiner(ServerHarness &server, const QString &name = QStringLiteral("New PC"))
        : device(server, name)
        , server(server)
    {}
    Reply ask(const QString &handle)
    {
        created = server.post(
            QStringLiteral("/api/v1/signin/requests"),
            Json{{"handle", handle.toStdString()}, {"target", "device"}, {"device", device.enrollBlock()}});
        return created;
    }
    QString id() const { return text(created.body["requestId"]); }
    Json secret() const { return Json{{"secret", created.body["secret"]}}; }
    int number() const { return created.body["number"].get<int>(); }
    Reply status()
    {
        return server.post(QStringLiteral("/api/v1/signin/requests/%1/status").arg(id()), secret());
    }
    Reply complete()
    {
        return server.post(QStringLiteral("/api/v1/signin/requests/%1/complete").arg(id()), secret());
    }

    TestDevice device;
    ServerHarness &server;
    Reply created;
};

Reply decide(TestDevice &approver, const QString &requestId, const QString &decision,
             std::optional<int> number)
{
    Json body = {{"decision", decision.toStdString()}};
    if (number)
        body["number"] = *number;
    body["signature"] = approver.sign(signing::approvalMessage(requestId, decision, number)).toStdString();
    return approver.call("POST", QStringLiteral("/api/v1/approvals/") + requestId, body);
}

QStringList activityTypes(TestDevice &device)
{
    QStringList types;
    const Reply page = device.get(QStringLiteral("/api/v1/activity"));
    for (const Json &item : page.body["items"])
        types << text(item["type"]);
    return types;
}
} // namespace

class TestServerEnrollment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handleCheck_data();
    void handleCheck();
    void signupValidation_data();
    void signupValidation();
    void signupIssuesKeyKeptOnlyAsHash();
    void signinApprovedAndCompleted();
    void signinOutcomes_data();
    void signinOutcomes();
    void decisionRefusals_data();
    void decisionRefusals();
    void signinExpiresAndIsAnnounced();
    void signinRefusals();
    void webSigninOpensSession();
    void pairing_data();
    void pairing();
    void recoveryKeyUse();
    void recoveryKeyAttemptsAreLimited();
    void recoveryKeySavedAndRotated();
};

void TestServerEnrollment::handleCheck_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("available");

    QTest::newRow("three characters") << QStringLiteral("a.b") << true << true;
    QTest::newRow("32 letters") << repeated(32) << true << true;
    QTest::newRow("two characters") << QStringLiteral("ab") << false << false;
    QTest::newRow("33 letters") << repeated(33) << false << false;
    QTest::newRow("starts with dot") << QStringLiteral(".abc") << false << false;
    QTest::newRow("ends with hyphen") << QStringLiteral("abc-") << false << false;
    QTest::newRow("ends with underscore") << QStringLiteral("abc_") << false << false;
    QTest::newRow("upper case") << QStringLiteral("Vera") << false << false;
    QTest::newRow("space (encoded)") << QStringLiteral("ve%20ra") << false << false;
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
    server.control("POST", QStringLiteral("/accounts"), Json{{"handle", "vera"}, {"displayName", "Vera"}});
    const Reply reply = server.get(QStringLiteral("/api/v1/handles/") + handle);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body["valid"].get<bool>(), valid);
    QCOMPARE(reply.body["available"].get<bool>(), available);
}

void TestServerEnrollment::signupValidation_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QByteArray>("value"); // JSON text, or "-" to leave the member out
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("field");

    QTest::newRow("accepted") << QString() << QByteArray() << 200 << QString() << QString();
    QTest::newRow("no display name") << "displayName" << QByteArray("-") << 400 << "VALIDATION"
                                     << "displayName";
    QTest::newRow("blank display name") << "displayName" << QByteArray("\"   \"") << 400 << "VALIDATION"
                                        << "displayName";
    QTest::newRow("display name too long")
        << "displayName" << ("\"" + QByteArray(61, 'x') + "\"") << 400 << "VALIDATION"
        << "displayName";
    QTest::newRow("locale de") << "locale" << QByteArray("\"de\"") << 400 << "VALIDATION"
                               << "locale";
    QTest::newRow("handle with capitals") << "handle" << QByteArray("\"Vera\"") << 400 << "VALIDATION"
                                          << "handle";
    QTest::newRow("handle a number") << "handle" << QByteArray("42") << 400 << "VALIDATION"
                                     << "handle";
    QTest::newRow("email without dot") << "email" << QByteArray("\"a@b\"") << 400 << "VALIDATION"
                                       << "email";
    QTest::newRow("email null") << "email" << QByteArray("null") << 200 << QString() << QString();
    QTest::newRow("device missing") << "device" << QByteArray("-") << 400 << "VALIDATION"
                                    << "device";
    QTest::newRow("device platform") << "device.platform" << QByteArray("\"ios\"") << 400 << "VALIDATION"
                                     << "device.platform";
    QTest::newRow("device key short") << "device.publicKey" << QByteArray("\"AAAA\"") << 400 << "VALIDATION"
                                      << "device.publicKey";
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
    Json body = {{"handle", "vera"},
                 {"displayName", "Vera"},
                 {"locale", "ru"},
                 {"email", "vera@example.org"},
                 {"device", device.enrollBlock()}};
    Json *target = &body;
    QString key = member;
    if (member.startsWith(QLatin1String("device."))) {
        target = &body["device"];
        key = member.mid(7);
    }
    if (value == "-") {
        target->erase(key.toStdString());
    } else if (value == "other") {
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
    QVERIFY2(KeyPattern.match(key).hasMatch(), qPrintable(key));
    QCOMPARE(text(reply.body["account"]["handle"]), QStringLiteral("vera"));
    QVERIFY(reply.body["account"]["email"].is_null());
    QVERIFY(text(reply.body["expiresAt"]).endsWith(QLatin1Char('Z')));

    // Neither the key nor the token is stored in a form that reads back.
    Database &db = server.server().service().db();
    for (const QString &secret : {key, QString(key).remove(QLatin1Char('-')), device.token()}) {
        for (const char *sql : {"SELECT COUNT(*) FROM accounts WHERE recovery_key_hash = ?",
                                "SELECT COUNT(*) FROM tokens WHERE hash = ?"}) {
            QCOMPARE(db.count(QString::fromLatin1(sql), {secret}), 0);
        }
    }
    QCOMPARE(activityTypes(device),
             (QStringList{QStringLiteral("device.added"), QStringLiteral("account.created")}));
}

void TestServerEnrollment::signinApprovedAndCompleted()
{
    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    const auto socket = approver.openSocket();
    QVERIFY(socket.connected);

    Joiner joiner(server);
    QCOMPARE(joiner.ask(QStringLiteral("Vera ")).status, 201);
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
    QCOMPARE(numbers.size(), 3);
    QVERIFY(numbers.contains(joiner.number()));
    QCOMPARE(QSet<int>(numbers.begin(), numbers.end()).size(), 3);
    for (int n : numbers)
        QVERIFY(n >= 10 && n <= 99);

    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("pending"));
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
    joiner.device.adopt(enrolled);
    QCOMPARE(joiner.device.get(QStringLiteral("/api/v1/me")).status, 200);
    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("completed"));

    // A completion whose answer was lost is repeated: the same device, a new token.
    const Reply again = joiner.complete();
    QCOMPARE(again.status, 200);
    QCOMPARE(text(again.body["deviceId"]), joiner.device.deviceId());
    QVERIFY(text(again.body["token"]) != joiner.device.token());

    QVERIFY(approver.get(QStringLiteral("/api/v1/approvals")).body.empty());
    const QStringList types = activityTypes(approver);
    QCOMPARE(types.value(0), QStringLiteral("device.added"));
    QCOMPARE(types.value(1), QStringLiteral("signin.approved"));
    QCOMPARE(approver.get(QStringLiteral("/api/v1/overview")).body["counts"]["devices"].get<int>(), 2);
}

void TestServerEnrollment::signinOutcomes_data()
{
    QTest::addColumn<QString>("decision");
    QTest::addColumn<bool>("wrongNumber");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("suspicious");
    QTest::addColumn<QString>("completeCode");

    QTest::newRow("wrong number") << "approve" << true << "denied"
                                  << "signin.wrong_number" << true << "REQUEST_DENIED";
    QTest::newRow("report") << "report" << false << "blocked"
                            << "signin.reported" << true << "SIGNIN_BLOCKED";
    QTest::newRow("deny (another device)") << "deny" << false << "denied"
                                           << "signin.denied" << false << "REQUEST_DENIED";
}

void TestServerEnrollment::signinOutcomes()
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
        decided = server.controlReply("POST", QStringLiteral("/signin/%1/decide").arg(joiner.id()),
                                      Json{{"decision", "deny"}});
    } else {
        std::optional<int> number;
        if (wrongNumber)
            number = joiner.number() == 99 ? 98 : joiner.number() + 1;
        decided = decide(approver, joiner.id(), decision, number);
    }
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
    const Reply next = retry.ask(QStringLiteral("vera"));
    if (decision == QLatin1String("report")) {
        QCOMPARE(next.status, 403);
        QCOMPARE(next.code(), QStringLiteral("SIGNIN_BLOCKED"));
        server.advance(3601);
        QCOMPARE(Joiner(server).ask(QStringLiteral("vera")).status, 201);
    } else {
        QCOMPARE(next.status, 201);
    }
}

void TestServerEnrollment::decisionRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    QTest::newRow("decided already") << "twice" << 410 << "REQUEST_EXPIRED";
    QTest::newRow("expired") << "expired" << 410 << "REQUEST_EXPIRED";
    QTest::newRow("unknown id") << "unknown" << 404 << "NOT_FOUND";
    QTest::newRow("another account's request") << "foreign" << 404 << "NOT_FOUND";
    QTest::newRow("signature over another number") << "signature" << 403 << "BAD_SIGNATURE";
    QTest::newRow("approve without a number") << "nonumber" << 400 << "VALIDATION";
    QTest::newRow("unknown decision") << "decision" << 400 << "VALIDATION";
}

void TestServerEnrollment::decisionRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, code);

    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    TestDevice stranger(server, QStringLiteral("Other"));
    QCOMPARE(stranger.signup(QStringLiteral("anna")).status, 200);
    Joiner joiner(server);
    QCOMPARE(joiner.ask(QStringLiteral("vera")).status, 201);
    QString id = joiner.id();
    const int number = joiner.number();

    Reply reply;
    if (kind == QLatin1String("twice")) {
        QCOMPARE(decide(approver, id, QStringLiteral("approve"), number).status, 200);
        reply = decide(approver, id, QStringLiteral("report"), std::nullopt);
    } else if (kind == QLatin1String("expired")) {
        server.advance(121);
        reply = decide(approver, id, QStringLiteral("approve"), number);
    } else if (kind == QLatin1String("unknown")) {
        reply = decide(approver, QStringLiteral("s_0000000000000000"), QStringLiteral("approve"), number);
    } else if (kind == QLatin1String("foreign")) {
        reply = decide(stranger, id, QStringLiteral("approve"), number);
    } else if (kind == QLatin1String("signature")) {
        Json body = {
            {"decision", "approve"},
            {"number", number},
            {"signature", approver.sign(signing::approvalMessage(id, QStringLiteral("approve"), number + 1))
                              .toStdString()}};
        reply = approver.call("POST", QStringLiteral("/api/v1/approvals/") + id, body);
    } else if (kind == QLatin1String("nonumber")) {
        reply = decide(approver, id, QStringLiteral("approve"), std::nullopt);
    } else {
        reply = decide(approver, id, QStringLiteral("allow"), number);
    }
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.code(), code);
    if (kind != QLatin1String("twice") && kind != QLatin1String("expired"))
        QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("pending"));
}

void TestServerEnrollment::signinExpiresAndIsAnnounced()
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
    const QDateTime now = QDateTime::fromString(text(server.control("GET", QStringLiteral("/clock"))["now"]),
                                                Qt::ISODateWithMs);
    QVERIFY(qAbs(now.secsTo(expires) - 120) <= 1);

    server.advance(110);
    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("pending"));
    server.advance(11);
    QVERIFY(socket.log->waitFor(QStringLiteral("approval.closed")));
    QCOMPARE(text(joiner.status().body["status"]), QStringLiteral("expired"));
    QCOMPARE(joiner.complete().code(), QStringLiteral("REQUEST_EXPIRED"));
    QVERIFY(approver.get(QStringLiteral("/api/v1/approvals")).body.empty());
}

void TestServerEnrollment::signinRefusals()
{
    ServerHarness server;
    server.control("POST", QStringLiteral("/accounts"), Json{{"handle", "lonely"}, {"displayName", "L"}});
    QCOMPARE(Joiner(server).ask(QStringLiteral("lonely")).code(), QStringLiteral("NO_APPROVER"));
    QCOMPARE(Joiner(server).ask(QStringLiteral("nobody")).code(), QStringLiteral("ACCOUNT_NOT_FOUND"));

    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    Joiner first(server);
    QCOMPARE(first.ask(QStringLiteral("vera")).status, 201);
    const Reply wrongSecret = server.post(QStringLiteral("/api/v1/signin/requests/%1/status").arg(first.id()),
                                          Json{{"secret", "not-the-secret"}});
    QCOMPARE(wrongSecret.code(), QStringLiteral("NOT_FOUND"));

    for (int i = 1; i < 5; ++i)
        QCOMPARE(Joiner(server).ask(QStringLiteral("vera")).status, 201);
    const Reply sixth = Joiner(server).ask(QStringLiteral("vera"));
    QCOMPARE(sixth.status, 429);
    QCOMPARE(sixth.code(), QStringLiteral("TOO_MANY_REQUESTS_FOR_ACCOUNT"));
    QCOMPARE(approver.get(QStringLiteral("/api/v1/overview")).body["counts"]["pendingApprovals"].get<int>(),
             5);
    server.advance(121);
    QCOMPARE(Joiner(server).ask(QStringLiteral("vera")).status, 201);
}

void TestServerEnrollment::webSigninOpensSession()
{
    ServerHarness server;
    TestDevice approver(server);
    QCOMPARE(approver.signup(QStringLiteral("vera")).status, 200);
    const Json web =
        server.control("POST", QStringLiteral("/accounts/vera/signin"),
                       Json{{"clientName", "Firefox on Linux"}, {"product", "vpn"}, {"ip", "198.51.100.7"}});
    const QString id = text(web["requestId"]);
    const Json approval = approver.get(QStringLiteral("/api/v1/approvals")).body[0];
    QCOMPARE(text(approval["target"]), QStringLiteral("web"));
    QCOMPARE(text(approval["product"]["name"]), QStringLiteral("NorviVPN"));
    QCOMPARE(text(approval["ip"]), QStringLiteral("198.51.100.7"));

    QCOMPARE(text(decide(approver, id, QStringLiteral("approve"), web["number"].get<int>()).body["status"]),
             QStringLiteral("approved"));
    QCOMPARE(text(server.control("GET", QStringLiteral("/signin/") + id)["status"]),
             QStringLiteral("approved"));
    const Json sessions = approver.get(QStringLiteral("/api/v1/security")).body["sessions"];
    QCOMPARE(sessions.size(), size_t(1));
    QCOMPARE(text(sessions[0]["browser"]), QStringLiteral("Firefox on Linux"));
    QCOMPARE(text(sessions[0]["method"]), QStringLiteral("approval"));
    QCOMPARE(sessions[0]["current"].get<bool>(), false);
}

void TestServerEnrollment::pairing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");

    QTest::newRow("as shown") << "plain" << 200;
    QTest::newRow("lower case with hyphen") << "typed" << 200;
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
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{8}$")).match(code).hasMatch(),
             qPrintable(code));
    QCOMPARE(text(pairing["link"]), QStringLiteral("norviid://pair?code=") + code);

    if (kind == QLatin1String("typed"))
        code = code.left(4).toLower() + QLatin1Char('-') + code.mid(4).toLower();
    else if (kind == QLatin1String("expired"))
        server.advance(301);
    else if (kind == QLatin1String("unknown"))
        code = code == QLatin1String("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    else if (kind == QLatin1String("twice")) {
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
        device.adopt(reply);
        QCOMPARE(text(device.get(QStringLiteral("/api/v1/me")).body["handle"]), QStringLiteral("vera"));
    } else {
        QCOMPARE(reply.code(), QStringLiteral("REQUEST_EXPIRED"));
    }
}

void TestServerEnrollment::recoveryKeyUse()
{
    ServerHarness server;
    TestDevice lost(server);
    const QString key = text(lost.signup(QStringLiteral("vera")).body["recoveryKey"]);
    const auto use = [&](TestDevice &device, const QString &typed) {
        return server.post(QStringLiteral("/api/v1/recovery/key/use"),
                           Json{{"handle", "vera"},
                                {"recoveryKey", typed.toStdString()},
                                {"target", "device"},
                                {"device", device.enrollBlock()}});
    };
    TestDevice device(server);
    const Reply wrong = use(device, QStringLiteral("AAAA-AAAA-AAAA-AAAA-AAAA-AAAA"));
    QCOMPARE(wrong.status, 403);
    QCOMPARE(wrong.code(), QStringLiteral("RECOVERY_KEY_INVALID"));
    QCOMPARE(use(device, QStringLiteral("1234")).code(), QStringLiteral("RECOVERY_KEY_INVALID"));

    // Typed in lower case without hyphens, it still matches.
    const Reply enrolled = use(device, QString(key).remove(QLatin1Char('-')).toLower());
    QCOMPARE(enrolled.status, 200);
    const QString replacement = text(enrolled.body["recoveryKey"]);
    QVERIFY(KeyPattern.match(replacement).hasMatch());
    QVERIFY(replacement != key);
    device.adopt(enrolled);
    const QStringList types = activityTypes(device);
    QCOMPARE(types.value(0), QStringLiteral("recovery.key_used"));
    QVERIFY(types.contains(QStringLiteral("recovery.key_failed")));

    TestDevice late(server);
    QCOMPARE(use(late, key).code(), QStringLiteral("RECOVERY_KEY_INVALID"));
    QCOMPARE(use(late, replacement).status, 200);
}

void TestServerEnrollment::recoveryKeyAttemptsAreLimited()
{
    ServerHarness server;
    TestDevice owner(server);
    const QString key = text(owner.signup(QStringLiteral("vera")).body["recoveryKey"]);
    TestDevice device(server);
    const auto use = [&](const QString &typed) {
        return server.post(QStringLiteral("/api/v1/recovery/key/use"),
                           Json{{"handle", "vera"},
                                {"recoveryKey", typed.toStdString()},
                                {"target", "device"},
                                {"device", device.enrollBlock()}});
    };
    for (int i = 0; i < 5; ++i)
        QCOMPARE(use(QStringLiteral("AAAA-AAAA-AAAA-AAAA-AAAA-AAAA")).code(),
                 QStringLiteral("RECOVERY_KEY_INVALID"));
    // Even the right key waits until the hour has passed.
    const Reply limited = use(key);
    QCOMPARE(limited.status, 429);
    QCOMPARE(limited.code(), QStringLiteral("RATE_LIMITED"));
    server.advance(3601);
    QCOMPARE(use(key).status, 200);
}

void TestServerEnrollment::recoveryKeySavedAndRotated()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    const auto recovery = [&] { return device.get(QStringLiteral("/api/v1/security")).body["recovery"]; };
    QVERIFY(recovery()["keySavedAt"].is_null());
    QVERIFY(recovery()["keyMethod"].is_null());

    const Reply bad =
        device.call("POST", QStringLiteral("/api/v1/recovery/key/saved"), Json{{"method", "photo"}});
    QCOMPARE(bad.code(), QStringLiteral("VALIDATION"));
    QCOMPARE(
        device.call("POST", QStringLiteral("/api/v1/recovery/key/saved"), Json{{"method", "copied"}}).status,
        204);
    QVERIFY(recovery()["keySavedAt"].is_string());
    QCOMPARE(text(recovery()["keyMethod"]), QStringLiteral("copied"));

    // A new key is not saved until the user says so again.
    QCOMPARE(device.call("POST", QStringLiteral("/api/v1/recovery/key/rotate"), Json::object(), true).status,
             200);
    QVERIFY(recovery()["keySavedAt"].is_null());
    QCOMPARE(activityTypes(device).value(0), QStringLiteral("recovery.key_rotated"));
}

QTEST_GUILESS_MAIN(TestServerEnrollment)
#include "TestServerEnrollment.moc"
