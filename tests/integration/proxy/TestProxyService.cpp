// Calls and the realtime channel of a signed-in session reach the reference service through a
// real HTTP proxy on loopback (tinyproxy), named in the settings; a proxy that stops is named as
// the reason, not the service.

#include "ServiceRig.h"
#include "TinyProxy.h"

#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/http/ProxySetting.h"
#include "push/ConnectionStatus.h"
#include "push/Realtime.h"

#include <QNetworkProxyFactory>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

struct Stage
{
    ServiceRig rig;
    TinyProxy proxy;
    QString why;

    Realtime &realtime() { return *rig.session->realtime(); }

    // The proxy started (with credentials when given) and named as the settings would name it.
    bool startProxy(const QString &user = {}, const QString &password = {})
    {
        if (!rig.started)
            return failed(rig.server.failure());
        if (const QString problem = proxy.start(user, password); !problem.isEmpty())
            return failed(problem);
        QString problem;
        const ProxySetting setting = ProxySetting::parse(proxy.url(), &problem);
        if (setting.kind != ProxySetting::Kind::fixed)
            return failed(QStringLiteral("the proxy's address was refused: ") + problem);
        setting.apply(rig.network);
        return true;
    }

    bool signUp()
    {
        auto init = start(rig.session->init());
        if (!init->settle())
            return failed(QStringLiteral("the session's init did not end"));
        auto created = start(rig.session->enrollment().createAccount(QStringLiteral("Vera"), std::nullopt,
                                                                     QStringLiteral("vera")));
        if (!created->settle(15000) || created->summary() != QLatin1String("ok"))
            return failed(QStringLiteral("creating the account: ") + created->detail());
        return true;
    }

    bool failed(const QString &reason)
    {
        why = reason;
        return false;
    }

    // The code of the failure of one call, empty when it went through.
    QString callFails()
    {
        auto call = start(rig.api->me());
        if (!call->settle(15000))
            return QStringLiteral("unsettled");
        return call->value ? QString() : call->summary();
    }

    QString service() const { return QStringLiteral("127.0.0.1:%1").arg(rig.server.port()); }
};

} // namespace

class TestProxyService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QNetworkProxyFactory::setUseSystemConfiguration(false); }
    void callsAndChannelGoThroughTheProxy();
    void stoppedProxyIsNamed();
    void proxyWantingCredentialsIsNamed();
};

void TestProxyService::callsAndChannelGoThroughTheProxy()
{
    if (TinyProxy::program().isEmpty())
        QSKIP("tinyproxy is not installed (scripts/install-deps)");
    Stage stage;
    QVERIFY2(stage.startProxy(), qPrintable(stage.why));
    QVERIFY2(stage.signUp(), qPrintable(stage.why));
    QTRY_VERIFY_WITH_TIMEOUT(stage.realtime().isOnline(), 15000);
    QCOMPARE(stage.callFails(), QString());

    // Loopback is not exempt: the proxy forwarded the calls and tunnelled the websocket.
    const QString log = stage.proxy.log();
    QVERIFY2(log.contains(QStringLiteral("http://%1/api/v1/").arg(stage.service())), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("CONNECT %1").arg(stage.service())), qPrintable(log));

    // Events come through the tunnel.
    const Json web = stage.rig.server.control("POST", QStringLiteral("/accounts/vera/signin"),
                                              Json{{"clientName", "Firefox"}, {"product", "mail"}});
    const QString id = QString::fromStdString(web.value("requestId", std::string()));
    QVERIFY(!id.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!stage.rig.session->approvals().isEmpty(), 10000);
    QCOMPARE(stage.rig.session->approvals().constFirst().id, id);
}

void TestProxyService::stoppedProxyIsNamed()
{
    if (TinyProxy::program().isEmpty())
        QSKIP("tinyproxy is not installed (scripts/install-deps)");
    Stage stage;
    QVERIFY2(stage.startProxy(), qPrintable(stage.why));
    QVERIFY2(stage.signUp(), qPrintable(stage.why));
    QTRY_VERIFY_WITH_TIMEOUT(stage.realtime().isOnline(), 15000);

    stage.proxy.stop();
    QCOMPARE(stage.callFails(), QString(ErrorCode::proxyRefused));
    stage.realtime().reconnectNow();
    QTRY_COMPARE_WITH_TIMEOUT(stage.realtime().state(), Realtime::State::waiting, 10000);
    QCOMPARE(stage.realtime().offline(), Realtime::Offline::proxyRefused);
    QVERIFY(ConnectionStatus::of(&stage.realtime(), true)
                .startsWith(QStringLiteral("Offline: the proxy refused · next attempt at ")));

    // The proxy back, the next attempt goes through.
    QVERIFY2(stage.proxy.start({}, {}, stage.proxy.port()).isEmpty(), "the proxy did not start again");
    stage.realtime().reconnectNow();
    QTRY_VERIFY_WITH_TIMEOUT(stage.realtime().isOnline(), 10000);
    QCOMPARE(stage.realtime().offline(), Realtime::Offline::none);
    QCOMPARE(stage.callFails(), QString());
}

void TestProxyService::proxyWantingCredentialsIsNamed()
{
    if (TinyProxy::program().isEmpty())
        QSKIP("tinyproxy is not installed (scripts/install-deps)");
    Stage stage;
    QVERIFY2(stage.startProxy(QStringLiteral("ann"), QStringLiteral("proxy-pass")), qPrintable(stage.why));
    // Credentials nobody gave: the proxy's refusal is named, never a bare "no connection".
    auto check = start(stage.rig.api->checkHandle(QStringLiteral("vera")));
    QVERIFY(check->settle(15000));
    QCOMPARE(check->summary(), QString(ErrorCode::proxyRefused));
    QVERIFY(!check->detail().contains(QLatin1String("proxy-pass")));
}

QTEST_GUILESS_MAIN(TestProxyService)
#include "TestProxyService.moc"
