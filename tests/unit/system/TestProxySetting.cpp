#include "api/http/ProxySetting.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QTest>

using norvi::ProxySetting;
using Kind = ProxySetting::Kind;

class TestProxySetting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void applyReachesCallsAndSockets_data();
    void applyReachesCallsAndSockets();
};

void TestProxySetting::parse_data()
{
    QTest::addColumn<QVariant>("value"); // invalid: no "proxy" member
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("refused");

    QTest::newRow("no member") << QVariant() << Kind::system << "" << 0 << false;
    QTest::newRow("system") << QVariant("system") << Kind::system << "" << 0 << false;
    QTest::newRow("none") << QVariant("none") << Kind::none << "" << 0 << false;
    QTest::newRow("address") << QVariant("http://proxy:3128") << Kind::fixed << "proxy" << 3128 << false;
    QTest::newRow("address with a slash")
        << QVariant(" http://10.0.0.1:8080/ ") << Kind::fixed << "10.0.0.1" << 8080 << false;
    QTest::newRow("no port is 80") << QVariant("http://proxy") << Kind::fixed << "proxy" << 80 << false;
    QTest::newRow("another word") << QVariant("auto") << Kind::system << "" << 0 << true;
    QTest::newRow("empty") << QVariant("") << Kind::system << "" << 0 << true;
    QTest::newRow("no scheme") << QVariant("proxy:3128") << Kind::system << "" << 0 << true;
    QTest::newRow("https proxy") << QVariant("https://proxy:3128") << Kind::system << "" << 0 << true;
    QTest::newRow("socks") << QVariant("socks5://proxy:1080") << Kind::system << "" << 0 << true;
    QTest::newRow("password in the file")
        << QVariant("http://ann:secret@proxy:3128") << Kind::system << "" << 0 << true;
    QTest::newRow("a path") << QVariant("http://proxy:3128/pac") << Kind::system << "" << 0 << true;
    QTest::newRow("port 0") << QVariant("http://proxy:0") << Kind::system << "" << 0 << true;
    QTest::newRow("port out of range") << QVariant("http://proxy:70000") << Kind::system << "" << 0 << true;
}

void TestProxySetting::parse()
{
    QFETCH(QVariant, value);
    QFETCH(Kind, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, refused);

    QString problem;
    const std::optional<QString> setting = value.isValid() ? std::optional(value.toString()) : std::nullopt;
    const ProxySetting parsed = ProxySetting::parse(setting, &problem);
    QCOMPARE(parsed.kind, kind);
    QCOMPARE(!problem.isEmpty(), refused);
    // The sentence goes to the log: it never repeats what was written, password or not.
    QVERIFY(!problem.contains(QLatin1String("secret")));
    if (kind == Kind::fixed) {
        QCOMPARE(parsed.proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(parsed.proxy.hostName(), host);
        QCOMPARE(int(parsed.proxy.port()), port);
    }
}

void TestProxySetting::applyReachesCallsAndSockets_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("systemConfiguration");
    QTest::addColumn<bool>("throughProxy");

    QTest::newRow("system") << "system" << int(QNetworkProxy::DefaultProxy) << true << false;
    QTest::newRow("none") << "none" << int(QNetworkProxy::NoProxy) << false << false;
    QTest::newRow("address") << "http://127.0.0.1:3128" << int(QNetworkProxy::HttpProxy) << false << true;
}

void TestProxySetting::applyReachesCallsAndSockets()
{
    QFETCH(QString, value);
    QFETCH(int, type);
    QFETCH(bool, systemConfiguration);
    QFETCH(bool, throughProxy);

    // No proxy in this test's environment, whatever the machine has.
    for (const char *name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    QNetworkAccessManager network;
    const ProxySetting setting = ProxySetting::parse(value);
    setting.apply(network);
    QCOMPARE(int(network.proxy().type()), type);
    QCOMPARE(int(setting.socketProxy().type()), type);
    QCOMPARE(QNetworkProxyFactory::usesSystemConfiguration(), systemConfiguration);
    // A named proxy is used for the service on loopback too.
    QCOMPARE(ProxySetting::goesThroughProxy(network.proxy(),
                                            QUrl(QStringLiteral("http://127.0.0.1:8080/api/v1/me"))),
             throughProxy);
    QNetworkProxyFactory::setUseSystemConfiguration(false);
}

QTEST_GUILESS_MAIN(TestProxySetting)
#include "TestProxySetting.moc"
