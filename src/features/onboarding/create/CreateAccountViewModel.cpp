/*
 * Runs the state behind the account creation form. Each edit of the handle restarts a timer, the
 * timer starts an asynchronous check, and the answer is used only while the generation counter
 * still has the value the check began with. Submission sends trimmed inputs through a callback and
 * sorts a failure into a taken handle, a storage failure or an error code. The texts and flags
 * shown are computed from this state when read, so one changed signal refreshes them together.
 */
#include "CreateAccountViewModel.h"

#include "EmailRule.h"
#include "OnboardingLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "kit/HandleRules.h"
#include "kit/StorageFailure.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

namespace norvi {

namespace {

// Empty when apiErrorOf finds no ApiException in the error; submitAsync logs that case as "other".
QString codeOf(const std::exception_ptr &error)
{
    const std::optional<ApiException> apiError = apiErrorOf(error);
    return apiError ? apiError->code() : QString();
}

} // namespace

CreateAccountViewModel::CreateAccountViewModel(QObject *parent)
    : QObject(parent)
{
    // Must come first: setClock creates m_timer, which setHandleText uses without a null check.
    setClock(&Clock::system());
    // The texts are read in the current language, so a change of language shows at once.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &CreateAccountViewModel::changed);
}

CreateAccountViewModel::~CreateAccountViewModel() = default;

void CreateAccountViewModel::setSession(IdSession *session)
{
    const bool changedSession = m_session != session;
    m_session = session;
    if (changedSession)
        Q_EMIT sessionChanged();
    // With the callbacks emptied, a check ends in Unknown and a submission in an internal error,
    // because both coroutines throw and catch that case themselves.
    if (!session) {
        m_checker = nullptr;
        m_creator = nullptr;
        m_unsavedKeySource = nullptr;
        return;
    }
    setClock(&session->clock());
    // The callbacks can outlive the session, so they hold a weak pointer and test it each time
    // they are called.
    QPointer<IdSession> guard(session);
    // Each call is made into a named task before it is awaited: this compiler destroys
    // temporaries inside a co_await expression twice.
    m_checker = [guard](QString handle) -> QCoro::Task<HandleCheck> {
        if (!guard)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<HandleCheck> call = guard->api().checkHandle(handle);
        co_return co_await std::move(call);
    };
    m_creator = [guard](QString displayName, std::optional<QString> email, QString handle) -> QCoro::Task<> {
        if (!guard)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<> call = guard->enrollment().createAccount(displayName, email, handle);
        co_await std::move(call);
    };
    m_unsavedKeySource = [guard]() -> QString {
        if (!guard || guard->status() == SessionStatus::signedIn)
            return QString();
        return guard->pendingRecoveryKey().value_or(QString());
    };
}

void CreateAccountViewModel::setClock(Clock *clock)
{
    if (clock == m_clock)
        return;
    // A waiting check moves to the new timer and waits the full delay again: if the clock is
    // replaced 300 ms after a keystroke, the check runs 750 ms after it. On the first call there
    // is no timer yet, hence the null test.
    const bool pending = m_timer && m_timer->isActive();
    delete m_timer;
    m_clock = clock;
    m_timer = clock->createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &CreateAccountViewModel::checkNow);
    if (pending)
        m_timer->start(kCheckDelay);
}

void CreateAccountViewModel::setHandleText(const QString &text)
{
    // The raw text is compared, not the handle, so adding a trailing space still counts as a
    // change and starts a new check.
    if (text == m_handleText)
        return;
    m_handleText = text;
    // Two cancellations are needed: stopping the timer drops a check that has not begun, and
    // raising the generation voids one already waiting for its answer. If "anna" is sent at
    // generation 1 and the user types on to "anna1", the counter is 2 and the answer for "anna" is
    // ignored.
    m_timer->stop();
    ++m_generation;
    m_errorCode.reset();
    // A recovery key on screen stays there until the page is left.
    if (unsavedRecoveryKey().isEmpty())
        m_storageFailed = false;
    const QString current = handle();
    if (current.isEmpty()) {
        m_handleState = HandleState::Empty;
    } else if (!isValidHandle(current)) {
        // Settled here without asking the service; the timer stays stopped. "ab" ends up here,
        // since the rule needs at least three characters.
        m_handleState = HandleState::Invalid;
    } else {
        m_handleState = HandleState::Checking;
        m_timer->start(kCheckDelay);
    }
    Q_EMIT changed();
}

// Like setEmail, this leaves the last creation error on screen; only a change of the handle or a
// new submission clears it.
void CreateAccountViewModel::setDisplayName(const QString &name)
{
    if (name == m_displayName)
        return;
    m_displayName = name;
    Q_EMIT changed();
}

void CreateAccountViewModel::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT changed();
}

QString CreateAccountViewModel::handle() const
{
    return handleFromInput(m_handleText);
}

void CreateAccountViewModel::checkNow()
{
    // The timer is restarted on every change, so when it fires the generation is still the one of
    // the change that scheduled it.
    runCheck(handle(), m_generation);
}

QCoro::Task<> CreateAccountViewModel::runCheck(QString handle, quint64 generation)
{
    // Watches for the model being destroyed during the wait, after which no member may be touched.
    QPointer<CreateAccountViewModel> self(this);
    // A coroutine lambda reads its captures from the function object, not from its own frame. The
    // copy keeps that object alive even if m_checker is replaced during the wait.
    HandleChecker checker = m_checker;
    std::optional<HandleCheck> answer;
    try {
        if (!checker)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no handle check"), 0);
        QCoro::Task<HandleCheck> call = checker(handle);
        answer = co_await std::move(call);
    } catch (...) {
        // The error goes no further: answer stays empty and becomes Unknown below, a state that
        // still allows submission.
        qCInfo(lcOnboarding).noquote() << "handle check failed:" << codeOf(std::current_exception());
    }
    // The pointer is tested first because m_generation belongs to the object that may be gone.
    if (!self || m_generation != generation)
        co_return;
    if (!answer)
        m_handleState = HandleState::Unknown;
    else if (!answer->valid)
        m_handleState = HandleState::Invalid;
    else
        m_handleState = answer->available ? HandleState::Free : HandleState::Taken;
    Q_EMIT changed();
}

QString CreateAccountViewModel::handleHelp() const
{
    // This switch and the one in handleError divide the states between them, so a new state needs
    // a text in one and a break in the other.
    switch (m_handleState) {
    case HandleState::Empty:
        return norvi::tr(
            QStringLiteral("От 3 до 32 знаков: латиница, цифры, точка, дефис и подчёркивание."),
            QStringLiteral("3 to 32 characters: Latin letters, digits, dot, hyphen and underscore."));
    case HandleState::Checking:
        return norvi::tr(QStringLiteral("Проверяем имя…"), QStringLiteral("Checking the name…"));
    case HandleState::Free:
        return norvi::tr(QStringLiteral("Имя свободно"), QStringLiteral("The name is available"));
    case HandleState::Unknown:
        return norvi::tr(QStringLiteral("Не удалось проверить имя — проверим при создании."),
                         QStringLiteral("Could not check the name — we will check it when creating."));
    case HandleState::Invalid:
    case HandleState::Taken:
        break;
    }
    return QString();
}

QString CreateAccountViewModel::handleError() const
{
    switch (m_handleState) {
    case HandleState::Invalid:
        return norvi::tr(QStringLiteral("От 3 до 32 знаков: a–z, 0–9, точка, дефис, подчёркивание. "
                                        "Начинаться и заканчиваться нужно буквой или цифрой."),
                         QStringLiteral("3 to 32 characters: a–z, 0–9, dot, hyphen, underscore. "
                                        "Start and end with a letter or digit."));
    case HandleState::Taken:
        return norvi::tr(QStringLiteral("Это имя уже занято. Выберите другое."),
                         QStringLiteral("This name is already taken. Choose another one."));
    case HandleState::Empty:
    case HandleState::Checking:
    case HandleState::Free:
    case HandleState::Unknown:
        break;
    }
    return QString();
}

bool CreateAccountViewModel::emailAcceptable() const
{
    return isAcceptableEmail(m_email);
}

QString CreateAccountViewModel::emailError() const
{
    if (emailAcceptable())
        return QString();
    return norvi::tr(QStringLiteral("Похоже, адрес введён с ошибкой."),
                     QStringLiteral("The address looks incorrect."));
}

QString CreateAccountViewModel::error() const
{
    // The order matters: a key to write down means the account already exists, so advice to try
    // again, as given by the next branch, would be wrong here.
    if (m_storageFailed && !unsavedRecoveryKey().isEmpty()) {
        return norvi::tr(
            QStringLiteral("Аккаунт создан, но этот компьютер не смог сохранить свой ключ. Запишите ключ "
                           "восстановления ниже: с ним вы снова войдёте в аккаунт."),
            QStringLiteral("Your account was created, but this computer could not save its key. "
                           "Write down the recovery key below: it lets you back into the account."));
    }
    if (m_storageFailed) {
        return norvi::tr(
            QStringLiteral("Этот компьютер не может надёжно сохранить ключ. Разблокируйте хранилище "
                           "ключей и попробуйте снова."),
            QStringLiteral("This computer cannot keep its key safe right now. Unlock the keyring and "
                           "try again."));
    }
    // A present but empty code still gets a text; only an absent one means there is no error to
    // show.
    return m_errorCode ? apiErrorTextForCode(*m_errorCode) : QString();
}

QString CreateAccountViewModel::unsavedRecoveryKey() const
{
    // The source is asked only after a storage failure on this page, so a pending key alone never
    // shows up here.
    return m_storageFailed && m_unsavedKeySource ? m_unsavedKeySource() : QString();
}

// Unknown is accepted like Free, so a failed check does not block the user. Checking is not, so a
// valid handle can be submitted 450 ms after its last change at the earliest.
bool CreateAccountViewModel::canSubmit() const
{
    // An account made by this page whose key could not be kept: another try would only meet
    // the handle taken by it.
    return !m_busy && unsavedRecoveryKey().isEmpty() &&
           (m_handleState == HandleState::Free || m_handleState == HandleState::Unknown) &&
           !m_displayName.trimmed().isEmpty() && emailAcceptable();
}

void CreateAccountViewModel::submit()
{
    // The task runs on by itself once dropped; it checks that the page still exists after its wait.
    submitAsync();
}

QCoro::Task<> CreateAccountViewModel::submitAsync()
{
    // Tested again here because callers need not have looked at canSubmit. A second call during a
    // creation stops at m_busy, which is set before the first wait.
    if (!canSubmit())
        co_return;
    QPointer<CreateAccountViewModel> self(this);
    m_busy = true;
    m_errorCode.reset();
    m_storageFailed = false;
    Q_EMIT changed();

    // The inputs are copied before the wait, so edits made meanwhile do not alter what is sent.
    const QString displayName = m_displayName.trimmed();
    const QString trimmedEmail = m_email.trimmed();
    // A blank address is passed on as no value rather than as an empty string.
    std::optional<QString> email;
    if (!trimmedEmail.isEmpty())
        email = trimmedEmail;
    const QString sentHandle = handle();
    // Copied for the same reason as the checker in runCheck: setSession or setCreator may replace
    // the member during the wait.
    AccountCreator creator = m_creator;
    std::exception_ptr failure;
    try {
        if (!creator)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<> call = creator(displayName, email, sentHandle);
        co_await std::move(call);
    } catch (...) {
        // Only stored here, because members may be touched only after the check of self below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    if (failure) {
        const QString code = codeOf(failure);
        qCInfo(lcOnboarding).noquote() << "account creation failed:" << (code.isEmpty() ? "other" : code);
        // A taken handle is reported at its field through handleError, not through error(), and
        // blocks submission until the handle is edited. The storage test comes before the general
        // case, which would otherwise show such a failure as a service error.
        if (code == ErrorCode::handleTaken)
            m_handleState = HandleState::Taken;
        else if (isStorageFailure(failure))
            m_storageFailed = true;
        else
            m_errorCode = code;
    }
    Q_EMIT changed();
}

} // namespace norvi
