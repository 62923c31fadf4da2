/*
 * Sets up an identity session against an HTTP service whose answers the test writes itself. The
 * free functions build JSON bodies and responses; ScriptedService looks a request up by method and
 * path in a table of routes and calls the one it finds; SessionRig points the real client at that
 * service and meets the session's other needs with fakes. Stores, clock and service belong to the
 * rig and outlive a session, so makeSession() can replace the session and keep the state. Routes
 * that matter to the start have to be set before the session's init().
 */
#pragma once

#include "CallsInFlight.h"
#include "ScriptedHttpServer.h"
#include "SessionFakes.h"
#include "api/ApiException.h"
#include "api/FormatError.h"
#include "api/HttpNorviApi.h"
#include "crypto/DeviceIdentity.h"
#include "fakes/FakeComputerInfo.h"
#include "fakes/FakeUserVerifier.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/ManualClock.h"

#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace norvi::test {

using Json = nlohmann::ordered_json;

// ---- The scripted service ------------------------------------------------------------------

inline ScriptedResponse jsonAnswer(const Json &json, int status = 200)
{
    return ScriptedResponse::json(status, QByteArray::fromStdString(json.dump()));
}
// The code is put between the quotes as it is, so it must need no JSON escaping: NOT_FOUND gives
// {"error":{"code":"NOT_FOUND","message":"refused"}}.
inline ScriptedResponse errorAnswer(int status, const QByteArray &code)
{
    return ScriptedResponse::json(status, R"({"error":{"code":")" + code + R"(","message":"refused"}})");
}
// The connection closes without an answer: the client reports NETWORK.
inline ScriptedResponse dropped()
{
    ScriptedResponse response;
    response.mode = ScriptedResponse::Mode::Close;
    return response;
}
// The head at once, the body when the test calls releaseHeldBodies().
inline ScriptedResponse held(ScriptedResponse response)
{
    response.mode = ScriptedResponse::Mode::HeadFirst;
    return response;
}

inline Json meJson(const QString &locale = QStringLiteral("en"),
                   const QString &handle = QStringLiteral("ann"))
{
    return Json{{"id", "u1"},       {"handle", handle.toStdString()}, {"displayName", "Ann"},
                {"email", nullptr}, {"locale", locale.toStdString()}, {"createdAt", "2025-01-02T03:04:05Z"}};
}
inline Json enrolledJson(const QString &deviceId = QStringLiteral("d1"),
                         std::optional<QString> recoveryKey = std::nullopt,
                         const QString &locale = QStringLiteral("en"))
{
    Json json{{"token", "tok-enrolled"},
              {"expiresAt", "2030-01-01T00:00:00Z"},
              {"deviceId", deviceId.toStdString()},
              {"account", meJson(locale)}};
    // Without a key the member is left out altogether, not set to null.
    if (recoveryKey)
        json["recoveryKey"] = recoveryKey->toStdString();
    return json;
}
// The times are fixed, two minutes apart, and do not follow the rig's clock.
inline Json approvalJson(const QString &id)
{
    return Json{{"id", id.toStdString()},
                {"clientName", "Mail"},
                {"numbers", {12, 47, 85}},
                {"target", "web"},
                {"ip", "203.0.113.5"},
                {"createdAt", "2025-03-07T09:05:00Z"},
                {"expiresAt", "2025-03-07T09:07:00Z"}};
}
inline Json assistJson(const QString &id)
{
    return Json{{"id", id.toStdString()},
                {"handle", "bob"},
                {"displayName", "Bob"},
                {"approvals", 1},
                {"needed", 2},
                {"createdAt", "2025-03-07T09:00:00Z"},
                {"expiresAt", "2025-03-09T09:00:00Z"},
                {"answered", false}};
}

// A loopback service answering by "METHOD /path" from routes the test sets. Device challenges
// and tokens are answered by default, as are an account, an empty inbox and a refused websocket
// upgrade (so the realtime channel keeps retrying quietly). Anything unscripted gets NOT_FOUND.
class ScriptedService
{
public:
    using Route = std::function<ScriptedResponse(const RecordedRequest &)>;

    ScriptedService()
    {
        // With this handler in place the server does not read its own queue, so enqueue() on it
        // has no effect; answers are scripted through the routes.
        server.setHandler([this](const RecordedRequest &request) { return answer(request); });
        listening = server.listen();
        // These are ordinary routes: a later on() or sequence() for the same line replaces them.
        on("POST /api/v1/device/challenge",
           jsonAnswer(Json{{"challenge", "c1"}, {"expiresAt", "2030-01-01T00:00:00Z"}}));
        on("POST /api/v1/device/session", jsonAnswer(enrolledJson()));
        on("GET /api/v1/me", jsonAnswer(meJson()));
        on("GET /api/v1/approvals", jsonAnswer(Json::array()));
        on("GET /api/v1/assist", jsonAnswer(Json::array()));
        on("GET /api/v1/ws", errorAnswer(404, "NOT_FOUND"));
    }

    // The key must equal RecordedRequest::line(), which is the method, a space and the path
    // without its query: a route for "GET /api/v1/me" also answers "GET /api/v1/me?x=1".
    void on(const QByteArray &line, Route route) { routes.insert(line, std::move(route)); }
    void on(const QByteArray &line, ScriptedResponse response)
    {
        routes.insert(line, [response](const RecordedRequest &) { return response; });
    }
    // Answers in turn; after the last one, the fallback.
    void sequence(const QByteArray &line, QList<ScriptedResponse> answers, ScriptedResponse fallback)
    {
        // Copying a std::function copies its captures, so the queue sits behind a shared pointer
        // and copies of the route draw from the same one. With answers A and B and fallback C,
        // four requests get A, B, C, C.
        auto queue = std::make_shared<QList<ScriptedResponse>>(std::move(answers));
        routes.insert(line, [queue, fallback](const RecordedRequest &) {
            return queue->isEmpty() ? fallback : queue->takeFirst();
        });
    }

    int count(const QByteArray &line) const
    {
        int n = 0;
        for (const auto &request : server.requests())
            n += request.line() == line ? 1 : 0;
        return n;
    }
    // Returns copies in order of arrival, which stay valid when the server's record grows or is
    // cleared.
    QList<RecordedRequest> requests(const QByteArray &line) const
    {
        QList<RecordedRequest> result;
        for (const auto &request : server.requests()) {
            if (request.line() == line)
                result.append(request);
        }
        return result;
    }
    // The JSON body of the last request on this line.
    Json lastBody(const QByteArray &line) const
    {
        // Null means that no such request came; a body that is not JSON gives a discarded value.
        const auto list = requests(line);
        return list.isEmpty() ? Json() : Json::parse(list.last().body.toStdString(), nullptr, false);
    }

    ScriptedHttpServer server;
    QHash<QByteArray, Route> routes;
    bool listening = false;

private:
    ScriptedResponse answer(const RecordedRequest &request)
    {
        const auto it = routes.constFind(request.line());
        return it != routes.constEnd() ? (*it)(request) : errorAnswer(404, "NOT_FOUND");
    }
};

// ordered_json keeps members in the order of the parsed text, so a test can check the exact order
// in which the client wrote them. Anything but an object gives an empty list.
inline QStringList memberNames(const Json &json)
{
    QStringList names;
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it)
            names.append(QString::fromStdString(it.key()));
    }
    return names;
}

// ---- The session under test ----------------------------------------------------------------

// A session over the real HTTP client and the scripted service, with fakes for the platform,
// a manual clock and settings in a temporary directory.
struct SessionRig
{
    // Members are initialised in the order of their declaration: the service is already listening,
    // and clock and network exist, when api takes them, and dir exists when the settings path is
    // made from it. Reordering the declarations would break this.
    SessionRig()
        : api(service.server.url(), network, clock, HttpNorviApi::Options{})
        , settings(dir.filePath(QStringLiteral("settings.json")))
    {
        makeSession();
    }
    ~SessionRig()
    {
        endCallsInFlight(network);
        // The session first: it stops its channel and its flows before the client goes.
        session.reset();
    }

    void makeSession()
    {
        // The old session is destroyed before the new one is built, so two never use the same
        // stores and client at once.
        session.reset();
        IdSession::Services services;
        services.api = &api;
        services.deviceBox = std::make_unique<FakeBox>(deviceStore);
        services.recoveryBox = std::make_unique<FakeBox>(recoveryStore);
        services.clock = &clock;
        services.random = &random;
        services.verifier = &verifier;
        services.computerInfo = &computerInfo;
        services.settings = &settings;
        session = std::make_unique<IdSession>(std::move(services));
    }

    // A seed of one repeated byte makes the key reproducible: keyOf(3) is the key storeIdentity()
    // saves by default.
    static DeviceKey keyOf(char byte) { return *DeviceKey::fromSeed(QByteArray(DeviceKey::SeedSize, byte)); }

    // Puts an identity in the device store, as an earlier enrollment would have.
    void storeIdentity(const QString &deviceId = QStringLiteral("d1"), char seedByte = 3)
    {
        // The box is a local that the save works on, so the task has to settle before this
        // function returns.
        auto box = FakeBox(deviceStore);
        auto saved =
            start(DeviceIdentity{keyOf(seedByte), deviceId, service.server.url().toString()}.save(box));
        QVERIFY(saved->settle());
    }

    // A session that has started with a stored identity and taken its first inbox: one
    // approval "a1" and one assist request "s1".
    void signIn()
    {
        // Set before init(), since the default routes would answer with empty lists and the wait
        // at the end would run out.
        service.on("GET /api/v1/approvals", jsonAnswer(Json::array({approvalJson(QStringLiteral("a1"))})));
        service.on("GET /api/v1/assist", jsonAnswer(Json::array({assistJson(QStringLiteral("s1"))})));
        storeIdentity();
        auto init = start(session->init());
        QVERIFY(init->settle());
        QCOMPARE(init->summary(), QStringLiteral("ok"));
        QCOMPARE(session->status(), SessionStatus::signedIn);
        // Being signed in does not mean that the inbox is there yet; the macro keeps the event
        // loop running until both lists are filled or its time is up.
        QTRY_VERIFY(!session->approvals().isEmpty() && !session->assists().isEmpty());
    }

    QString settingsLocaleOnDisk() const
    {
        // Reads the file and not the settings object, so it shows what has really been saved. A
        // missing or malformed file, or one without a locale, gives a null string.
        QFile file(settings.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const Json json = Json::parse(file.readAll().toStdString(), nullptr, false);
        return json.is_object() && json.contains("locale")
                   ? QString::fromStdString(json["locale"].get<std::string>())
                   : QString();
    }

    ManualClock clock;
    ScriptedService service;
    QNetworkAccessManager network;
    HttpNorviApi api;
    QTemporaryDir dir;
    AppSettings settings;
    fakes::FakeUserVerifier verifier;
    FixedRandom random;
    fakes::FakeComputerInfo computerInfo{QStringLiteral("Ann's PC")};
    std::shared_ptr<StoreState> deviceStore = std::make_shared<StoreState>();
    std::shared_ptr<StoreState> recoveryStore = std::make_shared<StoreState>();
    std::unique_ptr<IdSession> session;
};

} // namespace norvi::test

// Stands outside the namespace, as the macro requires, and lets a ScriptedResponse be a column of
// a data-driven test.
Q_DECLARE_METATYPE(norvi::test::ScriptedResponse)
