#pragma once

#include "api/ApiException.h"
#include "api/Models.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroSignal>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace norvi::test {

// One call to the fake service that stays open until the test answers it.
class PendingCall : public QObject
{
    Q_OBJECT
public:
    bool answered = false;
    std::exception_ptr error;

    void succeed()
    {
        answered = true;
        Q_EMIT done();
    }
    void fail(std::exception_ptr e)
    {
        error = std::move(e);
        answered = true;
        Q_EMIT done();
    }
    void fail(const QString &code) { fail(std::make_exception_ptr(ApiException(code, QString(), 409))); }

    QCoro::Task<> wait()
    {
        if (!answered)
            co_await qCoro(this, &PendingCall::done);
        if (error)
            std::rethrow_exception(error);
    }

Q_SIGNALS:
    void done();
};

// The two service calls of the create account page. Each call waits until the test answers it,
// so the test decides the order in which answers arrive.
class FakeAccountService
{
public:
    struct Check
    {
        QString handle;
        std::optional<HandleCheck> answer;
        std::unique_ptr<PendingCall> call = std::make_unique<PendingCall>();
    };
    struct Creation
    {
        QString displayName;
        std::optional<QString> email;
        QString handle;
        std::unique_ptr<PendingCall> call = std::make_unique<PendingCall>();
    };

    FakeAccountService() = default;
    FakeAccountService(const FakeAccountService &) = delete;
    FakeAccountService &operator=(const FakeAccountService &) = delete;
    // A call the test left unanswered fails, so the coroutine waiting on it ends instead of
    // staying suspended for ever. Its answer arrives through a queued signal: delivered here.
    ~FakeAccountService()
    {
        const auto failUnanswered = [](PendingCall &call) {
            if (!call.answered)
                call.fail(QStringLiteral("TEST_ENDED"));
        };
        for (const auto &check : std::as_const(checks))
            failUnanswered(*check->call);
        for (const auto &creation : std::as_const(creations))
            failUnanswered(*creation->call);
        QCoreApplication::sendPostedEvents();
    }

    QList<std::shared_ptr<Check>> checks;
    QList<std::shared_ptr<Creation>> creations;

    auto checker()
    {
        return [this](QString handle) -> QCoro::Task<HandleCheck> {
            auto check = std::make_shared<Check>();
            check->handle = handle;
            checks.append(check);
            co_await check->call->wait();
            co_return *check->answer;
        };
    }
    auto creator()
    {
        return [this](QString displayName, std::optional<QString> email, QString handle) -> QCoro::Task<> {
            auto creation = std::make_shared<Creation>();
            creation->displayName = displayName;
            creation->email = email;
            creation->handle = handle;
            creations.append(creation);
            co_await creation->call->wait();
        };
    }

    // Answers the check with the index (-1: the last one).
    void answer(int index, bool valid, bool available)
    {
        auto &check = checks[index < 0 ? checks.size() - 1 : index];
        check->answer = HandleCheck{valid, available};
        check->call->succeed();
    }
};

} // namespace norvi::test
