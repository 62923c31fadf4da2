#pragma once

#include <QCoroTask>
#include <QTest>

#include <memory>
#include <optional>

// Runs a coroutine to its end while the event loop turns; no value when it did not end within the
// limit (the test then fails on the missing value).
template <typename T> std::optional<T> finish(QCoro::Task<T> task, int limitMs = 20000)
{
    auto result = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await t;
    }(std::move(task), result);
    (void)QTest::qWaitFor([&] { return result->has_value(); }, limitMs);
    return *result;
}
