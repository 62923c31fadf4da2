#pragma once

#include "CallsInFlight.h"
#include "ServerProcess.h"
#include "SessionFakes.h"
#include "api/HttpNorviApi.h"
#include "fakes/FakeComputerInfo.h"
#include "fakes/FakeUserVerifier.h"
#include "push/Realtime.h"
#include "state/Enrollment.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/ManualClock.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace norvi::test {

using Json = nlohmann::ordered_json;

// A session over the real HTTP client and the reference service running as a child process.
// The client's clock is manual (set to the real time), so polling, back-off and time limits move
// only when a test advances it; the service's clock moves through its control API.
struct ServiceRig
{
    // The protective wait of a contact recovery on the service.
    static constexpr qint64 RecoveryWaitSeconds = 600;

    explicit ServiceRig(const QStringList &serverOptions = {})
    {
        started = server.start(
            QStringList{QStringLiteral("--recovery-wait"), QString::number(RecoveryWaitSeconds)} +
            serverOptions);
        if (started)
            api = std::make_unique<HttpNorviApi>(server.url(), network, clock, HttpNorviApi::Options{});
        if (api)
            makeSession();
    }
    ~ServiceRig()
    {
        endCallsInFlight(network);
        session.reset();
        api.reset();
    }

    // A new session object over the same stores, as after a restart of the program.
    void makeSession()
    {
        session.reset();
        IdSession::Services services;
        services.api = api.get();
        services.deviceBox = std::make_unique<FakeBox>(deviceStore);
        services.recoveryBox = std::make_unique<FakeBox>(recoveryStore);
        services.clock = &clock;
        services.random = &RandomSource::system();
        services.verifier = &verifier;
        services.computerInfo = &computerInfo;
        services.settings = &settings;
        session = std::make_unique<IdSession>(std::move(services));
    }

    // The first start of the program on this computer and an account made from it, as the welcome
    // screen makes it, then its realtime channel online. false, with the reason in why, when a
    // step failed.
    bool signUp(const QString &name, const QString &handle)
    {
        if (!started)
            return failed(server.failure());
        auto init = start(session->init());
        if (!init->settle())
            return failed(QStringLiteral("the session's init did not end"));
        if (session->status() != SessionStatus::signedOut)
            return failed(QStringLiteral("the session did not start signed out"));
        auto created = start(session->enrollment().createAccount(name, std::nullopt, handle));
        if (!created->settle(15000) || created->summary() != QLatin1String("ok"))
            return failed(QStringLiteral("creating the account: ") + created->detail());
        if (session->status() != SessionStatus::signedIn)
            return failed(QStringLiteral("the session is not signed in after the sign-up"));
        if (!QTest::qWaitFor([this] { return session->realtime()->isOnline(); }, 15000))
            return failed(QStringLiteral("the realtime channel did not come online"));
        return true;
    }
    bool failed(const QString &reason)
    {
        why = reason;
        return false;
    }

    // An account made on the service by "somebody else", with a phone that can approve.
    Json createAccount(const QString &handle)
    {
        return server.control("POST", QStringLiteral("/accounts"),
                              Json{{"handle", handle.toStdString()},
                                   {"displayName", "Vera"},
                                   {"locale", "en"},
                                   {"device", "Phone"}});
    }
    Json account(const QString &handle)
    {
        return server.control("GET", QStringLiteral("/accounts/") + handle);
    }
    // The device's entry in the account as the service sees it; null when not listed.
    Json deviceEntry(const QString &handle, const QString &deviceId)
    {
        for (const Json &device : account(handle).value("devices", Json::array())) {
            if (device.value("id", std::string()) == deviceId.toStdString())
                return device;
        }
        return Json();
    }

    // Advances the client's clock in steps, so that pings and their answers keep pace. The
    // service is another process: after each step the loop runs for a moment of real time, or a
    // long advance would outrun every answer on the way (a pong, an inbox refresh), the channel
    // would drop and reconnect, and the reconnect would measure the service's time afresh against
    // a client clock that has run ahead of it. Nothing here can be awaited instead: the client
    // shows no sign of an answer that is still on its way.
    void advanceClient(std::chrono::milliseconds total,
                       std::chrono::milliseconds step = std::chrono::seconds(1))
    {
        for (auto done = std::chrono::milliseconds(0); done < total; done += step) {
            clock.advance(std::min(step, total - done));
            QTest::qWait(kAnswerPace);
        }
    }
    static constexpr int kAnswerPace = 3; // ms of real time per step

    ServerProcess server;
    bool started = false;
    QString why; // why signUp() failed, for QVERIFY2
    ManualClock clock{QDateTime::currentDateTime()};
    QNetworkAccessManager network;
    std::unique_ptr<HttpNorviApi> api;
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("settings.json"))};
    fakes::FakeUserVerifier verifier;
    fakes::FakeComputerInfo computerInfo{QStringLiteral("Test PC")};
    std::shared_ptr<StoreState> deviceStore = std::make_shared<StoreState>();
    std::shared_ptr<StoreState> recoveryStore = std::make_shared<StoreState>();
    std::unique_ptr<IdSession> session;
};

} // namespace norvi::test
