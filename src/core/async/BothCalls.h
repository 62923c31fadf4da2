#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace norvi {

// Waits for two calls that are already on their way (a page's load asks for both before it awaits
// either). Both are always awaited, so neither is left running unobserved; the first failure is
// rethrown once both have ended.
template <typename A, typename B>
QCoro::Task<std::pair<A, B>> bothCalls(QCoro::Task<A> first, QCoro::Task<B> second)
{
    std::exception_ptr failure;
    std::optional<A> a;
    std::optional<B> b;
    try {
        a.emplace(co_await std::move(first));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        b.emplace(co_await std::move(second));
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::pair<A, B>(std::move(*a), std::move(*b));
}

} // namespace norvi
