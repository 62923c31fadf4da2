#include "Detached.h"

#include "DescribeFailure.h"

namespace norvi {

namespace {

QCoro::Task<> logFailure(QCoro::Task<> task, LogCategory category, const char *what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(category).noquote() << what << "failed:" << describeFailure(std::current_exception());
    }
}

} // namespace

void runDetached(QCoro::Task<> task, LogCategory category, const char *what)
{
    // The returned task is dropped on purpose: the coroutine keeps running and frees itself.
    logFailure(std::move(task), category, what);
}

} // namespace norvi
