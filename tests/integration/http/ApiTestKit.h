/*
 * Gives HTTP client tests a scripted service on a loopback server and a client wired to it.
 * FakeService answers the device challenge and session requests itself, with counters that make
 * each challenge and token predictable, and passes the rest to a function the test supplies.
 * ApiRig puts an HttpNorviApi over it, and both read the same manual clock, so a test decides when
 * a token runs out. Set the answers before starting a call, and attach a device before a call that
 * needs a token or a signature.
 */
#pragma once

#include "DeviceKey.h"
#include "RunTask.h"
#include "ScriptedHttpServer.h"
#include "api/ApiException.h"
#include "api/FormatError.h"
#include "api/HttpNorviApi.h"
#include "crypto/DeviceIdentity.h"
#include "time/ManualClock.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QTest>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace norvi::test {

// The same byte gives the same key each time, so a test can rebuild the public key and check a
// signature without passing the key around.
inline DeviceKey keyFromSeedByte(char byte)
{
    return *DeviceKey::fromSeed(QByteArray(DeviceKey::SeedSize, byte));
}

// The name is pasted in unescaped, so it must not hold a quote or a backslash.
inline QByteArray meJson(const QByteArray &displayName = "Ann")
{
    return R"({"id":"u1","handle":"ann","displayName":")" + displayName +
           R"(","email":null,"locale":"en","createdAt":"2025-01-02T03:04:05Z"})";
}

// A service that issues challenges c1, c2, ... and device tokens tok-1, tok-2, ... by itself and
// hands every other request to answer (by default 200 with "{}"). Token lifetimes are counted
// from the test's ManualClock.
class FakeService
{
public:
    FakeService()
    {
        server.setHandler([this](const RecordedRequest &request) { return route(request); });
        listening = server.listen();
    }

    ScriptedResponse route(const RecordedRequest &request)
    {
        ScriptedResponse response = routeUndated(request);
        // Added after routing, so challenge and session answers carry the date too. The C locale
        // keeps day and month names English, as HTTP requires, whatever language the test uses.
        if (dated)
            response.headers.append(
                {"Date", QLocale::c()
                                 .toString(serviceNow().toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
                                 .toLatin1() +
                             " GMT"});
        return response;
    }

    // The service's own time: the test's clock moved by serviceAheadSeconds.
    QDateTime serviceNow() const { return clock.now().addSecs(serviceAheadSeconds); }

    ScriptedResponse routeUndated(const RecordedRequest &request)
    {
        if (request.line() == "POST /api/v1/device/challenge") {
            // A fixed answer replaces the generated one and leaves the counter where it was.
            if (challengeAnswer)
                return *challengeAnswer;
            return ScriptedResponse::json(200, R"({"challenge":"c)" + QByteArray::number(++challenges) +
                                                   R"(","expiresAt":"2030-01-01T00:00:00Z"})");
        }
        if (request.line() == "POST /api/v1/device/session") {
            if (sessionAnswer)
                return *sessionAnswer;
            // Counted on the service's clock: with the service 60 seconds ahead and a lifetime of
            // 900, the token ends 960 seconds after the test's now.
            const QByteArray expiresAt =
                serviceNow().addSecs(tokenLifetimeSeconds).toUTC().toString(Qt::ISODate).toUtf8();
            return ScriptedResponse::json(200, R"({"token":"tok-)" + QByteArray::number(++tokens) +
                                                   R"(","expiresAt":")" + expiresAt +
                                                   R"(","deviceId":"d1","account":)" + meJson() + "}");
        }
        return answer ? answer(request) : ScriptedResponse::json(200, "{}");
    }

    // Requests other than challenges and sessions, in order.
    QList<RecordedRequest> calls() const
    {
        QList<RecordedRequest> result;
        for (const auto &request : server.requests()) {
            if (!request.path.startsWith("/api/v1/device/"))
                result.append(request);
        }
        return result;
    }
    int challengeRequests() const { return server.count("POST", "/api/v1/device/challenge"); }
    int sessionRequests() const { return server.count("POST", "/api/v1/device/session"); }

    ManualClock clock;
    ScriptedHttpServer server;
    std::function<ScriptedResponse(const RecordedRequest &)> answer;
    std::optional<ScriptedResponse> challengeAnswer;
    std::optional<ScriptedResponse> sessionAnswer;
    qint64 tokenLifetimeSeconds = 15 * 60;
    // Whether answers carry a Date header, and how far the service's clock is ahead of the test's.
    bool dated = false;
    qint64 serviceAheadSeconds = 0;
    int challenges = 0;
    int tokens = 0;
    bool listening = false;
};

// A client over a FakeService, with the device d1 attached unless told otherwise.
struct ApiRig
{
    explicit ApiRig(std::chrono::milliseconds headTimeout = std::chrono::seconds(30))
        : ApiRig(HttpNorviApi::Options{headTimeout})
    {}
    explicit ApiRig(HttpNorviApi::Options options)
        : api(service.server.url(), network, service.clock, options)
    {}

    void attachDevice(const QString &deviceId = QStringLiteral("d1"), char seedByte = 7)
    {
        api.attach(DeviceIdentity{keyFromSeedByte(seedByte), deviceId, service.server.url().toString()});
    }
    static QString publicKey(char seedByte = 7) { return keyFromSeedByte(seedByte).publicKey(); }

    // Declared before api, whose constructor needs the listening server's url, the network manager
    // and the clock.
    FakeService service;
    QNetworkAccessManager network;
    HttpNorviApi api;
};

} // namespace norvi::test
