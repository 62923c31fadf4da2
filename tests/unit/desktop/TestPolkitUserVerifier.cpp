/*
 * Checks PolkitUserVerifier against a mock polkit authority on a private D-Bus, so neither the
 * system's polkit nor a real prompt is involved. Each test starts a fresh bus, then an authority
 * scripted with an answer, a list of actions and a listing behaviour. It runs the verifier's tasks
 * to their end and may then ask the mock which calls it received. The reading of a process start
 * time from stat text is tested on plain strings, without the authority.
 */
#include "PrivateBus.h"
#include "RunTask.h"
#include "linux/PolkitUserVerifier.h"

#include <QDBusArgument>
#include <QtTest>

using namespace norvi;
using norvi::test::runTask;
using namespace std::chrono_literals;
using Result = UserVerifier::Result;

namespace {

// The mock takes the real service name and object path. It can do so because the bus is private.
const QString authority = QStringLiteral("org.freedesktop.PolicyKit1");
const QString authorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
// NORVI_TEST_DIR must be defined as a string literal by the build, since it is joined to the file
// name at compile time.
const QString template_ = QStringLiteral(NORVI_TEST_DIR "/polkit_authority.py");

} // namespace

class TestPolkitUserVerifier : public QObject
{
    Q_OBJECT

private:
    // The verifier holds a connection to this bus, so the bus has to outlive it.
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<PolkitUserVerifier> m_verifier;

    bool startAuthority(const QString &answer, const QStringList &actions = {"id.norvi.desktop.verify-user"},
                        const QString &listing = QStringLiteral("ok"))
    {
        // The JSON is put together as text and nothing is escaped, so the values must not contain
        // quotes or backslashes. With the answer "denied" and actions a and b, the list becomes
        // ["a", "b"]; an empty list becomes [].
        const QString parameters =
            QStringLiteral("{\"answer\": \"%1\", \"actions\": [%2], \"listing\": \"%3\"}")
                .arg(answer, actions.isEmpty() ? QString() : "\"" + actions.join("\", \"") + "\"", listing);
        return m_bus->startMock(template_, authority, parameters);
    }
    // Each CheckAuthorization as the authority saw it: subject kind, action, details, flags, cancellation id.
    QVariantList checks()
    {
        const QDBusMessage reply = m_bus->callMock(authority, authorityPath, "GetChecks");
        QVariantList rows;
        const auto arg = reply.arguments().value(0).value<QDBusArgument>();
        arg.beginArray();
        // The reply is an array of structures. The fields must be extracted in exactly this order
        // and with these types, or the demarshalling fails.
        while (!arg.atEnd()) {
            QString kind, action, cancellation;
            QMap<QString, QString> details;
            quint32 flags = 0;
            arg.beginStructure();
            arg >> kind >> action >> details >> flags >> cancellation;
            arg.endStructure();
            // The details are reduced to their number, which is enough for the one thing checked
            // about them: that there are none.
            rows << QVariant(QVariantList{kind, action, details.size(), flags, cancellation});
        }
        arg.endArray();
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a machine without the needed tools
        // reports a reason instead of failures.
        if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void init()
    {
        // A new bus for each data row means that the calls recorded by the mock belong to that row
        // alone.
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(m_bus->start(), qPrintable(m_bus->failure()));
        m_verifier = std::make_unique<PolkitUserVerifier>(m_bus->connect());
    }

    void cleanup()
    {
        // The user of the connection goes first, then the bus underneath it.
        m_verifier.reset();
        m_bus.reset();
    }

    void verifyReportsWhatPolkitAnswered_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<Result>("result");
        QTest::newRow("authorized") << "authorized" << Result::Verified;
        // A refusal and a failing authority both end as Failed. A dismissed prompt and a missing
        // agent keep results of their own, so that callers can tell them apart.
        QTest::newRow("not authorized") << "denied" << Result::Failed;
        QTest::newRow("prompt dismissed") << "dismissed" << Result::Cancelled;
        QTest::newRow("no agent") << "no-agent" << Result::NotSupported;
        QTest::newRow("authority fails") << "error" << Result::Failed;
    }
    void verifyReportsWhatPolkitAnswered()
    {
        QFETCH(QString, answer);
        QVERIFY(startAuthority(answer));
        // True in all rows, even with no agent or a failing check: support is judged from the
        // listed actions, not from the answer to a check.
        QCOMPARE(runTask(m_verifier->isSupported()), true);
        QTEST(runTask(m_verifier->verify("Confirm the sign-in")), "result");
        // This process asked about our action, with interaction allowed and no details (polkit
        // refuses details from a program that is not root). The authority checked pid, start
        // time and uid against /proc before answering.
        const QVariantList seen = checks();
        QCOMPARE(seen.size(), 1);
        const QVariantList check = seen.at(0).toList();
        QCOMPARE(check.mid(0, 4), (QVariantList{"unix-process", "id.norvi.desktop.verify-user", 0, 1u}));
        // The id is chosen by the verifier, so only its presence is checked. Without one the
        // prompt could not be withdrawn later.
        QVERIFY(!check.at(4).toString().isEmpty());
    }

    // Not supported only when polkit itself says so (it is absent, or our policy is not
    // installed); a bus that is missing or a listing that fails or never comes says nothing about
    // that and counts as not available right now.
    void availabilityTellsMissingFromFailing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<UserVerifier::Availability>("availability");
        QTest::addColumn<Result>("verify");
        using A = UserVerifier::Availability;
        QTest::newRow("action installed") << "ok" << A::Available << Result::Verified;
        QTest::newRow("no authority on the bus") << "none" << A::NotSupported << Result::NotSupported;
        QTest::newRow("our action not installed") << "no action" << A::NotSupported << Result::NotSupported;
        QTest::newRow("no bus") << "no bus" << A::Unavailable << Result::NotSupported;
        // Here and in the next row the listing gives no result while the check itself works.
        // verify must therefore not depend on the listing, and still succeeds.
        QTest::newRow("listing fails") << "listing error" << A::Unavailable << Result::Verified;
        QTest::newRow("listing never answers") << "listing hangs" << A::Unavailable << Result::Verified;
    }
    void availabilityTellsMissingFromFailing()
    {
        // The setup "none" matches no branch below, which leaves the bus running without any
        // authority on it.
        QFETCH(QString, setup);
        if (setup == "ok")
            QVERIFY(startAuthority("authorized"));
        if (setup == "no action")
            QVERIFY(startAuthority("authorized", {"org.example.other"}));
        if (setup == "listing error")
            QVERIFY(startAuthority("authorized", {"id.norvi.desktop.verify-user"}, "error"));
        if (setup == "listing hangs") {
            QVERIFY(startAuthority("authorized", {"id.norvi.desktop.verify-user"}, "hang"));
            // The mock never answers the listing, so this shortened limit is what ends the query.
            m_verifier->setQueryTimeout(200ms);
        }
        if (setup == "no bus")
            m_verifier = std::make_unique<PolkitUserVerifier>(QDBusConnection::connectToBus(
                QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("norvi-test-no-bus")));
        QTEST(runTask(m_verifier->availability()), "availability");
        QFETCH(UserVerifier::Availability, availability);
        // isSupported folds the states into a yes or no: Unavailable gives false just as
        // NotSupported does.
        QCOMPARE(runTask(m_verifier->isSupported()), availability == UserVerifier::Availability::Available);
        QTEST(runTask(m_verifier->verify("Confirm")), "verify");
        if (setup == "no bus") {
            // The verifier lets go of the named connection before the name is removed from Qt's
            // list of connections.
            m_verifier.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("norvi-test-no-bus"));
        }
    }

    void promptLeftOpenIsWithdrawn()
    {
        QVERIFY(startAuthority("hang"));
        // The authority never answers the check. After 300 ms the verifier gives up, reports
        // Cancelled and has to tell the authority to drop the prompt.
        m_verifier->setPromptTimeout(300ms);
        QCOMPARE(runTask(m_verifier->verify("Confirm")), Result::Cancelled);
        // The id sits at index 4 of the first recorded check. If nothing was recorded, the value()
        // calls yield an empty string and the next line fails cleanly.
        const QString cancellation = checks().value(0).toList().value(4).toString();
        QVERIFY(!cancellation.isEmpty());
        // The cancellation may reach the mock after verify has returned, so the list is polled. It
        // must hold exactly the id sent with the check.
        QTRY_COMPARE(
            m_bus->callMock(authority, authorityPath, "GetCancelled").arguments().value(0).toStringList(),
            QStringList{cancellation});
    }

    void startTimeIsReadFromProcStat_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<std::optional<quint64>>("startTime");
        // The start time is field 22 of a stat line. The pid is field 1, the name 2 and S 3, so
        // the numbers 1 to 18 fill fields 4 to 21 and 987654321 is the 22nd.
        const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654321 20 21\n";
        QTest::newRow("plain") << "4242 (NorviID)" + tail << std::optional<quint64>(987654321);
        // The name may itself contain ") ", so fields have to be counted from the last closing
        // parenthesis. Counting from the first would shift them by three and read 16 as the start
        // time.
        QTest::newRow("name with spaces and parentheses")
            << "4242 (a) b (c d)" + tail << std::optional<quint64>(987654321);
        QTest::newRow("truncated") << QByteArray("4242 (NorviID) S 1 2 3") << std::optional<quint64>();
        QTest::newRow("no name") << QByteArray("4242 NorviID S") << std::optional<quint64>();
        // Has enough fields, but x stands in the 22nd place, so the result must be empty and not
        // zero.
        QTest::newRow("not a number")
            << QByteArray("4242 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 x\n")
            << std::optional<quint64>();
    }
    void startTimeIsReadFromProcStat()
    {
        QFETCH(QByteArray, stat);
        QTEST(PolkitUserVerifier::startTimeFromStat(stat), "startTime");
    }
};

// The verifier needs an event loop for D-Bus but no display, so the test also runs on a machine
// without one.
QTEST_GUILESS_MAIN(TestPolkitUserVerifier)
#include "TestPolkitUserVerifier.moc"
