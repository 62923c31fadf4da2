#pragma once

#include "DeviceKey.h"
#include "ScriptedHttpServer.h"
#include "api/ApiException.h"
#include "api/FormatError.h"
#include "api/HttpNorviApi.h"
#include "crypto/DeviceIdentity.h"
#include "time/ManualClock.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace norvi::test {

// The state of a call started by start(): settled once the task returns or throws.
template <typename T> struct Outcome
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // Waits (processing events) until the call has settled; false when it did not in time.
    bool settle(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return done; }, timeoutMs);
    }

    std::optional<ApiException> apiError() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const ApiException &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }

    // "ApiException(CODE, status): message", "FormatError", "other failure" or "ok".
    QString summary() const
    {
        if (!error)
            return done ? QStringLiteral("ok") : QStringLiteral("pending");
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            return e.toString();
        } catch (const FormatError &) {
            return QStringLiteral("FormatError");
        } catch (...) {
            return QStringLiteral("other failure");
        }
    }
};

struct Nothing
{};

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

inline QCoro::Task<> drive(QCoro::Task<> task, std::shared_ptr<Outcome<Nothing>> outcome)
{
    try {
        co_await std::move(task);
        outcome->value.emplace();
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Starts a call without waiting for it, so the test keeps control of the clock and the server.
template <typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    drive(std::move(task), outcome);
    return outcome;
}

inline std::shared_ptr<Outcome<Nothing>> start(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome<Nothing>>();
    drive(std::move(task), outcome);
    return outcome;
}

inline DeviceKey keyFromSeedByte(char byte)
{
    return *DeviceKey::fromSeed(QByteArray(DeviceKey::SeedSize, byte));
}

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
        if (request.line() == "POST /api/v1/device/challenge") {
            if (challengeAnswer)
                return *challengeAnswer;
            return ScriptedResponse::json(200, R"({"challenge":"c)" + QByteArray::number(++challenges) +
                                                   R"(","expiresAt":"2030-01-01T00:00:00Z"})");
        }
        if (request.line() == "POST /api/v1/device/session") {
            if (sessionAnswer)
                return *sessionAnswer;
            const QByteArray expiresAt =
                clock.now().addSecs(tokenLifetimeSeconds).toUTC().toString(Qt::ISODate).toUtf8();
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
    int challenges = 0;
    int tokens = 0;
    bool listening = false;
};

// A client over a FakeService, with the device d1 attached unless told otherwise.
struct ApiRig
{
    explicit ApiRig(std::chrono::milliseconds headTimeout = std::chrono::seconds(30))
        : api(service.server.url(), network, service.clock, HttpNorviApi::Options{headTimeout})
    {}

    void attachDevice(const QString &deviceId = QStringLiteral("d1"), char seedByte = 7)
    {
        api.attach(DeviceIdentity{keyFromSeedByte(seedByte), deviceId, service.server.url().toString()});
    }
    static QString publicKey(char seedByte = 7) { return keyFromSeedByte(seedByte).publicKey(); }

    FakeService service;
    QNetworkAccessManager network;
    HttpNorviApi api;
};

} // namespace norvi::test
