/*
 * Starts or resumes a contact recovery and follows it for its page. startAsync() asks the
 * session's source for a flow, which the model then owns while the progress model watches it;
 * without a flow the page turns Failed, and the kind of failure decides whether withdrawing or
 * resuming is offered. Withdrawing happens within Failed and changes only the failure and its
 * code. Closed is final: it cancels the flow, and a start still waiting sees it and cancels
 * whatever arrives.
 */
#include "ContactRecoveryViewModel.h"

#include "OnboardingLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "kit/StorageFailure.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "state/Enrollment.h"
#include "state/RecoveryFlow.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

namespace norvi {

namespace {

// The failure must not be null, as it is rethrown unchecked; startAsync() handles the null case
// before it asks.
bool isNotKept(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RecoveryNotKept &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

ContactRecoveryViewModel::ContactRecoveryViewModel(QObject *parent)
    : QObject(parent)
{
    // Creates the progress model, so startAsync() can hand it a flow even when no session has
    // brought its own clock.
    setClock(&Clock::system());
    connect(&AppSettings::instance(), &AppSettings::changed, this, &ContactRecoveryViewModel::changed);
}

ContactRecoveryViewModel::~ContactRecoveryViewModel()
{
    // No polling outlives the page.
    dropFlow();
}

void ContactRecoveryViewModel::setSession(IdSession *session)
{
    if (m_session != session) {
        m_session = session;
        Q_EMIT sessionChanged();
    }
    // Without a source the next start fails with "no session" instead of reaching for the previous
    // session.
    if (!session) {
        m_source = nullptr;
        return;
    }
    setClock(&session->clock());
    // The source is kept and may be called after the session has gone; the weak pointer turns that
    // into an ApiException.
    QPointer<IdSession> guard(session);
    m_source = [guard](QString handle) -> QCoro::Task<std::unique_ptr<RecoveryFlow>> {
        if (!guard)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        // Named tasks: this compiler destroys temporaries inside a co_await expression twice.
        if (handle.isEmpty()) {
            // An empty handle is the sign to take up the stored recovery; any other handle starts
            // a new one.
            QCoro::Task<std::unique_ptr<RecoveryFlow>> call = guard->enrollment().resumeContactRecovery();
            co_return co_await std::move(call);
        }
        QCoro::Task<std::unique_ptr<RecoveryFlow>> call = guard->enrollment().startContactRecovery(handle);
        co_return co_await std::move(call);
    };
}

void ContactRecoveryViewModel::setClock(Clock *clock)
{
    // The first call must go through whatever clock it brings, because no progress model exists
    // yet.
    if (m_progress && clock == m_clock)
        return;
    m_clock = clock;
    delete m_progress;
    // The progress model takes its clock when it is built, so another clock needs another model. A
    // flow already being followed is handed over to the new one.
    m_progress = new RecoveryProgressModel(*clock, this);
    m_progress->setFlow(m_flow.get());
    Q_EMIT progressChanged();
}

void ContactRecoveryViewModel::setHandle(const QString &handle)
{
    if (handle == m_handle)
        return;
    m_handle = handle;
    Q_EMIT handleChanged();
}

QString ContactRecoveryViewModel::error() const
{
    switch (m_failure) {
    case Failure::None:
        return QString();
    case Failure::Service:
        return apiErrorTextForCode(m_errorCode);
    case Failure::Storage:
        return storageFailureText();
    case Failure::NotKept: {
        const QString text = norvi::tr(
            QStringLiteral("Восстановление началось, но этот компьютер не смог его сохранить и не сможет "
                           "завершить. Отмените его, разблокируйте хранилище ключей и начните заново."),
            QStringLiteral("The recovery has started, but this computer could not store it and cannot finish "
                           "it. Cancel it, unlock the keyring and start again."));
        // A withdrawal the service refused says why beneath.
        return m_errorCode.isEmpty() ? text : text + QLatin1Char(' ') + apiErrorTextForCode(m_errorCode);
    }
    case Failure::Withdrawn:
        return norvi::tr(QStringLiteral("Восстановление отменено. Разблокируйте хранилище ключей и начните "
                                        "заново."),
                         QStringLiteral("The recovery was cancelled. Unlock the keyring and start again."));
    }
    return QString();
}

bool ContactRecoveryViewModel::canWithdraw() const
{
    // The session is asked as well as the failure, so the offer goes once no unkept recovery is
    // left to withdraw.
    return m_phase == Phase::Failed && m_failure == Failure::NotKept && m_session &&
           m_session->enrollment().hasUnkeptRecovery();
}

bool ContactRecoveryViewModel::canResume() const
{
    // Resuming is offered when a start with a handle failed at the service while the session still
    // reports a pending recovery. A failed resume has an empty handle and does not offer itself
    // again.
    return m_phase == Phase::Failed && !m_handle.isEmpty() && m_failure == Failure::Service && m_session &&
           m_session->contactRecoveryPending();
}

void ContactRecoveryViewModel::withdraw()
{
    // The task runs on by itself once dropped; it checks that the page still exists after its wait.
    withdrawAsync();
}

QCoro::Task<> ContactRecoveryViewModel::withdrawAsync()
{
    // canWithdraw() also proves that m_session is set, which the call below relies on.
    // m_withdrawing stops a second withdrawal and keeps startAsync() out meanwhile.
    if (!canWithdraw() || m_withdrawing)
        co_return;
    QPointer<ContactRecoveryViewModel> self(this);
    QPointer<IdSession> session(m_session);
    m_withdrawing = true;
    // Clears the reason of an earlier refusal, so error() shows the plain text during the new
    // attempt.
    m_errorCode.clear();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<> call = session->enrollment().withdrawUnkeptRecovery();
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_withdrawing = false;
    if (failure) {
        const std::optional<ApiException> apiError = apiErrorOf(failure);
        // The failure stays NotKept, so the withdrawal can be tried again. An exception that is no
        // ApiException counts as internal, which gives error() a code to word.
        m_errorCode = apiError ? apiError->code() : QString(ErrorCode::internal);
        qCInfo(lcOnboarding).noquote() << "unkept contact recovery not withdrawn:" << m_errorCode;
    } else {
        qCInfo(lcOnboarding) << "unkept contact recovery withdrawn";
        // The phase remains Failed, from where startAsync() may begin anew.
        m_failure = Failure::Withdrawn;
    }
    Q_EMIT changed();
}

void ContactRecoveryViewModel::resume()
{
    if (!canResume())
        return;
    // The handle is cleared only after canResume(), which needs it filled; the empty one then
    // makes the source resume.
    setHandle(QString());
    start();
}

void ContactRecoveryViewModel::start()
{
    // The task runs on by itself once dropped; it checks that the page still exists after its wait.
    startAsync();
}

QCoro::Task<> ContactRecoveryViewModel::startAsync()
{
    // One flow at a time: a start is refused while another start or a withdrawal runs, while a
    // flow is followed, and after closing.
    if (m_starting || m_withdrawing || m_flow || m_phase == Phase::Closed)
        co_return;
    QPointer<ContactRecoveryViewModel> self(this);
    m_starting = true;
    m_phase = Phase::Loading;
    m_failure = Failure::None;
    m_errorCode.clear();
    Q_EMIT changed();

    // The copy keeps the lambda and its captures alive if setSession() replaces m_source during
    // the wait.
    FlowSource source = m_source;
    // Copied so that the log line below tells a start from a resume by what was asked, even if the
    // handle changes meanwhile.
    const QString handle = m_handle;
    std::unique_ptr<RecoveryFlow> flow;
    std::exception_ptr failure;
    try {
        if (!source)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<std::unique_ptr<RecoveryFlow>> call = source(handle);
        flow = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // A flow that arrives after its page went is not watched by anybody: it stops at once. The
    // recovery itself stays stored.
    if (!self || m_phase == Phase::Closed) {
        if (flow)
            flow->cancel();
        co_return;
    }
    m_starting = false;
    if (flow) {
        m_flow = std::move(flow);
        // The progress model gets the flow before the phase is announced, so a view that reacts to
        // Following finds it there.
        m_progress->setFlow(m_flow.get());
        m_phase = Phase::Following;
        Q_EMIT changed();
        co_return;
    }
    QString code;
    // Service is the fallback. A failure that matches no test below keeps it with an empty code
    // and is logged as "other".
    m_failure = Failure::Service;
    if (!failure) {
        // Nothing usable is stored: as far as the user is concerned the request is gone.
        code = QString(ErrorCode::requestExpired);
    } else if (const std::optional<ApiException> apiError = apiErrorOf(failure)) {
        code = apiError->code();
    } else if (isNotKept(failure)) {
        m_failure = Failure::NotKept;
    } else if (isStorageFailure(failure)) {
        m_failure = Failure::Storage;
    }
    // A null here means the code itself is logged: an expired request has a code and no special
    // kind, so its code is printed.
    const char *what = m_failure == Failure::NotKept   ? "not kept"
                       : m_failure == Failure::Storage ? "storage"
                       : code.isEmpty()                ? "other"
                                                       : nullptr;
    qCInfo(lcOnboarding).noquote() << (handle.isEmpty() ? "contact recovery not resumed:"
                                                        : "contact recovery not started:")
                                   << (what ? QString::fromLatin1(what) : code);
    m_errorCode = code;
    m_phase = Phase::Failed;
    Q_EMIT changed();
}

void ContactRecoveryViewModel::close()
{
    if (m_phase == Phase::Closed)
        return;
    // A start that is still waiting has no flow to drop yet; it finds the Closed phase when it
    // resumes.
    dropFlow();
    m_phase = Phase::Closed;
    Q_EMIT changed();
}

void ContactRecoveryViewModel::dropFlow()
{
    if (!m_flow)
        return;
    // The order matters: polling stops first, then the progress model lets go of its raw pointer,
    // and only then is the flow freed.
    m_flow->cancel();
    if (m_progress)
        m_progress->setFlow(nullptr);
    m_flow.reset();
}

} // namespace norvi
