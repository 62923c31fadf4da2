#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <utility>

namespace norvi {

using LogCategory = const QLoggingCategory &(*)();

// Lets task run on its own, for work nobody waits for (a refresh, a cleanup, a tray action, an
// action a QML button started). A failure is not lost: it is logged to category as
// "<what> failed: ..." in the words of describeFailure, so nothing secret reaches the log, and goes
// no further. The task's own object may die while it runs: the task checks that after every wait
// (a QPointer to itself), and nothing here touches it once it has ended.
void runDetached(QCoro::Task<> task, LogCategory category, const char *what);

namespace detail {
template <typename T> QCoro::Task<> withoutResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

// The same for a task whose result (an action's "it went through") nobody reads. (A QCoro::Task<>
// takes the plain overload above, which wins over this template.)
template <typename T> void runDetached(QCoro::Task<T> task, LogCategory category, const char *what)
{
    runDetached(detail::withoutResult(std::move(task)), category, what);
}

} // namespace norvi
