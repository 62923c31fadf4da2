// Device authentication of the reference service: signatures, challenges, tokens, proofs and
// the event socket, all over HTTP and websockets on loopback.
#include "ApiError.h"
#include "Base64Url.h"
#include "Caller.h"
#include "DeviceAuth.h"
#include "ServerTestKit.h"
#include "Signing.h"

#include <QtTest>

using namespace norvi;
using namespace norvi::server;
using namespace norvi::server::test;

// Checks how the service recognises a device: signatures over issued challenges, the short-lived
// tokens they buy, the signed proofs that sensitive calls ask for, and the event socket. The
// signature vectors call DeviceAuth directly; the other tests each start a ServerHarness of their
// own and talk to it over loopback, so accounts and clock shifts don't leak from one row to the
// next. The usual order is harness, then TestDevice, then sign-up, because the device holds a
// reference to the harness and has no token or id before it is enrolled. Expiry is reached by
// advancing the service's clock, not by waiting.
class TestServerAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signatureVectors_data();
    void signatureVectors();
    void enrollWithVectorKey();
    void sessionSignature_data();
    void sessionSignature();
    void challengeExpires();
    void tokenRules_data();
    void tokenRules();
    void tokenLifetimeIsConfigurable();
    void proofRules_data();
    void proofRules();
    void removedDeviceIsRevoked();
    void socketNeedsValidToken_data();
    void socketNeedsValidToken();
    void socketDeliversEventsAndAnswersPings();
    void removedDeviceIsToldAndDisconnected();
    void signingOutClosesQuietly();
};

// RFC 8032, section 7.1, tests 1 and 2 (their messages are valid text, as every signed
// message of this service is).
void TestServerAuth::signatureVectors_data()
{
    // QFETCH looks these columns up by name and type, so a column renamed or retyped here has to
    // change in signatureVectors() too.
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("valid");

    const QByteArray pk1 =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray sig1 = QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e0652249"
                                                "01555fb8821590a33bacc61e39701cf9b46bd25bf5f0595b"
                                                "be24655141438e7a100b");
    const QByteArray pk2 =
        QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray sig2 = QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb"
                                                "69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb430"
                                                "2aeeb00d291612bb0c00");
    // Byte 10 goes from 0x82 to 0x83 while the length stays 64 bytes, so this row has to be caught
    // by the signature arithmetic, not by a length check.
    QByteArray flipped = sig2;
    flipped[10] = char(flipped[10] ^ 0x01);

    QTest::newRow("test 1") << pk1 << QString() << sig1 << true;
    QTest::newRow("test 2") << pk2 << QStringLiteral("r") << sig2 << true;
    QTest::newRow("test 2, other message") << pk2 << QStringLiteral("s") << sig2 << false;
    QTest::newRow("test 2, flipped bit") << pk2 << QStringLiteral("r") << flipped << false;
    // A genuine signature, checked under a key that didn't make it: being well formed is not
    // enough.
    QTest::newRow("test 1 signature under key 2") << pk2 << QString() << sig1 << false;
    // Ed25519 signatures are 64 bytes; with 63 the answer must still be the ordinary BAD_SIGNATURE
    // and not some other error.
    QTest::newRow("truncated signature") << pk1 << QString() << sig1.left(63) << false;
}

void TestServerAuth::signatureVectors()
{
    QFETCH(QByteArray, publicKey);
    QFETCH(QString, message);
    QFETCH(QByteArray, signature);
    QFETCH(bool, valid);

    Caller caller;
    caller.publicKey = base64UrlEncode(publicKey);
    // A refusal arrives as an exception, so coming back normally from verifySignature() counts as
    // acceptance.
    bool accepted = true;
    try {
        DeviceAuth::verifySignature(caller, message, base64UrlEncode(signature));
    } catch (const ApiError &error) {
        // A refusal for another reason fails the row here, so a bad signature can't pass the test
        // through an unrelated error.
        QCOMPARE(error.code(), QStringLiteral("BAD_SIGNATURE"));
        accepted = false;
    }
    QCOMPARE(accepted, valid);
}

// The key of RFC 8032 test 1 enrolls and gets tokens: the service derives nothing of its own.
void TestServerAuth::enrollWithVectorKey()
{
    ServerHarness server;
    const auto key = DeviceKey::fromSeed(
        QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    QVERIFY(key);
    // The public key derived from the seed must equal the published one; otherwise the enrollment
    // below would say nothing about agreement with other Ed25519 implementations.
    QCOMPARE(key->publicKey(), base64UrlEncode(QByteArray::fromHex(
                                   "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")));
    // The challenge is handed out without a token. The device then proves that it holds the
    // private key by signing this challenge together with its public key.
    const Reply challenge = server.post(QStringLiteral("/api/v1/device/challenge"));
    const QString value = QString::fromStdString(challenge.body["challenge"].get<std::string>());
    const Reply enrolled = server.post(
        QStringLiteral("/api/v1/signup/device"),
        Json{{"handle", "vector"},
             {"displayName", "Vector"},
             {"locale", "en"},
             {"device",
              {{"name", "PC"},
               {"platform", "windows"},
               {"publicKey", key->publicKey().toStdString()},
               {"challenge", value.toStdString()},
               {"signature", key->sign(signing::enrollMessage(key->publicKey(), value)).toStdString()}}}});
    QCOMPARE(enrolled.status, 200);
    const QString token = QString::fromStdString(enrolled.body["token"].get<std::string>());
    // The sign-up answer already carries a working token, so no separate session call is needed.
    QCOMPARE(server.get(QStringLiteral("/api/v1/me"), token).status, 200);
}

void TestServerAuth::sessionSignature_data()
{
    // tamper names the one part of a correct request that sessionSignature() spoils; the "correct"
    // row leaves it whole.
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    QTest::newRow("correct") << QString() << 200 << QString();
    QTest::newRow("other key") << QStringLiteral("key") << 403 << QStringLiteral("BAD_SIGNATURE");
    QTest::newRow("enroll message instead")
        << QStringLiteral("kind") << 403 << QStringLiteral("BAD_SIGNATURE");
    // A spent or invented challenge is 400, which a fresh challenge would cure; a bad signature or
    // an unknown device is 403.
    QTest::newRow("challenge used before")
        << QStringLiteral("reuse") << 400 << QStringLiteral("CHALLENGE_EXPIRED");
    QTest::newRow("challenge never issued")
        << QStringLiteral("invent") << 400 << QStringLiteral("CHALLENGE_EXPIRED");
    QTest::newRow("unknown device") << QStringLiteral("device") << 403 << QStringLiteral("DEVICE_REVOKED");
    QTest::newRow("signature not base64url")
        << QStringLiteral("garbage") << 403 << QStringLiteral("BAD_SIGNATURE");
}

void TestServerAuth::sessionSignature()
{
    QFETCH(QString, tamper);
    QFETCH(int, status);
    QFETCH(QString, code);

    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);

    // Fetched before the reuse row opens a session of its own, so that session must leave this
    // challenge usable.
    QString challenge = QString::fromStdString(
        server.post(QStringLiteral("/api/v1/device/challenge")).body["challenge"].get<std::string>());
    if (tamper == QLatin1String("reuse"))
        QCOMPARE(device.session().status, 200); // consumes a challenge of its own, then:
    QString deviceId = device.deviceId();
    // Signed before the tampering, so the invent and device rows send a signature that no longer
    // fits the body. They still expect CHALLENGE_EXPIRED and DEVICE_REVOKED, which means a bad
    // challenge or device has to be reported ahead of the bad signature.
    QString signature = device.sign(signing::sessionMessage(deviceId, challenge));
    // The key row signs the right message with a key the service has never seen. The kind row has
    // the right key and challenge but the enrollment message, so a signature made for enrolling
    // can't open a session.
    if (tamper == QLatin1String("key"))
        signature =
            DeviceKey::generate(RandomSource::system()).sign(signing::sessionMessage(deviceId, challenge));
    else if (tamper == QLatin1String("kind"))
        signature = device.sign(signing::enrollMessage(device.key().publicKey(), challenge));
    else if (tamper == QLatin1String("invent"))
        challenge = QStringLiteral("bm90LWEtY2hhbGxlbmdl");
    else if (tamper == QLatin1String("device"))
        deviceId = QStringLiteral("d_0000000000000000");
    else if (tamper == QLatin1String("garbage"))
        signature = QStringLiteral("***");

    Json body = {{"deviceId", deviceId.toStdString()},
                 {"challenge", challenge.toStdString()},
                 {"signature", signature.toStdString()}};
    Reply reply = server.post(QStringLiteral("/api/v1/device/session"), body);
    // The first use must succeed and thereby spend the challenge; the identical body is then
    // refused although its signature is still correct.
    if (tamper == QLatin1String("reuse")) {
        QCOMPARE(reply.status, 200);
        reply = server.post(QStringLiteral("/api/v1/device/session"), body);
    }
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.code(), code);
    if (status == 200) {
        QCOMPARE(QString::fromStdString(reply.body["deviceId"].get<std::string>()), device.deviceId());
        QVERIFY(reply.body["account"].is_object());
        // Signing in again doesn't hand out a recovery key, unlike sign-up and rotation.
        QVERIFY(!reply.body.contains("recoveryKey"));
    }
}

void TestServerAuth::challengeExpires()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    const Reply challenge = server.post(QStringLiteral("/api/v1/device/challenge"));
    QCOMPARE(challenge.status, 200);
    QVERIFY(
        QString::fromStdString(challenge.body["expiresAt"].get<std::string>()).endsWith(QLatin1Char('Z')));
    const QString value = QString::fromStdString(challenge.body["challenge"].get<std::string>());
    // One second past five minutes. The signature below is made afterwards and is correct, so age
    // is the only thing wrong with the request.
    server.advance(301);
    const Reply reply = server.post(
        QStringLiteral("/api/v1/device/session"),
        Json{{"deviceId", device.deviceId().toStdString()},
             {"challenge", value.toStdString()},
             {"signature", device.sign(signing::sessionMessage(device.deviceId(), value)).toStdString()}});
    QCOMPARE(reply.code(), QStringLiteral("CHALLENGE_EXPIRED"));
}

void TestServerAuth::tokenRules_data()
{
    // {token} marks the place of the device's own token, which doesn't exist until tokenRules()
    // has signed up.
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("advanceSeconds");
    QTest::addColumn<int>("status");

    QTest::newRow("valid") << QByteArray("Bearer {token}") << 0 << 200;
    // 890 and 901 seconds bracket the default token lifetime: still accepted at the first, refused
    // at the second.
    QTest::newRow("just before expiry") << QByteArray("Bearer {token}") << 890 << 200;
    QTest::newRow("expired") << QByteArray("Bearer {token}") << 901 << 401;
    QTest::newRow("missing") << QByteArray() << 0 << 401;
    QTest::newRow("unknown token") << QByteArray("Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") << 0
                                   << 401;
    QTest::newRow("other scheme") << QByteArray("Basic {token}") << 0 << 401;
    // A header value of 5007 bytes has to end in the same 401 as a wrong token, not in a dropped
    // connection or another error.
    QTest::newRow("oversized") << QByteArray("Bearer ") + QByteArray(5000, 'x') << 0 << 401;
}

void TestServerAuth::tokenRules()
{
    QFETCH(QByteArray, authorization);
    QFETCH(int, advanceSeconds);
    QFETCH(int, status);

    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    if (advanceSeconds > 0)
        server.advance(advanceSeconds);
    // Rows without the placeholder pass through unchanged, so the unknown and oversized ones are
    // sent as written.
    authorization.replace("{token}", device.token().toLatin1());
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The missing row sends no Authorization header at all, which is a different case from an
    // empty one.
    if (!authorization.isEmpty())
        headers.append({"Authorization", authorization});
    const Reply reply = server.request("GET", QStringLiteral("/api/v1/me"), std::nullopt, headers);
    QCOMPARE(reply.status, status);
    if (status == 401)
        QCOMPARE(reply.code(), QStringLiteral("UNAUTHORIZED"));
    else
        QCOMPARE(reply.body["handle"].get<std::string>(), std::string("vera"));
}

void TestServerAuth::tokenLifetimeIsConfigurable()
{
    ServerOptions options = ServerHarness::defaults();
    // The harness takes the options when it is constructed, so the lifetime has to be set before
    // that.
    options.tokenTtl = 60;
    ServerHarness server(options);
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    // 61 seconds is well inside the default lifetime, so the 401 below shows that the option took
    // effect.
    server.advance(61);
    QCOMPARE(device.get(QStringLiteral("/api/v1/me")).status, 401);
    // An expired token doesn't lock the device out: a session is opened with the device's key
    // alone. The new token is kept by the device and used by the next call.
    QCOMPARE(device.session().status, 200);
    QCOMPARE(device.get(QStringLiteral("/api/v1/me")).status, 200);
}

void TestServerAuth::proofRules_data()
{
    // These words select how proofRules() builds the header; only "abc" is sent as it stands, and
    // the missing row sends no header.
    QTest::addColumn<QString>("proof");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    QTest::newRow("valid") << QStringLiteral("valid") << 200 << QString();
    QTest::newRow("missing") << QString() << 403 << QStringLiteral("REAUTH_REQUIRED");
    // Text that isn't shaped like a proof counts as no proof, hence REAUTH_REQUIRED; BAD_SIGNATURE
    // is for well-formed proofs that don't verify.
    QTest::newRow("no signature part") << QStringLiteral("abc") << 403 << QStringLiteral("REAUTH_REQUIRED");
    QTest::newRow("signed for another path")
        << QStringLiteral("path") << 403 << QStringLiteral("BAD_SIGNATURE");
    QTest::newRow("signed for another method")
        << QStringLiteral("method") << 403 << QStringLiteral("BAD_SIGNATURE");
    QTest::newRow("signed by another device")
        << QStringLiteral("key") << 403 << QStringLiteral("BAD_SIGNATURE");
    QTest::newRow("challenge used twice")
        << QStringLiteral("reuse") << 400 << QStringLiteral("CHALLENGE_EXPIRED");
}

void TestServerAuth::proofRules()
{
    QFETCH(QString, proof);
    QFETCH(int, status);
    QFETCH(QString, code);

    ServerHarness server;
    TestDevice device(server);
    const Reply signup = device.signup(QStringLiteral("vera"));
    QCOMPARE(signup.status, 200);
    const QString path = QStringLiteral("/api/v1/recovery/key/rotate");
    QByteArray header;
    if (proof == QLatin1String("valid") || proof == QLatin1String("reuse")) {
        // A proof is bound to the method and path it was signed for. The next two branches keep
        // device, key and token right and change one of these each, so a proof can't be carried
        // over to another call.
        header = device.proof("POST", path).toLatin1();
    } else if (proof == QLatin1String("path")) {
        header = device.proof("POST", QStringLiteral("/api/v1/recovery/key/saved")).toLatin1();
    } else if (proof == QLatin1String("method")) {
        header = device.proof("DELETE", path).toLatin1();
    } else if (proof == QLatin1String("key")) {
        // The stranger never signs up; its proof is well formed but made with a key other than
        // that of the device the token belongs to.
        TestDevice stranger(server);
        header = stranger.proof("POST", path).toLatin1();
    } else {
        header = proof.toLatin1();
    }
    // Put together by hand because TestDevice::call() offers only a proper proof or none.
    QList<std::pair<QByteArray, QByteArray>> headers{
        {"Authorization", "Bearer " + device.token().toLatin1()}};
    if (!header.isEmpty())
        headers.append({"X-Nid-Proof", header});
    Reply reply = server.request("POST", path, Json::object(), headers);
    // The header of the successful call is sent again unchanged. Its challenge is spent, so one
    // proof covers one call.
    if (proof == QLatin1String("reuse")) {
        QCOMPARE(reply.status, 200);
        reply = server.request("POST", path, Json::object(), headers);
    }
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.code(), code);
    if (status == 200) {
        // The old key stops working the moment a new one is issued.
        const QString oldKey = QString::fromStdString(signup.body["recoveryKey"].get<std::string>());
        const QString newKey = QString::fromStdString(reply.body["recoveryKey"].get<std::string>());
        QVERIFY(oldKey != newKey);
    }
}

void TestServerAuth::removedDeviceIsRevoked()
{
    ServerHarness server;
    TestDevice first(server);
    QCOMPARE(first.signup(QStringLiteral("vera")).status, 200);
    // Issued through the control API, so the first device needn't sign a proof for it.
    const Json pairing = server.control("POST", QStringLiteral("/accounts/vera/pairing"));
    TestDevice second(server, QStringLiteral("Laptop"));
    const Reply claimed = server.post(QStringLiteral("/api/v1/pairing/claim"),
                                      Json{{"code", pairing["code"]}, {"device", second.enrollBlock()}});
    QCOMPARE(claimed.status, 200);
    // Has to come before the path is built below, since deviceId() is filled from this answer.
    second.adopt(claimed);

    const QString path = QStringLiteral("/api/v1/devices/") + second.deviceId();
    // The refused call must not have removed anything: the same call with a proof still finds the
    // device and returns 204.
    QCOMPARE(first.call("DELETE", path).code(), QStringLiteral("REAUTH_REQUIRED"));
    QCOMPARE(first.call("DELETE", path, std::nullopt, true).status, 204);

    const Reply me = second.get(QStringLiteral("/api/v1/me"));
    // 403 with DEVICE_REVOKED, not 401, lets a client tell removal from an expired token. A new
    // session would cure the latter, but here session() is refused as well.
    QCOMPARE(me.status, 403);
    QCOMPARE(me.code(), QStringLiteral("DEVICE_REVOKED"));
    QCOMPARE(second.session().code(), QStringLiteral("DEVICE_REVOKED"));
    QCOMPARE(first.get(QStringLiteral("/api/v1/me")).status, 200);
}

void TestServerAuth::socketNeedsValidToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("unknown") << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    QTest::newRow("expired") << QStringLiteral("expired");
}

void TestServerAuth::socketNeedsValidToken()
{
    QFETCH(QString, token);
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    // The word is swapped for a real token that is then aged past its lifetime; the other row's
    // text is used as it is.
    if (token == QLatin1String("expired")) {
        token = device.token();
        server.advance(901);
    }
    const auto socket = device.openSocket(token);
    QVERIFY(socket.log->waitClosed());
    // 4401 stands for a token that isn't valid; a removed device gets 4403.
    QCOMPARE(int(socket.socket->closeCode()), 4401);
    // No event may go out before the close, and the attempt must not make the device count as
    // online.
    QVERIFY(socket.log->events().isEmpty());
    QVERIFY(!server.server().service().events().isOnline(device.deviceId()));
}

void TestServerAuth::socketDeliversEventsAndAnswersPings()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    const auto opened = device.openSocket();
    QVERIFY(opened.connected);
    // Borrowed from opened, which owns both the socket and its log and has to outlive these uses.
    QWebSocket *socket = opened.socket.get();
    EventLog &log = *opened.log;
    // The client can see the connection open before the service has registered the device, so this
    // polls instead of checking once.
    QTRY_VERIFY(server.server().service().events().isOnline(device.deviceId()));
    const Json security = device.get(QStringLiteral("/api/v1/security")).body;
    // The account has one device, so index 0 is this one. online follows from the open socket,
    // current marks the device that asks.
    QCOMPARE(security["devices"][0]["online"].get<bool>(), true);
    QCOMPARE(security["devices"][0]["current"].get<bool>(), true);

    // Messages from the device are ignored; the connection stays.
    socket->sendTextMessage(QStringLiteral("{\"event\":\"approval.new\"}"));
    socket->sendTextMessage(QStringLiteral("not json"));

    // A spy records from its construction on, so it is made before the ping goes out.
    QSignalSpy pong(socket, &QWebSocket::pong);
    socket->ping("keep-alive");
    QVERIFY(pong.wait(5000));

    server.control("POST", QStringLiteral("/events"),
                   Json{{"handle", "vera"}, {"event", "security.changed"}});
    QVERIFY(log.waitFor(QStringLiteral("security.changed")));
    server.control("POST", QStringLiteral("/accounts/vera/signin"), Json::object());
    QVERIFY(log.waitFor(QStringLiteral("approval.new")));
    QVERIFY(!log.closed());

    socket->close();
    // The service notices the close on its own side, possibly a little later, so this is polled
    // too.
    QTRY_VERIFY(!server.server().service().events().isOnline(device.deviceId()));
}

void TestServerAuth::removedDeviceIsToldAndDisconnected()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    const auto socket = device.openSocket();
    QVERIFY(socket.connected);
    EventLog &log = *socket.log;
    QTRY_VERIFY(server.server().service().events().isOnline(device.deviceId()));

    // Removal through the control API needs neither a proof nor a second device.
    QCOMPARE(server.controlReply("POST", QStringLiteral("/devices/%1/revoke").arg(device.deviceId())).status,
             204);
    // Waiting for the close first makes the log final, so the comparison shows that device.revoked
    // was the one event sent.
    QVERIFY(log.waitClosed());
    QCOMPARE(log.events(), QStringList{QStringLiteral("device.revoked")});

    // A reconnect with the old token is told again and closed.
    const auto again = device.openSocket();
    QVERIFY(again.log->waitClosed());
    QCOMPARE(again.log->events(), QStringList{QStringLiteral("device.revoked")});
    QCOMPARE(int(again.socket->closeCode()), 4403);
}

void TestServerAuth::signingOutClosesQuietly()
{
    ServerHarness server;
    TestDevice device(server);
    QCOMPARE(device.signup(QStringLiteral("vera")).status, 200);
    const auto socket = device.openSocket();
    QVERIFY(socket.connected);
    EventLog &log = *socket.log;
    QTRY_VERIFY(server.server().service().events().isOnline(device.deviceId()));

    // A device removing itself needs no proof and is not told it was removed.
    QCOMPARE(device.call("DELETE", QStringLiteral("/api/v1/devices/") + device.deviceId()).status, 204);
    QVERIFY(log.waitClosed());
    QVERIFY(log.events().isEmpty());
    // The removal is complete even though it was quiet: the old token is answered as revoked.
    QCOMPARE(device.get(QStringLiteral("/api/v1/me")).code(), QStringLiteral("DEVICE_REVOKED"));
}

// The guiless variant gives the tests a QCoreApplication: sockets need its event loop, but no
// display has to be present.
QTEST_GUILESS_MAIN(TestServerAuth)
#include "TestServerAuth.moc"
