// Calls and the realtime channel of a signed-in session reach the reference service through a
// real HTTP proxy on loopback (tinyproxy), named in the settings; a proxy that stops is named as
// the reason, not the service; a proxy that wants credentials gets them once the user gave them.

#include "ServiceRig.h"
#include "TinyProxy.h"

#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/http/ProxyCredentials.h"
#include "api/http/ProxySetting.h"
#include "push/ConnectionStatus.h"
#include "push/Realtime.h"

#include <QFile>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QTimer>

using namespace norvi;
using namespace norvi::test;
using namespace std::chrono_literals;

namespace {

// The user's answers to the question for the proxy's credentials, in turn (a cancel when none is
// left), and the proxies asked for; what is remembered goes to a store in memory.
struct ScriptedAnswers
{
    QList<std::optional<ProxyCredentials::Answer>> answers;
    QStringList asked;
    std::optional<QByteArray> stored;

    void attach(ProxyCredentials &credentials)
    {
        credentials.setAsk([this](QString host) -> QCoro::Task<std::optional<ProxyCredentials::Answer>> {
            asked.append(host);
            co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
        ProxyCredentials::Store store;
        store.read = [this]() -> QCoro::Task<std::optional<QByteArray>> { co_return stored; };
        store.write = [this](QByteArray value) -> QCoro::Task<bool> {
            stored = value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value);
            co_return true;
        };
        credentials.setStore(std::move(store));
    }
};

ProxyCredentials::Answer login(const QString &user, const QString &password, bool remember = false)
{
    return ProxyCredentials::Answer{{user, password}, remember};
}

struct Stage
{
    // Outlives the client that asks it.
    ProxyCredentials credentials;
    ScriptedAnswers user;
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

    bool signUp() { return rig.signUp(QStringLiteral("Vera"), QStringLiteral("vera")) || failed(rig.why); }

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

    // The same for a call that needs no account.
    QString openCallFails()
    {
        auto call = start(rig.api->checkHandle(QStringLiteral("vera")));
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
    void credentialsAskedOnceThenThrough();
    void cancelledQuestionLeavesTheProxyNamed();
    void wrongCredentialsAreAskedForAgain();
    void rememberedCredentialsAreUsedAtStart();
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

void TestProxyService::credentialsAskedOnceThenThrough()
{
    if (TinyProxy::program().isEmpty())
        QSKIP("tinyproxy is not installed (scripts/install-deps)");
    Stage stage;
    QVERIFY2(stage.startProxy(QStringLiteral("ann"), QStringLiteral("proxy-pass")), qPrintable(stage.why));
    stage.user.attach(stage.credentials);
    stage.user.answers.append(login(QStringLiteral("ann"), QStringLiteral("proxy-pass")));
    stage.rig.api->setProxyCredentials(&stage.credentials);
    QSignalSpy changed(&stage.credentials, &ProxyCredentials::changed);

    // Several calls wanting credentials at once make one question; those the proxy turned away
    // before the answer fail as before, the proxy named.
    QList<std::shared_ptr<Outcome<HandleCheck>>> calls;
    for (int i = 0; i < 3; ++i)
        calls.append(start(stage.rig.api->checkHandle(QStringLiteral("vera"))));
    int refused = 0;
    for (const auto &call : calls) {
        QVERIFY(call->settle(15000));
        if (!call->value) {
            QCOMPARE(call->summary(), QString(ErrorCode::proxyRefused));
            ++refused;
        }
    }
    QVERIFY(refused >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 5000);
    QCOMPARE(stage.user.asked, QStringList{QStringLiteral("127.0.0.1:%1").arg(stage.proxy.port())});
    // Given for this run only: nothing reaches the store.
    QVERIFY(!stage.user.stored);

    // From here the calls and the websocket go through.
    QVERIFY2(stage.signUp(), qPrintable(stage.why));
    QTRY_VERIFY_WITH_TIMEOUT(stage.realtime().isOnline(), 15000);
    QCOMPARE(stage.callFails(), QString());
    const Json web = stage.rig.server.control("POST", QStringLiteral("/accounts/vera/signin"),
                                              Json{{"clientName", "Firefox"}, {"product", "mail"}});
    QVERIFY(!web.value("requestId", std::string()).empty());
    QTRY_VERIFY_WITH_TIMEOUT(!stage.rig.session->approvals().isEmpty(), 10000);
    QVERIFY2(stage.proxy.log().contains(QStringLiteral("CONNECT %1").arg(stage.service())),
             qPrintable(stage.proxy.log()));
    QCOMPARE(stage.user.asked.size(), 1);

    // The password is kept nowhere on disk by the program.
    QFile settings(stage.rig.dir.filePath(QStringLiteral("settings.json")));
    if (settings.open(QIODevice::ReadOnly))
        QVERIFY(!settings.readAll().contains("proxy-pass"));
}

void TestProxyService::cancelledQuestionLeavesTheProxyNamed()
{
    if (TinyProxy::program().isEmpty())
        QSKIP("tinyproxy is not installed (scripts/install-deps)");
    Stage stage;
    QVERIFY2(stage.startProxy(QStringLiteral("ann"), QStringLiteral("proxy-pass")), qPrintable(stage.why));
    stage.user.attach(stage.credentials);
    stage.rig.api->setProxyCredentials(&stage.credentials);

    QCOMPARE(stage.openCallFails(), QString(ErrorCode::proxyRefused));
    QTRY_COMPARE_WITH_TIMEOUT(stage.user.asked.size(), 1, 5000);
    QTRY_VERIFY(!stage.credentials.isAsking());
    // Cancelled: the calls keep failing with the proxy named, and nobody is asked again.
    QCOMPARE(stage.openCallFails(), QString(ErrorCode::proxyRefused));
    QCOMPARE(stage.openCallFails(), QString(ErrorCode::proxyRefused));
    // A question the refusals called for is put from the event loop, on a zero timer started
    // while the call was refused: one of the test's own, started after, fires after it.
    bool putByNow = false;
    QTimer::singleShot(0, &stage.credentials, [&] { putByNow = true; });
    QTRY_VERIFY(putByNow);
    QVERIFY(!stage.credentials.isAsking());
    QCOMPARE(stage.user.asked.size(), 1);

    // "Reconnect now" lets the question be put again.
    stage.user.answers.append(login(QStringLiteral("ann"), QStringLiteral("proxy-pass")));
    stage.credentials.askAgain();
    QCOMPARE(stage.openCallFails(), QString(ErrorCode::proxyRefused));
    QTRY_VERIFY_WITH_TIMEOUT(stage.credentials.hasCredentials(), 5000);
    QCOMPARE(stage.user.asked.size(), 2);
    QCOMPARE(stage.openCallFails(), QString());
}

void TestProxyService::wrongCredentialsAreAskedForAgain()
{
    if (TinyProxy::program().isEmpty())
        QSKIP("tinyproxy is not installed (scripts/install-deps)");
    Stage stage;
    QVERIFY2(stage.startProxy(QStringLiteral("ann"), QStringLiteral("proxy-pass")), qPrintable(stage.why));
    stage.user.attach(stage.credentials);
    stage.user.answers.append(login(QStringLiteral("ann"), QStringLiteral("wrong"), true));
    stage.user.answers.append(login(QStringLiteral("ann"), QStringLiteral("proxy-pass")));
    stage.rig.api->setProxyCredentials(&stage.credentials);

    QCOMPARE(stage.openCallFails(), QString(ErrorCode::proxyRefused));
    QTRY_VERIFY_WITH_TIMEOUT(stage.credentials.hasCredentials(), 5000);
    QVERIFY(stage.user.stored);
    // The proxy turns them down: forgotten (the store too), and the user asked once more.
    QCOMPARE(stage.openCallFails(), QString(ErrorCode::proxyRefused));
    QTRY_COMPARE_WITH_TIMEOUT(stage.user.asked.size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(stage.credentials.hasCredentials(), 5000);
    QVERIFY(!stage.user.stored);
    QCOMPARE(stage.openCallFails(), QString());
    QCOMPARE(stage.user.asked.size(), 2);
}

void TestProxyService::rememberedCredentialsAreUsedAtStart()
{
    if (TinyProxy::program().isEmpty())
        QSKIP("tinyproxy is not installed (scripts/install-deps)");
    Stage stage;
    QVERIFY2(stage.startProxy(QStringLiteral("ann"), QStringLiteral("proxy-pass")), qPrintable(stage.why));
    stage.user.attach(stage.credentials);
    stage.user.stored = ProxyCredentials::encode({QStringLiteral("ann"), QStringLiteral("proxy-pass")});
    stage.rig.api->setProxyCredentials(&stage.credentials);
    auto load = start(stage.credentials.load());
    QVERIFY(load->settle());
    QCOMPARE(stage.openCallFails(), QString());
    QVERIFY(stage.user.asked.isEmpty());
}

QTEST_GUILESS_MAIN(TestProxyService)
#include "TestProxyService.moc"
