/*
 * Wraps awaited page actions so that callers get a plain yes or no instead of an exception. The
 * two attempt() overloads turn a failure into a toast, while unlockFor() turns the session's
 * verdict into a decision and passes the unavailable case to goOnWithoutVerification().
 */
#include "FeatureHelpers.h"

#include "SessionSource.h"
#include "UiLog.h"
#include "dialogs/Prompter.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"

namespace norvi {

// The parameters are taken by value so that they live in the coroutine's frame across the wait,
// where references could dangle. The action is called inside the try, so an exception thrown
// before it first suspends is caught as well.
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
    // Checked after the wait, since either object may have gone meanwhile. The result is still
    // false then; only the toast is left out.
    if (context && prompter) {
        prompter->showToast(errorText(failure), true);
    }
    co_return false;
}

QCoro::Task<bool> attempt(QPointer<QObject> context, QPointer<Prompter> prompter, QCoro::Task<> call)
{
    std::exception_ptr failure;
    try {
        // A QCoro task can be moved but not copied, so the caller gives it up to this coroutine.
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

QCoro::Task<bool> goOnWithoutVerification(QPointer<Prompter> prompter)
{
    // Without a prompter the question cannot be asked, and that counts as a refusal.
    if (!prompter) {
        co_return false;
    }
    ConfirmOptions options;
#ifdef Q_OS_WIN
    options.title = norvi::tr(QStringLiteral("Сейчас нельзя подтвердить отпечатком или PIN"),
                              QStringLiteral("Fingerprint or PIN cannot confirm this right now"));
#else
    options.title = norvi::tr(QStringLiteral("Сейчас нельзя подтвердить системным паролем"),
                              QStringLiteral("Your system password cannot confirm this right now"));
#endif
    options.message = norvi::tr(
        QStringLiteral("Системная проверка не ответила, поэтому это действие не подтверждено. "
                       "Продолжайте, только если за компьютером вы сами; иначе отмените и повторите "
                       "позже."),
        QStringLiteral("The system's verification did not answer, so this action has not been "
                       "confirmed. Go on only if you are the one at this computer; otherwise cancel "
                       "and try again later."));
    options.confirmLabel =
        norvi::tr(QStringLiteral("Продолжить без подтверждения"), QStringLiteral("Go on without confirming"));
    options.danger = true;
    co_return co_await prompter->confirm(std::move(options));
}

QCoro::Task<bool> unlockFor(QPointer<SessionSource> session, QPointer<Prompter> prompter, QString reason)
{
    if (!session) {
        co_return false;
    }
    UnlockVerdict verdict = UnlockVerdict::refused;
    try {
        verdict = co_await session->unlock(std::move(reason));
    } catch (...) {
        // The platform's prompt failing is a "no", never a crash of the page.
        qCWarning(lcUi) << "unlock failed";
        co_return false;
    }
    switch (verdict) {
    case UnlockVerdict::allowed:
        co_return true;
    case UnlockVerdict::refused:
        co_return false;
    // Only this verdict leaves the switch and reaches the question below. A refusal returns false
    // at once, so a user who was turned down is not offered a way past the check.
    case UnlockVerdict::unavailable:
        break;
    }
    co_return co_await goOnWithoutVerification(prompter);
}

} // namespace norvi
