#pragma once

#include "api/ApiException.h"
#include "api/FormatError.h"
#include "crypto/ProtectionError.h"
#include "crypto/SecretStoreError.h"

#include <QString>
#include <QTest>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// The one way a test runs a coroutine. start() leaves the test in control of the clock and the
// peers while the call is open and tells how it ended; runTask() is the short form for a call that
// simply has to finish. A call that never ends fails the test instead of hanging it, and an
// exception reaches the test instead of being lost in a detached coroutine.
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

    // "ok", "pending", the code of an ApiException, or the error's type.
    QString summary() const { return describe(false); }
    // The same with the whole "ApiException(CODE, status): message".
    QString detail() const { return describe(true); }

private:
    QString describe(bool whole) const
    {
        if (!error)
            return done ? QStringLiteral("ok") : QStringLiteral("pending");
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            return whole ? e.toString() : e.code();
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

// What a call of QCoro::Task<> settles with.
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

// Starts the call and returns at its first suspension; the outcome fills in when it ends.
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

// Runs the call to its end and hands back its result, or rethrows what it threw (QTest reports
// an exception as the test's failure). A call still open after the limit throws as well.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto outcome = start(std::move(task));
    if (!outcome->settle(int(limit.count())))
        throw std::runtime_error("the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto outcome = start(std::move(task));
    if (!outcome->settle(int(limit.count())))
        throw std::runtime_error("the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

} // namespace norvi::test
