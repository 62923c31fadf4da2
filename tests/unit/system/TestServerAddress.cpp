/*
 * Checks which server addresses a client may use, first as plain decisions and then against a real
 * socket. The table-driven slots feed address strings to ServerAddress::check and
 * ServerAddress::sameService and compare each answer with its row. The last slot listens on a
 * non-loopback address of this computer, points HttpNorviApi and Realtime at it over plain http,
 * and counts what arrives. Both calls must throw, and the count must still be zero at the end.
 */
#include "RunTask.h"
#include "api/ApiException.h"
#include "api/HttpNorviApi.h"
#include "push/Realtime.h"
#include "system/ServerAddress.h"
#include "time/ManualClock.h"

#include "RandomSource.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QtTest>

using namespace norvi;
using norvi::test::runTask;
using Verdict = ServerAddress::Verdict;

namespace {

// An address of this computer that is not loopback, to stand for a computer elsewhere on the
// network: a listener there counts every connection that would have left.
QHostAddress outsideAddress()
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
            !address.isLinkLocal())
            return address;
    }
    // A null address tells the caller to skip its test, as on a computer with no network.
    return {};
}

} // namespace

class TestServerAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once and then runs check() once for each row; the shared name is what ties
    // the two together.
    void check_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("https anywhere") << "https://id.example.test" << Verdict::allowed;
        QTest::newRow("https with port and path") << "https://id.example.test:8443/base/" << Verdict::allowed;
        QTest::newRow("upper-case scheme") << "HTTPS://id.example.test" << Verdict::allowed;
        QTest::newRow("wss") << "wss://id.example.test/api/v1/ws" << Verdict::allowed;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080" << Verdict::allowed;
        QTest::newRow("http to 127.3.4.5") << "http://127.3.4.5" << Verdict::allowed;
        QTest::newRow("http to ::1") << "http://[::1]:8080" << Verdict::allowed;
        QTest::newRow("http to localhost") << "http://localhost:8080" << Verdict::allowed;
        // The final dot only marks the name as fully qualified, and host names ignore case, so
        // this is still localhost.
        QTest::newRow("http to LOCALHOST.") << "http://LOCALHOST.:8080" << Verdict::allowed;
        QTest::newRow("http to IPv4-mapped loopback") << "http://[::ffff:127.0.0.1]:8080" << Verdict::allowed;
        QTest::newRow("ws to loopback") << "ws://127.0.0.1:8080/api/v1/ws" << Verdict::allowed;

        QTest::newRow("http to a host name") << "http://id.example.test" << Verdict::insecure;
        QTest::newRow("http to a LAN address") << "http://192.168.1.10:8080" << Verdict::insecure;
        QTest::newRow("http to 128.0.0.1") << "http://128.0.0.1" << Verdict::insecure;
        // The wildcard address is not in the loopback range, even though some systems connect it
        // to this computer.
        QTest::newRow("http to 0.0.0.0") << "http://0.0.0.0:8080" << Verdict::insecure;
        // Comparing only the start of the host with "localhost" would let this through; the next
        // row does the same for its end.
        QTest::newRow("http to a localhost lookalike")
            << "http://localhost.example.test" << Verdict::insecure;
        QTest::newRow("http to a subdomain of localhost") << "http://evil.localhost" << Verdict::insecure;
        // Everything before the @ is user information, so the host here is id.example.test.
        QTest::newRow("http with loopback as user")
            << "http://127.0.0.1@id.example.test" << Verdict::insecure;
        QTest::newRow("http to IPv6 elsewhere") << "http://[2001:db8::1]" << Verdict::insecure;
        QTest::newRow("ws elsewhere") << "ws://id.example.test/api/v1/ws" << Verdict::insecure;

        QTest::newRow("ftp") << "ftp://id.example.test" << Verdict::unsupportedScheme;
        // The host is local, but the scheme alone decides.
        QTest::newRow("file") << "file://localhost/etc/passwd" << Verdict::unsupportedScheme;
        QTest::newRow("empty") << "" << Verdict::notUrl;
        // The third slash starts the path, which leaves the host empty.
        QTest::newRow("no host") << "https:///path" << Verdict::notUrl;
        // Without a scheme this parses as a relative path, so it counts as no URL rather than as
        // an unsupported scheme.
        QTest::newRow("relative") << "id.example.test" << Verdict::notUrl;
    }
    void check()
    {
        QFETCH(QString, url);
        QTEST(ServerAddress::check(QUrl(url)), "verdict");
    }

    void sameService_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("identical") << "https://id.example.test"
                                   << "https://id.example.test" << true;
        QTest::newRow("trailing slash") << "https://id.example.test/"
                                        << "https://id.example.test" << true;
        QTest::newRow("case of host and scheme") << "HTTPS://ID.Example.TEST"
                                                 << "https://id.example.test" << true;
        // 443 is the default port of https, so writing it out changes nothing.
        QTest::newRow("default port written") << "https://id.example.test:443"
                                              << "https://id.example.test" << true;
        QTest::newRow("other host") << "https://id.example.test"
                                    << "https://id.example.org" << false;
        QTest::newRow("other port") << "http://127.0.0.1:8080"
                                    << "http://127.0.0.1:8081" << false;
        // Host and port are equal here, so only the scheme can tell the two apart.
        QTest::newRow("other scheme") << "http://localhost:8080"
                                      << "https://localhost:8080" << false;
        QTest::newRow("other path") << "https://id.example.test/a"
                                    << "https://id.example.test/b" << false;
    }
    void sameService()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QTEST(ServerAddress::sameService(a, b), "same");
    }

    // A client given a plain http address of another computer (however it got it) sends
    // nothing: no challenge, no token, no proof, no handshake.
    void aClientNeverSendsToAnInsecureAddress()
    {
        const QHostAddress outside = outsideAddress();
        if (outside.isNull())
            QSKIP("this computer has no address but loopback");
        QTcpServer listener;
        // No port is given, so the system picks a free one; serverPort() knows it only after this
        // call.
        QVERIFY(listener.listen(outside));
        int connections = 0;
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left.
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                ++connections;
                socket->abort();
                socket->deleteLater();
            }
        });
        const QUrl base(QStringLiteral("http://%1:%2").arg(outside.toString()).arg(listener.serverPort()));
        // Guards the rest of the test: if this address were allowed, a connection to it would
        // prove nothing.
        QCOMPARE(ServerAddress::check(base), Verdict::insecure);

        QNetworkAccessManager network;
        ManualClock clock;
        HttpNorviApi api(base, network, clock, HttpNorviApi::Options{});
        // The fixed seed gives the same key on every run, and the identity names the same address
        // as the client.
        api.attach(DeviceIdentity{*DeviceKey::fromSeed(QByteArray(32, '\x07')), QStringLiteral("d1"),
                                  base.toString()});
        try {
            runTask(api.me());
            QFAIL("the call went through");
        } catch (const ApiException &error) {
            // No HTTP answer has status 0. The listener drops connections without answering, so
            // this alone does not show that nothing was sent; the count below does.
            QCOMPARE(error.status(), 0);
        }
        try {
            runTask(api.deviceToken());
            QFAIL("a token came back");
        } catch (const ApiException &) {
        }

        Realtime channel(api, clock, RandomSource::system());
        channel.start();
        // Moves the manual clock five minutes on without waiting, so that retries due by then get
        // their chance to connect.
        clock.advance(std::chrono::minutes(5));
        // Each try of the channel ends before it reaches the network; had a call gone out, its
        // failure could only have come back after the listener had counted it.
        QCoreApplication::processEvents();
        QCOMPARE(connections, 0);
        QVERIFY(!channel.isOnline());
    }
};

// Sets up an application object without a GUI, which the sockets and processEvents() need.
QTEST_GUILESS_MAIN(TestServerAddress)
#include "TestServerAddress.moc"
