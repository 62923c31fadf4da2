#pragma once

#include "RandomSource.h"
#include "ScriptedHttpServer.h"
#include "api/ApiException.h"
#include "api/FormatError.h"
#include "api/HttpNorviApi.h"
#include "crypto/DeviceIdentity.h"
#include "crypto/ProtectionError.h"
#include "crypto/SecretBox.h"
#include "crypto/SecretStoreError.h"
#include "platform/UserVerifier.h"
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

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace norvi::test {

using Json = nlohmann::ordered_json;

// ---- Running a coroutine from a test ------------------------------------------------------

// The state of a call started by start(): settled once the task returns or throws.
template <typename T> struct Outcome
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    bool settle(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return done; }, timeoutMs);
    }
    // "ok", "pending", "ApiException(CODE, status): message", or the error's type.
    QString summary() const
    {
        if (!error)
            return done ? QStringLiteral("ok") : QStringLiteral("pending");
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            return e.code();
        } catch (const FormatError &) {
            return QStringLiteral("FormatError");
        } catch (const ProtectionError &) {
            return QStringLiteral("ProtectionError");
        } catch (const SecretStoreError &) {
            return QStringLiteral("SecretStoreError");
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

// Starts a call without waiting for it, so the test keeps control of the clock and the service.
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

// ---- Fakes of the platform -----------------------------------------------------------------

// What a protected store holds, shared by every FakeBox over it, so that a session made again
// finds what the previous one left.
struct StoreState
{
    std::optional<QString> content;
    bool failRead = false; // like a file sealed for another user
    bool failWrite = false;
    bool failRemove = false;
    int writes = 0;
    int removes = 0;
};

class FakeBox final : public SecretBox
{
public:
    explicit FakeBox(std::shared_ptr<StoreState> state)
        : m_state(std::move(state))
    {}

    QCoro::Task<std::optional<QString>> read() override
    {
        if (m_state->failRead)
            throw ProtectionError::unprotectFailed();
        co_return std::optional<QString>(m_state->content);
    }
    QCoro::Task<> write(QString text) override
    {
        if (m_state->failWrite)
            throw SecretStoreError(QStringLiteral("Cannot write the test store"));
        m_state->content = std::move(text);
        ++m_state->writes;
        co_return;
    }
    QCoro::Task<> remove() override
    {
        if (m_state->failRemove)
            throw SecretStoreError(QStringLiteral("Cannot remove the test store"));
        m_state->content.reset();
        ++m_state->removes;
        co_return;
    }

private:
    std::shared_ptr<StoreState> m_state;
};

class FakeVerifier final : public UserVerifier
{
public:
    bool supported = true;
    bool supportedFails = false;
    bool verifyFails = false;
    Result result = Result::Verified;
    int supportedCalls = 0;
    int verifyCalls = 0;
    QString lastReason;

    QCoro::Task<bool> isSupported() override
    {
        ++supportedCalls;
        if (supportedFails)
            throw std::runtime_error("platform failure");
        co_return supported;
    }
    QCoro::Task<Result> verify(QString reason) override
    {
        ++verifyCalls;
        lastReason = reason;
        if (verifyFails)
            throw std::runtime_error("platform failure");
        co_return result;
    }
};

// Every random byte is the same, so keys and their seeds are known to the test.
class FixedRandom final : public RandomSource
{
public:
    char byte = 7;
    void fill(void *buffer, qsizetype size) override { std::memset(buffer, byte, size_t(size)); }
};

// ---- The scripted service ------------------------------------------------------------------

inline ScriptedResponse jsonAnswer(const Json &json, int status = 200)
{
    return ScriptedResponse::json(status, QByteArray::fromStdString(json.dump()));
}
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
    if (recoveryKey)
        json["recoveryKey"] = recoveryKey->toStdString();
    return json;
}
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
        server.setHandler([this](const RecordedRequest &request) { return answer(request); });
        listening = server.listen();
        on("POST /api/v1/device/challenge",
           jsonAnswer(Json{{"challenge", "c1"}, {"expiresAt", "2030-01-01T00:00:00Z"}}));
        on("POST /api/v1/device/session", jsonAnswer(enrolledJson()));
        on("GET /api/v1/me", jsonAnswer(meJson()));
        on("GET /api/v1/approvals", jsonAnswer(Json::array()));
        on("GET /api/v1/assist", jsonAnswer(Json::array()));
        on("GET /api/v1/ws", errorAnswer(404, "NOT_FOUND"));
    }

    void on(const QByteArray &line, Route route) { routes.insert(line, std::move(route)); }
    void on(const QByteArray &line, ScriptedResponse response)
    {
        routes.insert(line, [response](const RecordedRequest &) { return response; });
    }
    // Answers in turn; after the last one, the fallback.
    void sequence(const QByteArray &line, QList<ScriptedResponse> answers, ScriptedResponse fallback)
    {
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
    SessionRig()
        : api(service.server.url(), network, clock, HttpNorviApi::Options{})
        , settings(dir.filePath(QStringLiteral("settings.json")))
    {
        makeSession();
    }
    ~SessionRig()
    {
        // The session first: it stops its channel and its flows before the client goes.
        session.reset();
    }

    void makeSession()
    {
        session.reset();
        IdSession::Services services;
        services.api = &api;
        services.deviceBox = std::make_unique<FakeBox>(deviceStore);
        services.recoveryBox = std::make_unique<FakeBox>(recoveryStore);
        services.clock = &clock;
        services.random = &random;
        services.verifier = &verifier;
        services.computerName = [this] { return computerName; };
        services.settings = &settings;
        session = std::make_unique<IdSession>(std::move(services));
    }

    static DeviceKey keyOf(char byte) { return *DeviceKey::fromSeed(QByteArray(DeviceKey::SeedSize, byte)); }

    // Puts an identity in the device store, as an earlier enrollment would have.
    void storeIdentity(const QString &deviceId = QStringLiteral("d1"), char seedByte = 3)
    {
        auto box = FakeBox(deviceStore);
        auto saved =
            start(DeviceIdentity{keyOf(seedByte), deviceId, service.server.url().toString()}.save(box));
        QVERIFY(saved->settle());
    }

    // A session that has started with a stored identity and taken its first inbox: one
    // approval "a1" and one assist request "s1".
    void signIn()
    {
        service.on("GET /api/v1/approvals", jsonAnswer(Json::array({approvalJson(QStringLiteral("a1"))})));
        service.on("GET /api/v1/assist", jsonAnswer(Json::array({assistJson(QStringLiteral("s1"))})));
        storeIdentity();
        auto init = start(session->init());
        QVERIFY(init->settle());
        QCOMPARE(init->summary(), QStringLiteral("ok"));
        QCOMPARE(session->status(), SessionStatus::signedIn);
        QTRY_VERIFY(!session->approvals().isEmpty() && !session->assists().isEmpty());
    }

    QString settingsLocaleOnDisk() const
    {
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
    FakeVerifier verifier;
    FixedRandom random;
    QString computerName = QStringLiteral("Ann's PC");
    std::shared_ptr<StoreState> deviceStore = std::make_shared<StoreState>();
    std::shared_ptr<StoreState> recoveryStore = std::make_shared<StoreState>();
    std::unique_ptr<IdSession> session;
};

} // namespace norvi::test

Q_DECLARE_METATYPE(norvi::test::ScriptedResponse)
Q_DECLARE_METATYPE(std::optional<QString>)
