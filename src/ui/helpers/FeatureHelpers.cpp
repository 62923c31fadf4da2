#include "FeatureHelpers.h"

#include "SessionSource.h"
#include "UiLog.h"
#include "dialogs/Prompter.h"
#include "logic/ErrorText.h"

namespace norvi {

QCoro::Task<bool> attempt(QPointer<QObject> context, QPointer<Prompter> prompter,
                          std::function<QCoro::Task<>()> action)
{
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    if (context && prompter) {
        prompter->showToast(errorText(failure), true);
    }
    co_return false;
}

QCoro::Task<bool> attempt(QPointer<QObject> context, QPointer<Prompter> prompter, QCoro::Task<> call)
{
    std::exception_ptr failure;
    try {
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    if (context && prompter) {
        prompter->showToast(errorText(failure), true);
    }
    co_return false;
}

QCoro::Task<bool> unlockFor(QPointer<SessionSource> session, QString reason)
{
    if (!session) {
        co_return false;
    }
    try {
        co_return co_await session->unlock(std::move(reason));
    } catch (...) {
        // The platform's prompt failing is a "no", never a crash of the page.
        qCWarning(lcUi) << "unlock failed";
        co_return false;
    }
}

} // namespace norvi
