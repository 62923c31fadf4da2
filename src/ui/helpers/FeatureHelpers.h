#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace norvi {

class Prompter;
class SessionSource;

// Runs an action of a page and reports its failure: true when it completed, false when it threw.
// On failure an error toast with errorText() is shown, but only while context (the page or its
// view model) still exists; a failure that arrives after the user left shows nothing. Nothing is
// rethrown; the caller stops on false and shows its own success message on true.
QCoro::Task<bool> attempt(QPointer<QObject> context, QPointer<Prompter> prompter,
                          std::function<QCoro::Task<>()> action);
// The same for a call already made (its task is awaited here).
QCoro::Task<bool> attempt(QPointer<QObject> context, QPointer<Prompter> prompter, QCoro::Task<> call);

// Asks the session to unlock for one sensitive action; callers act only on true. No session
// means no. When the setting asks for verification but the platform cannot be asked right now,
// the prompter says why and the user may go on once they have read it (no prompter: no).
QCoro::Task<bool> unlockFor(QPointer<SessionSource> session, QPointer<Prompter> prompter, QString reason);
// The question behind that last case, for a caller that has the verdict already.
QCoro::Task<bool> goOnWithoutVerification(QPointer<Prompter> prompter);

} // namespace norvi
