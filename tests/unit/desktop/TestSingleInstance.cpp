/*
 * Tests that one instance runs per data directory and that a later launch hands its arguments to
 * it. The binary plays both sides: main sends a call with "--hold" or "--send" to launchMain, and
 * otherwise runs the tests, which start the same binary again as a child process. The first part
 * checks the encoding and decoding of the message on its own. The rest claims directories, lets
 * children or raw sockets connect, and watches messageReceived. In the test process the peer
 * timeouts follow a ManualClock, so they expire only when a test moves it.
 */
#include "InstanceMessage.h"
#include "SingleInstance.h"
#include "platform/WindowControl.h"
#include "time/Clock.h"
#include "time/ManualClock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace norvi;
using namespace std::chrono_literals;

namespace {

// The test binary started again as a launch of its own: "--hold DIR" takes the instance and runs
// until killed; "--send DIR ARGS..." is a later launch handing its arguments over. Exit codes:
// 0 handed over, 1 not taken, 2 became the running instance itself, 3 the lock failed.
int launchMain(int argc, char *argv[])
{
    // The application object has to exist before its arguments are read and before the instance
    // uses sockets.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Argument 2 is the directory; main has checked that it is there. A child runs on the system
    // clock because no test can advance time inside it.
    SingleInstance instance(args.at(2), Clock::system());
    const SingleInstance::Claim claim = instance.claim();
    if (args.at(1) == QLatin1String("--hold")) {
        if (claim != SingleInstance::Claim::Running)
            return 1;
        std::printf("running\n");
        // Standard output is a pipe here and therefore buffered. Without the flush the line would
        // stay in the buffer while exec runs, and the waiting test would never see it.
        std::fflush(stdout);
        return app.exec();
    }
    switch (claim) {
    case SingleInstance::Claim::AlreadyRunning:
        // mid(3) drops the program, the mode and the directory, so "--send DIR --minimized" hands
        // over just "--minimized". The 10 s limit stays below the 20 s that launch() waits, so a
        // failed handover still ends with its own exit code.
        return instance.sendToRunning(InstanceMessage::ofThisLaunch(args.mid(3)), 10s) ? 0 : 1;
    case SingleInstance::Claim::Running:
        return 2;
    case SingleInstance::Claim::Failed:
        return 3;
    }
    // Follows the switch for the compiler's sake; the cases above have all returned.
    return 3;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    // Runs a launch of the test binary to its end while this process keeps serving; its exit code.
    int launch(const QStringList &arguments, const QString &activationToken = {})
    {
        QProcess process;
        // Errors printed by the child appear in the output of the test run.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The session running the tests may have a token of its own, which would otherwise turn up
        // in rows that expect none.
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        // A null string, the default, leaves the variable unset. An empty string that is not null
        // would set it to nothing, which is a different case.
        if (!activationToken.isNull())
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), activationToken);
        process.setProcessEnvironment(environment);
        // Created before the start so that a child that ends at once is not missed. Waiting on the
        // spy keeps the event loop turning, which lets this process answer the child; a blocking
        // waitForFinished would leave the child without a reply.
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        if (!finished.wait(20000))
            return -1;
        // Timeout and crash both give -1, which cannot be confused with the codes 0 to 3 of
        // launchMain.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private Q_SLOTS:
    // ---- the message of a later launch

    void messageDecoding_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("plain launch") << QByteArray(R"({"version":1,"args":[]})") << true << QStringList();
        QTest::newRow("minimised launch")
            << QByteArray(R"({"version":1,"args":["--minimized"]})") << true << QStringList{"--minimized"};
        // A higher version and an unknown field are accepted, so a newer program can still reach
        // an older one that is running.
        QTest::newRow("newer version, more fields")
            << QByteArray("{\"version\":2,\"args\":[\"norviid://pair?code=x\"],\"cwd\":\"/home\"}") << true
            << QStringList{"norviid://pair?code=x"};
        QTest::newRow("unicode argument")
            << QByteArray(R"({"version":1,"args":["вход"]})") << true << QStringList{"вход"};

        QTest::newRow("empty") << QByteArray() << false << QStringList();
        QTest::newRow("garbage") << QByteArray("\x01\xff show me") << false << QStringList();
        QTest::newRow("array") << QByteArray(R"([1,"args"])") << false << QStringList();
        QTest::newRow("no version") << QByteArray(R"({"args":[]})") << false << QStringList();
        QTest::newRow("version zero") << QByteArray(R"({"version":0,"args":[]})") << false << QStringList();
        // The type matters as well as the value: "1" in quotes is not read as the number 1.
        QTest::newRow("version as text")
            << QByteArray(R"({"version":"1","args":[]})") << false << QStringList();
        // This is the largest unsigned 64-bit number. Narrowed to a signed integer it would turn
        // into -1, so the range must be checked before any conversion.
        QTest::newRow("version huge")
            << QByteArray(R"({"version":18446744073709551615,"args":[]})") << false << QStringList();
        QTest::newRow("args not a list")
            << QByteArray(R"({"version":1,"args":"--minimized"})") << false << QStringList();
        QTest::newRow("argument not text")
            << QByteArray(R"({"version":1,"args":[{"a":1}]})") << false << QStringList();
        // The byte c3 announces a two-byte character, but 28 is a plain parenthesis and cannot
        // continue it.
        QTest::newRow("ill-formed UTF-8")
            << QByteArray("{\"version\":1,\"args\":[\"\xc3\x28\"]}") << false << QStringList();
        // Only opening brackets, 4000 deep: it must be refused without exhausting the stack.
        QTest::newRow("deep nesting") << QByteArray(4000, '[') << false << QStringList();
        // 40 repeated arguments and one more make 41.
        QTest::newRow("too many arguments")
            << QByteArray("{\"version\":1,\"args\":[" + QByteArray("\"a\",").repeated(40) + "\"a\"]}")
            << false << QStringList();
        // The text alone fills maxSize, so the JSON around it pushes the line over the limit.
        QTest::newRow("over the size limit")
            << QByteArray("{\"version\":1,\"args\":[\"" + QByteArray(InstanceMessage::maxSize, 'a') + "\"]}")
            << false << QStringList();
    }
    void messageDecoding()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, accepted);
        QFETCH(QStringList, arguments);
        const std::optional<InstanceMessage> message = InstanceMessage::decode(line);
        QCOMPARE(message.has_value(), accepted);
        // Arguments are compared only for accepted lines; the empty lists in the refused rows are
        // placeholders.
        if (message)
            QCOMPARE(message->arguments, arguments);
    }

    // The desktop's token for bringing a window forward travels with the message: opaque printable
    // ASCII of a bounded size, anything else refused.
    void activationTokenDecoding_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("expected");
        // An empty token is the mark for leaving the field out, which differs from the row with an
        // empty text in quotes.
        QTest::newRow("none") << QByteArray() << true << QString();
        QTest::newRow("word") << QByteArray(R"("a1b2-c3_d4/e5:9")") << true
                              << QStringLiteral("a1b2-c3_d4/e5:9");
        // Exactly at the limit and still accepted; the next row is one character longer and
        // refused.
        QTest::newRow("longest") << "\"" + QByteArray(WindowControl::maxActivationTokenSize, 'z') + "\""
                                 << true << QString(WindowControl::maxActivationTokenSize, QLatin1Char('z'));
        QTest::newRow("too long") << "\"" + QByteArray(WindowControl::maxActivationTokenSize + 1, 'z') + "\""
                                  << false << QString();
        QTest::newRow("empty text") << QByteArray(R"("")") << false << QString();
        QTest::newRow("a number") << QByteArray("42") << false << QString();
        QTest::newRow("white space") << QByteArray(R"("a b")") << false << QString();
        // In a raw string the backslash and n stay two characters, so this is valid JSON whose
        // decoded text contains a line feed. The check has to look at the decoded text.
        QTest::newRow("control character") << QByteArray(R"("a\nb")") << false << QString();
        QTest::newRow("beyond ASCII") << QByteArray(R"("токен")") << false << QString();
    }
    void activationTokenDecoding()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, accepted);
        QFETCH(QString, expected);
        QByteArray line = R"({"version":1,"args":["--x"])";
        // For the row "a number" the finished line is
        // {"version":1,"args":["--x"],"activationToken":42}.
        if (!token.isEmpty())
            line += R"(,"activationToken":)" + token;
        line += '}';
        const std::optional<InstanceMessage> message = InstanceMessage::decode(line);
        QCOMPARE(message.has_value(), accepted);
        // A bad token makes the whole message invalid; it is not accepted with the token left out.
        if (!message)
            return;
        QCOMPARE(message->activationToken, expected);
        QCOMPARE(message->arguments, QStringList{"--x"});
        // What is read is written back the same way.
        QCOMPARE(InstanceMessage::decode(message->encode().trimmed())->activationToken, expected);
    }

    void messageRoundTripAndMinimisedRule()
    {
        InstanceMessage message;
        // The first two come close to the real switch without being it. The third brings a space,
        // a line feed and quotes, which the encoding has to escape.
        message.arguments = {"--minimized=1", "--Minimized", "norviid://pair?code=a b\n\"c\""};
        const QByteArray line = message.encode();
        QVERIFY(line.endsWith('\n'));
        // A line feed ends a message, so the one inside the third argument must be written as an
        // escape. Otherwise the receiver would cut the message there.
        QCOMPARE(line.count('\n'), 1);
        // Versioned JSON with the arguments, in that order.
        const auto json = nlohmann::ordered_json::parse(line.toStdString());
        // ordered_json keeps the keys in the order written. The plain json type sorts them, which
        // would put "args" first and make this check fail.
        QCOMPARE(QString::fromStdString(json.begin().key()), QStringLiteral("version"));
        const std::optional<InstanceMessage> decoded = InstanceMessage::decode(line.trimmed());
        QVERIFY(decoded);
        QCOMPARE(decoded->version, InstanceMessage::currentVersion);
        QCOMPARE(decoded->arguments, message.arguments);
        // Only the whole argument, spelled exactly so, keeps the running window where it is.
        QVERIFY(!decoded->minimized());
        // Added to the original message after encoding; the decoded copy above stays without it.
        message.arguments << "--minimized";
        QVERIFY(message.minimized());
    }

    // ---- one instance per user and data directory

    void laterLaunchHandsOverItsArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("tokenReceived");
        QTest::newRow("plain launch") << QStringList() << false << QString() << QString();
        QTest::newRow("minimised launch") << QStringList{"--minimized"} << true << QString() << QString();
        QTest::newRow("a link") << QStringList{"norviid://pair?code=123"} << false << QString() << QString();
        QTest::newRow("from the menu on Wayland")
            << QStringList() << false << QStringLiteral("wl-token-7") << QStringLiteral("wl-token-7");
        // The launch still succeeds, but the token does not arrive. It has to be left out before
        // sending, because a message carrying it would be refused as a whole.
        QTest::newRow("a token of the wrong shape")
            << QStringList() << false << QStringLiteral("two words") << QString();
    }
    void laterLaunchHandsOverItsArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, minimized);
        QFETCH(QString, token);
        QFETCH(QString, tokenReceived);
        QTemporaryDir dir;
        // Never advanced in this test, so a slow child cannot run into the peer timeout.
        ManualClock clock;
        SingleInstance running(dir.path(), clock);
        QCOMPARE(running.claim(), SingleInstance::Claim::Running);
        QVERIFY(running.isListening());
        QSignalSpy received(&running, &SingleInstance::messageReceived);

        QCOMPARE(launch(QStringList{"--send", dir.path()} + arguments, token), 0);
        // Compared without polling: by the time the child has ended with 0, the signal must
        // already have been emitted.
        QCOMPARE(received.size(), 1);
        const auto message = received.at(0).at(0).value<InstanceMessage>();
        QCOMPARE(message.arguments, arguments);
        QCOMPARE(message.minimized(), minimized);
        QCOMPARE(message.activationToken, tokenReceived);

        // A second object in this process sees the lock taken as well.
        SingleInstance other(dir.path(), clock);
        // Being in the same process gives no second claim, and an object that was refused must not
        // listen either.
        QCOMPARE(other.claim(), SingleInstance::Claim::AlreadyRunning);
        QVERIFY(!other.isListening());
    }

    void dataDirectoriesDoNotMeet()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        ManualClock clock;
        SingleInstance a(first.path(), clock);
        SingleInstance b(second.path(), clock);
        // The socket name is derived from the directory, so two directories can be served at once
        // without a clash.
        QVERIFY(a.serverName() != b.serverName());
        QCOMPARE(a.claim(), SingleInstance::Claim::Running);
        QCOMPARE(b.claim(), SingleInstance::Claim::Running);
        QVERIFY(a.isListening() && b.isListening());
        // The same directory by another spelling is the same instance.
        QCOMPARE(SingleInstance::serverNameFor(first.path() + "/."), a.serverName());
#ifdef Q_OS_UNIX
        // The socket lies where only this user can reach it.
        const QFileInfo place(QFileInfo(a.serverName()).absolutePath());
        // The mask leaves only the group and other bits of the directory holding the socket, and
        // none of them may be set.
        QCOMPARE(place.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
#endif
    }

    void endedInstanceFreesTheLock()
    {
        QTemporaryDir dir;
        ManualClock clock;
        {
            // The inner scope destroys the first instance, which must release the lock and the
            // server name for the next claim.
            SingleInstance first(dir.path(), clock);
            QCOMPARE(first.claim(), SingleInstance::Claim::Running);
        }
        SingleInstance next(dir.path(), clock);
        QCOMPARE(next.claim(), SingleInstance::Claim::Running);
    }

    void lockOfAKilledProcessIsTakenOver()
    {
        QTemporaryDir dir;
        QProcess holder;
        // A separate process is needed because the test has to end the holder without its
        // destructors running.
        holder.start(QCoreApplication::applicationFilePath(), {"--hold", dir.path()});
        QVERIFY(holder.waitForStarted());
        // A started process has not necessarily claimed anything yet. The printed line shows that
        // it has.
        QTRY_VERIFY(holder.canReadLine());
        QCOMPARE(holder.readLine(), QByteArray("running\n"));
        ManualClock clock;
        SingleInstance blocked(dir.path(), clock);
        QCOMPARE(blocked.claim(), SingleInstance::Claim::AlreadyRunning);

        // A crash leaves the lock file and the socket behind.
        holder.kill();
        QVERIFY(holder.waitForFinished());
        // Confirms that the leftover is really there, so the claim below takes over an existing
        // lock file and does not merely find an empty directory.
        QVERIFY(QFileInfo::exists(dir.filePath("instance.lock")));

        SingleInstance next(dir.path(), clock);
        QCOMPARE(next.claim(), SingleInstance::Claim::Running);
        // The dead process may also have left its socket, which must not keep the new instance
        // from listening.
        QVERIFY(next.isListening());
        QSignalSpy received(&next, &SingleInstance::messageReceived);
        QCOMPARE(launch({"--send", dir.path()}), 0);
        QCOMPARE(received.size(), 1);
    }

    void unusableDataDirectoryFails()
    {
        QTemporaryDir dir;
        ManualClock clock;
        // Neither "missing" nor "deeper" exists. The claim reports Failed, not AlreadyRunning, so
        // a caller can tell a bad directory from a running instance.
        SingleInstance instance(dir.filePath("missing/deeper"), clock);
        QCOMPARE(instance.claim(), SingleInstance::Claim::Failed);
        QVERIFY(!instance.isListening());
    }

    // ---- a hostile local peer

    void hostilePeerIsDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage line") << QByteArray("show\n");
        QTest::newRow("wrong shape") << QByteArray(R"({"version":1,"args":[1]})"
                                                   "\n");
        // No line feed ever comes, so reading on until the end of the line would let the buffer
        // grow without limit.
        QTest::newRow("oversized, no end") << QByteArray(InstanceMessage::maxSize + 4096, 'x');
        QTest::newRow("oversized line") << QByteArray(InstanceMessage::maxSize + 10, ' ') + "\n";
        // The length is given because the bytes start with a zero; measured as a C string they
        // would be empty.
        QTest::newRow("binary") << QByteArray("\0\xff\xfe\n", 4);
        QTest::newRow("silent") << QByteArray();
        // A valid message apart from the missing line feed. It counts as unfinished and must not
        // be delivered when the time runs out.
        QTest::newRow("no end of line") << QByteArray(R"({"version":1,"args":[]})");
    }
    void hostilePeerIsDropped()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        ManualClock clock;
        SingleInstance running(dir.path(), clock);
        QCOMPARE(running.claim(), SingleInstance::Claim::Running);
        QSignalSpy received(&running, &SingleInstance::messageReceived);

        QLocalSocket peer;
        peer.connectToServer(running.serverName());
        QVERIFY(peer.waitForConnected(5000));
        // An established connection does not mean the instance has accepted it yet. The active
        // timer shows that it has; advancing the clock earlier would not count towards this peer's
        // timeout.
        QTRY_COMPARE(clock.activeTimers(), 1);
        peer.write(bytes);
        // Whatever it sent, a peer that sends no message is let go after a while at the latest.
        clock.advance(SingleInstance::peerTimeout);
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);
        // "ok" would tell the sender that its message was taken, so a dropped peer must not
        // receive it.
        QVERIFY(!peer.readAll().contains("ok"));

        // The instance still serves the next launch.
        QCOMPARE(launch({"--send", dir.path()}), 0);
        // The one message is from the real launch, so nothing of the dropped peer was delivered
        // late.
        QCOMPARE(received.size(), 1);
    }

    void tooManyPeersAreTurnedAway()
    {
        QTemporaryDir dir;
        ManualClock clock;
        SingleInstance running(dir.path(), clock);
        QCOMPARE(running.claim(), SingleInstance::Claim::Running);
        QSignalSpy received(&running, &SingleInstance::messageReceived);

        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int i = 0; i < SingleInstance::maxPeers; ++i) {
            // Sockets cannot be copied or moved, so the vector holds pointers. It also keeps the
            // connections open while the limit is tested.
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(running.serverName());
            QVERIFY(idle.back()->waitForConnected(5000));
        }
        // One timer runs per accepted peer, so this waits until the instance has taken all of them
        // and is at its limit.
        QTRY_COMPARE(clock.activeTimers(), SingleInstance::maxPeers);
        QLocalSocket extra;
        extra.connectToServer(running.serverName());
        QTRY_COMPARE(extra.state(), QLocalSocket::UnconnectedState);
        // Turning the extra peer away must not cost any of the earlier ones its place.
        for (const auto &socket : idle)
            QCOMPARE(socket->state(), QLocalSocket::ConnectedState);

        // Once the idle peers time out, a launch gets through again.
        clock.advance(SingleInstance::peerTimeout);
        for (const auto &socket : idle)
            QTRY_COMPARE(socket->state(), QLocalSocket::UnconnectedState);
        // Needs a free place, so it succeeds only if the timed-out peers no longer count towards
        // the limit.
        QCOMPARE(launch({"--send", dir.path(), "--minimized"}), 0);
        QCOMPARE(received.size(), 1);
    }
};

// Written by hand in place of a QTEST_MAIN macro, because a child launch must branch off before Qt
// Test reads the arguments; it would not know "--hold" or "--send".
int main(int argc, char *argv[])
{
    // The count is checked first, so argv[1] exists for the comparison and launchMain finds its
    // directory at index 2.
    if (argc >= 3 && (qstrcmp(argv[1], "--hold") == 0 || qstrcmp(argv[1], "--send") == 0))
        return launchMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestSingleInstance.moc"
