/*
 * Checks how a device identity, which is a key, a device id and a server, is turned into JSON text
 * and read back through a SecretBox. MemorySecretBox holds the text in a plain field, so a test
 * can look at what save wrote or plant what load will find, and runTask drives the coroutines to
 * their end. Three outcomes of loading are kept apart: an identity, none, and a store that cannot
 * be read, which is an exception.
 */
#include "MemorySecretBox.h"
#include "RunTask.h"

#include "crypto/DeviceIdentity.h"

#include <QtTest>

using namespace norvi;
using norvi::test::MemorySecretBox;
using norvi::test::runTask;

namespace {

// RFC 8032, section 7.1, test 1: the seed and its public key.
const QByteArray Seed =
    QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
// The seed above as unpadded base64url: its first bytes 9d 61 b1 become nWGx. Written out by hand,
// it also checks the encoding and not only a round trip.
const QString SeedText = QStringLiteral("nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A");
const QString PublicKey = QStringLiteral("11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo");

// JSON written with single quotes, which the tests read more easily than escaped double ones.
QString q(const char *text)
{
    // Each single quote is replaced, so a text that needs a real apostrophe cannot pass through
    // here.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

QString stored(const QString &members)
{
    return QStringLiteral("{%1}").arg(members);
}

} // namespace

class TestDeviceIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesTheCompactStoredForm()
    {
        MemorySecretBox box;
        const DeviceIdentity identity{*DeviceKey::fromSeed(Seed), QStringLiteral("d1"),
                                      QStringLiteral("https://id.example/")};
        runTask(identity.save(box));
        // The whole text is compared, so the member order and the absence of blanks count too. If
        // nothing was stored, value_or turns that into a plain mismatch.
        QCOMPARE(box.stored.value_or(QString()),
                 q("{'v':1,'seed':'%1','deviceId':'d1','server':'https://id.example/'}").arg(SeedText));

        const std::optional<DeviceIdentity> loaded = runTask(DeviceIdentity::load(box));
        QVERIFY(loaded);
        QCOMPARE(loaded->deviceId, QStringLiteral("d1"));
        QCOMPARE(loaded->server, QStringLiteral("https://id.example/"));
        QCOMPARE(loaded->key.publicKey(), PublicKey);
        QCOMPARE(loaded->key.seed(), Seed);
    }

    void textsThatNeedEscaping()
    {
        MemorySecretBox box;
        // A quote, a backslash, a line break and a character outside ASCII: the first three must
        // be escaped in JSON, and all of them must come back unchanged.
        const QString odd = QStringLiteral("d\"1\\ \n ✓");
        runTask(
            DeviceIdentity{*DeviceKey::fromSeed(Seed), odd, QStringLiteral("http://[::1]:8080")}.save(box));
        const std::optional<DeviceIdentity> loaded = runTask(DeviceIdentity::load(box));
        QVERIFY(loaded);
        QCOMPARE(loaded->deviceId, odd);
        QCOMPARE(loaded->server, QStringLiteral("http://[::1]:8080"));
    }

    void load_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loads");
        const QString seed = q("'seed':'%1'").arg(SeedText);
        const QString rest = q("'deviceId':'d1','server':'https://id.example/'");
        // Puts the given version member before a valid seed, id and server, so the version is all
        // that differs between the rows using it.
        const auto with = [&](const QString &v) {
            return stored(v + QLatin1Char(',') + seed + QLatin1Char(',') + rest);
        };

        QTest::newRow("v 1") << with(q("'v':1")) << true;
        QTest::newRow("v 2 is not read") << with(q("'v':2")) << true;
        QTest::newRow("v of another type") << with(q("'v':'one'")) << true;
        QTest::newRow("no v, other order, extra member")
            << stored(rest + QLatin1Char(',') + seed + q(",'extra':[1]")) << true;
        QTest::newRow("spaced out") << QStringLiteral(" {\n  \"v\": 1, %1 , %2\n} ").arg(seed, rest) << true;

        // Written before the service was kept with the identity: the session fills it in.
        QTest::newRow("no server") << stored(seed + q(",'deviceId':'d1'")) << true;
        // Null counts as absent, while a server of any other wrong type in the rows below makes
        // the whole identity invalid.
        QTest::newRow("server null") << stored(seed + q(",'deviceId':'d1','server':null")) << true;
        QTest::newRow("server an object") << stored(seed + q(",'deviceId':'d1','server':{}")) << false;
        QTest::newRow("server a number") << stored(seed + q(",'deviceId':'d1','server':5")) << false;
        QTest::newRow("no deviceId") << stored(seed + q(",'server':'s'")) << false;
        QTest::newRow("deviceId a number") << stored(seed + q(",'deviceId':1,'server':'s'")) << false;
        QTest::newRow("no seed") << stored(rest) << false;
        QTest::newRow("seed a number") << stored(q("'seed':1,") + rest) << false;
        // This row and the next are well-formed base64url, 42 characters for 31 bytes and 44 for
        // 33, so it is the length of the decoded seed that must be refused.
        QTest::newRow("seed of 31 bytes")
            << stored(q("'seed':'nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyufw',") + rest) << false;
        QTest::newRow("seed of 33 bytes")
            << stored(q("'seed':'nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2AA',") + rest) << false;
        // The valid seed with its _ written as /, so only the alphabet is wrong.
        QTest::newRow("seed in the standard alphabet")
            << stored(q("'seed':'nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A',") + rest) << false;
        QTest::newRow("not JSON") << QStringLiteral("device") << false;
        // Drops the closing brace and the quote before it, which leaves the server text open.
        QTest::newRow("cut short") << with(q("'v':1")).chopped(2) << false;
        QTest::newRow("an array") << QStringLiteral("[1,2]") << false;
        QTest::newRow("a string") << q("'x'") << false;
        QTest::newRow("empty text") << QString() << false;
    }

    // A damaged identity is no identity, not an error: the device counts as not enrolled.
    void load()
    {
        QFETCH(QString, text);
        QFETCH(bool, loads);
        MemorySecretBox box;
        box.stored = text;
        const std::optional<DeviceIdentity> identity = runTask(DeviceIdentity::load(box));
        QCOMPARE(identity.has_value(), loads);
        // The server is not compared, since some rows that load have none.
        if (loads) {
            QCOMPARE(identity->key.publicKey(), PublicKey);
            QCOMPARE(identity->deviceId, QStringLiteral("d1"));
        }
        QCOMPARE(box.stored, std::optional<QString>(text)); // a damaged file is left as it was
    }

    void nothingStoredIsNone()
    {
        MemorySecretBox box;
        QCOMPARE(runTask(DeviceIdentity::load(box)).has_value(), false);
    }

    // "Cannot read" is not "not enrolled": the caller must see the failure.
    void unreadableStoreFails()
    {
        MemorySecretBox box;
        // The box does hold something, so an empty result could not be excused by there being
        // nothing to read.
        box.stored = QStringLiteral("anything");
        box.failRead = true;
        QVERIFY_THROWS_EXCEPTION(ProtectionError, runTask(DeviceIdentity::load(box)));
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "TestDeviceIdentity.moc"
