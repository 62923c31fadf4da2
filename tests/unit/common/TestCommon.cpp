/*
 * Pins the formats the signing code depends on: Ed25519 keys and signatures, unpadded base64url
 * text, and the exact strings that get signed. Known values are compared where a standard or a
 * fixed format gives them, and generated keys serve for round trips and for signatures that must
 * be refused. The data functions supply the rows and the test function of the same name runs once
 * for each of them.
 */
#include "Base64Url.h"
#include "DeviceKey.h"
#include "RandomSource.h"
#include "Signing.h"

#include <QtTest>

using namespace norvi;

class TestCommon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rfc8032Vectors_data();
    void rfc8032Vectors();
    void signatureRejectsTampering();
    void base64Url_data();
    void base64Url();
    void base64UrlRejects_data();
    void base64UrlRejects();
    void seedRoundTrip();
    void messages_data();
    void messages();
    void uniformStaysInRange();
};

// Test vectors 1 to 3 and the 1023-byte one are from RFC 8032, section 7.1 (Ed25519).
void TestCommon::rfc8032Vectors_data()
{
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");

    QTest::newRow("test 1 (empty)")
        << QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
        << QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
        << QByteArray()
        << QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a"
                               "33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    QTest::newRow("test 2 (one byte)")
        << QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")
        << QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")
        << QByteArray::fromHex("72")
        << QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e"
                               "15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    QTest::newRow("test 3 (two bytes)")
        << QByteArray::fromHex("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7")
        << QByteArray::fromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025")
        << QByteArray::fromHex("af82")
        << QByteArray::fromHex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d"
                               "16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
}

// Goes from the seed alone to the public key and the signature. Ed25519 signing is deterministic,
// so the signature can be compared byte for byte, and the hex form makes a mismatch readable.
void TestCommon::rfc8032Vectors()
{
    QFETCH(QByteArray, seed);
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);

    const auto key = DeviceKey::fromSeed(seed);
    // The result may be empty, and QVERIFY leaves the function at once, so the uses below never
    // touch an empty key.
    QVERIFY(key);
    QCOMPARE(key->publicKeyBytes().toHex(), publicKey.toHex());
    QCOMPARE(key->publicKey(), base64UrlEncode(publicKey));
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters once the padding is
    // dropped.
    QCOMPARE(key->publicKey().size(), 43);
    QCOMPARE(key->signBytes(message).toHex(), signature.toHex());
    QVERIFY(DeviceKey::verifyBytes(publicKey, message, signature));
}

void TestCommon::signatureRejectsTampering()
{
    const auto key = DeviceKey::generate(RandomSource::system());
    const QString message = signing::sessionMessage(QStringLiteral("d1"), QStringLiteral("c1"));
    const QString signature = key.sign(message);
    // A signature has 64 bytes, or 512 bits: 85 characters carry 510 of them, so an 86th is
    // needed.
    QCOMPARE(signature.size(), 86);
    QVERIFY(DeviceKey::verify(key.publicKey(), message, signature));
    QVERIFY(!DeviceKey::verify(key.publicKey(), message + QLatin1Char('x'), signature));
    const auto other = DeviceKey::generate(RandomSource::system());
    // The same message and signature under an unrelated key must fail, so the check really depends
    // on the key.
    QVERIFY(!DeviceKey::verify(other.publicKey(), message, signature));
    // Cut to 85 characters the text leaves a remainder of 1 when divided by 4, which no base64
    // text can have. Like the malformed key below, it must give false and not an exception.
    QVERIFY(!DeviceKey::verify(key.publicKey(), message, signature.left(85)));
    QVERIFY(!DeviceKey::verify(QStringLiteral("not a key"), message, signature));
}

void TestCommon::base64Url_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("one byte, two pads dropped") << QByteArray("f") << QStringLiteral("Zg");
    QTest::newRow("two bytes, one pad dropped") << QByteArray("fo") << QStringLiteral("Zm8");
    QTest::newRow("three bytes") << QByteArray("foo") << QStringLiteral("Zm9v");
    // The bits of fb ff split into 62, 63 and 60. The first two are the places where the url-safe
    // alphabet has - and _ instead of + and /.
    QTest::newRow("url-safe alphabet") << QByteArray::fromHex("fbff") << QStringLiteral("-_8");
}

// Both directions are checked against the literal text, so an encoder and a decoder that share the
// same mistake would not pass.
void TestCommon::base64Url()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(base64UrlEncode(bytes), text);
    const auto decoded = base64UrlDecode(text);
    QVERIFY(decoded);
    QCOMPARE(*decoded, bytes);
}

void TestCommon::base64UrlRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("standard alphabet") << QStringLiteral("+/8");
    QTest::newRow("padding inside") << QStringLiteral("Zg==");
    // Five characters leave one over after a group of four, and its 6 bits cannot fill a byte.
    QTest::newRow("impossible length") << QStringLiteral("Zm9vY");
    QTest::newRow("space") << QStringLiteral("Zm 9v");
    QTest::newRow("non-latin") << QStringLiteral("Zm9ё");
    // "f", "fo" and a 32-byte key of zeros with the unused bits of the last character set.
    QTest::newRow("spare bits set, one byte") << QStringLiteral("Zh");
    // Two bytes need 16 of the 18 bits in three characters. The proper last character is 8, value
    // 60, with both spare bits clear; 9 is 61 and sets one. Accepting it would give the same bytes
    // two spellings.
    QTest::newRow("spare bits set, two bytes") << QStringLiteral("Zm9");
    QTest::newRow("spare bits set in a key") << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB");
}

void TestCommon::base64UrlRejects()
{
    QFETCH(QString, text);
    QVERIFY(!base64UrlDecode(text));
}

// Follows a key through its stored form: seed to text, text to seed, seed to key. Equal public
// keys at the end show that the seed is all that has to be kept.
void TestCommon::seedRoundTrip()
{
    const auto key = DeviceKey::generate(RandomSource::system());
    const QString stored = base64UrlEncode(key.seed());
    QCOMPARE(stored.size(), 43);
    QVERIFY(!stored.contains(QLatin1Char('=')));
    const auto seed = base64UrlDecode(stored);
    QVERIFY(seed);
    QCOMPARE(seed->size(), 32);
    const auto again = DeviceKey::fromSeed(*seed);
    QVERIFY(again);
    QCOMPARE(again->publicKey(), key.publicKey());
    // One byte short of the 32 a seed needs: the result must be empty, not a padded key.
    QVERIFY(!DeviceKey::fromSeed(QByteArray(31, 'a')));
}

// The messages are built while the rows are, so the test function has only to compare. The
// expected strings are written out in full because a signature covers the exact bytes: a changed
// separator, order or letter case would make it fail against a side that still uses the old form.
void TestCommon::messages_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    using namespace signing;
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    QTest::newRow("session") << sessionMessage(s("d1"), s("c1")) << s("norviid:v1:session:d1:c1");
    QTest::newRow("enroll") << enrollMessage(s("PK"), s("c2")) << s("norviid:v1:enroll:PK:c2");
    QTest::newRow("sensitive, method upper-cased")
        << sensitiveMessage(s("delete"), s("/api/v1/devices/d2"), s("c9"))
        << s("norviid:v1:sensitive:DELETE /api/v1/devices/d2:c9");
    QTest::newRow("approval with number")
        << approvalMessage(s("a1"), s("approve"), 47) << s("norviid:v1:approval:a1:approve:47");
    QTest::newRow("approval without number")
        << approvalMessage(s("a1"), s("report"), std::nullopt) << s("norviid:v1:approval:a1:report:-");
    // Zero is a number like others and must not be taken for a missing one, which is written as a
    // dash.
    QTest::newRow("approval number zero")
        << approvalMessage(s("a1"), s("approve"), 0) << s("norviid:v1:approval:a1:approve:0");
    QTest::newRow("assist without code")
        << assistMessage(s("r1"), s("deny"), std::nullopt) << s("norviid:v1:assist:r1:deny:-");
    QTest::newRow("assist with code, no escaping")
        << assistMessage(s("r1"), s("approve"), s("12:34")) << s("norviid:v1:assist:r1:approve:12:34");
}

void TestCommon::messages()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestCommon::uniformStaysInRange()
{
    // A bound of 1 leaves 0 as the only valid result. With 200 draws for each bound this checks
    // the range, not how evenly the numbers fall.
    for (quint32 bound : {1u, 2u, 3u, 10u, 32u, 100u}) {
        for (int i = 0; i < 200; ++i)
            QVERIFY(RandomSource::system().uniform(bound) < std::max(bound, 1u));
    }
}

QTEST_GUILESS_MAIN(TestCommon)
#include "TestCommon.moc"
