/*
 * Runs one sign-in request at a time, from the typed handle to its outcome. startAsync() checks
 * the handle, calls the starter and hands the flow it gets to adopt(); from then on followFlow()
 * turns each change of the flow into a Phase. The texts are not stored: the getters work them out
 * from m_phase, m_fieldError, m_noticeCode and m_flow, so a change of these must be followed by
 * changed() to reach the screen. reset() leads back to Entering, while leave() is final, since
 * m_left is never cleared.
 */
#include "SigninApprovalViewModel.h"

#include "OnboardingLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "kit/HandleRules.h"
#include "kit/StorageFailure.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "logic/LeftText.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

namespace norvi {

namespace {

// A start that failed for a reason of this computer (not the service's) reads as the generic text.
const QString kUnknownCode = QStringLiteral("UNKNOWN");
// This computer cannot keep a key right now (a locked keyring): nothing was sent.
const QString kStorageCode = QStringLiteral("STORAGE");

} // namespace

SigninApprovalViewModel::SigninApprovalViewModel(QObject *parent)
    : QObject(parent)
{
    // Gives the model a clock and a ticker before anything else runs. setClock() ignores null, so
    // m_clock and m_ticker are used elsewhere without a check.
    setClock(&Clock::system());
    // The texts are read in the current language, so a change of language shows at once.
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        Q_EMIT changed();
        Q_EMIT countdownChanged();
    });
}

SigninApprovalViewModel::~SigninApprovalViewModel()
{
    m_left = true;
    // The ticker is a child of this object, and QObject deletes children only after this body, so
    // dropFlow() can still stop it.
    dropFlow();
}

// A new session replaces both the clock and the starter, so setClock() and setStarter() must come
// after it to take effect. Changing to null keeps the clock but installs a starter that throws.
void SigninApprovalViewModel::setSession(IdSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    if (session)
        setClock(&session->clock());
    // The starter holds the session weakly: one destroyed before the start gives an internal
    // error, not a call through a dangling pointer.
    QPointer<IdSession> guard(session);
    m_starter = [guard](QString handle) -> QCoro::Task<std::unique_ptr<SigninFlow>> {
        if (!guard)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        // Made into a named task before it is awaited: this compiler destroys temporaries inside
        // a co_await expression twice.
        QCoro::Task<std::unique_ptr<SigninFlow>> call = guard->enrollment().startSignin(handle);
        co_return co_await std::move(call);
    };
    Q_EMIT sessionChanged();
}

void SigninApprovalViewModel::setClock(Clock *clock)
{
    if (!clock || clock == m_clock)
        return;
    // A swap while a request is waiting must keep the countdown going, so the new timer is started
    // if the old one was running.
    const bool ticking = m_ticker && m_ticker->isActive();
    delete m_ticker;
    m_clock = clock;
    m_ticker = clock->createTimer(this);
    m_ticker->setSingleShot(false);
    connect(m_ticker, &ClockTimer::timeout, this, &SigninApprovalViewModel::countdownChanged);
    if (ticking)
        m_ticker->start(kTick);
    Q_EMIT countdownChanged();
}

void SigninApprovalViewModel::setHandleText(const QString &text)
{
    if (text == m_handleText)
        return;
    m_handleText = text;
    // Typing after an error clears it at once; the notice stays until the next start.
    m_fieldError = FieldError::None;
    Q_EMIT changed();
}

QString SigninApprovalViewModel::handle() const
{
    return handleFromInput(m_handleText);
}

QString SigninApprovalViewModel::fieldError() const
{
    switch (m_fieldError) {
    case FieldError::Invalid:
        return norvi::tr(
            QStringLiteral("Введите имя для входа: латиница, цифры, точка, дефис, подчёркивание."),
            QStringLiteral("Enter your sign-in name: Latin letters, digits, dot, hyphen, underscore."));
    case FieldError::NotFound:
        return apiErrorTextForCode(QString(ErrorCode::accountNotFound));
    case FieldError::None:
        break;
    }
    return QString();
}

QString SigninApprovalViewModel::notice() const
{
    if (m_noticeCode == kStorageCode)
        return storageFailureText();
    return m_noticeCode.isEmpty() ? QString() : apiErrorTextForCode(m_noticeCode);
}

bool SigninApprovalViewModel::noApprover() const
{
    return m_noticeCode == ErrorCode::noApprover;
}

int SigninApprovalViewModel::number() const
{
    return m_flow ? m_flow->number() : 0;
}

QString SigninApprovalViewModel::countdown() const
{
    if (!m_flow)
        return QString();
    // Negative once the deadline has passed. With 114 seconds to go leftMs is 114000, which is
    // 1:54 on the countdown.
    const qint64 leftMs = m_clock->now().msecsTo(m_flow->expiresAt());
    return norvi::tr(QStringLiteral("Запрос истечёт через "), QStringLiteral("The request expires in ")) +
           leftText(std::chrono::milliseconds(leftMs));
}

QString SigninApprovalViewModel::outcomeTitle() const
{
    // The phases without an outcome are listed instead of a default, so a compiler with switch
    // warnings on points here when a Phase is added.
    switch (m_phase) {
    case Phase::Failed:
        return norvi::tr(QStringLiteral("Не удалось войти"), QStringLiteral("Could not sign in"));
    case Phase::Confirmed:
        return norvi::tr(QStringLiteral("Вход подтверждён"), QStringLiteral("Sign-in confirmed"));
    case Phase::Denied:
        return norvi::tr(QStringLiteral("Вход отклонён"), QStringLiteral("Sign-in denied"));
    case Phase::Blocked:
        return norvi::tr(QStringLiteral("Вход заблокирован"), QStringLiteral("Sign-in blocked"));
    case Phase::TimeUp:
        return norvi::tr(QStringLiteral("Время вышло"), QStringLiteral("Time is up"));
    case Phase::Entering:
    case Phase::Starting:
    case Phase::Waiting:
        break;
    }
    return QString();
}

QString SigninApprovalViewModel::outcomeText() const
{
    switch (m_phase) {
    case Phase::Failed:
        return m_flow ? apiErrorTextForCode(m_flow->errorCode()) : QString();
    case Phase::Confirmed:
        return norvi::tr(QStringLiteral("Добавляем это устройство в аккаунт…"),
                         QStringLiteral("Adding this device to your account…"));
    case Phase::Denied:
        return norvi::tr(QStringLiteral("На другом устройстве выбрали не то число или отклонили запрос. "
                                        "Если это были вы, попробуйте ещё раз."),
                         QStringLiteral("A different number was tapped on the other device, or the request "
                                        "was declined. If it was you, try again."));
    case Phase::Blocked:
        return norvi::tr(
            QStringLiteral("Владелец аккаунта ответил «Это не я». Вход с этого адреса закрыт на час. Если "
                           "это были вы, подождите или используйте ключ восстановления."),
            QStringLiteral("The account owner answered “This is not me”. Sign-in from this address is "
                           "closed for an hour. If it was you, wait or use a recovery key."));
    case Phase::TimeUp:
        return norvi::tr(QStringLiteral("Запрос действует две минуты. Отправьте новый."),
                         QStringLiteral("A request is valid for two minutes. Send a new one."));
    case Phase::Entering:
    case Phase::Starting:
    case Phase::Waiting:
        break;
    }
    return QString();
}

void SigninApprovalViewModel::start()
{
    // The task runs on by itself once dropped; it checks that the page still exists after its wait.
    startAsync();
}

QCoro::Task<> SigninApprovalViewModel::startAsync()
{
    // A start is admitted in Entering alone, so a second click during Starting does nothing and an
    // ended request needs reset() first.
    if (m_left || m_phase != Phase::Entering)
        co_return;
    const QString sentHandle = handle();
    if (!isValidHandle(sentHandle)) {
        m_fieldError = FieldError::Invalid;
        Q_EMIT changed();
        co_return;
    }
    QPointer<SigninApprovalViewModel> self(this);
    m_phase = Phase::Starting;
    m_fieldError = FieldError::None;
    m_noticeCode.clear();
    Q_EMIT changed();

    // The starter set by setSession() is a lambda coroutine, whose captures live in the function
    // object and not in the coroutine frame. This local copy keeps them alive through the wait,
    // even if m_starter is replaced or the model is destroyed meanwhile.
    Starter starter = m_starter;
    std::unique_ptr<SigninFlow> flow;
    std::exception_ptr failure;
    try {
        if (!starter)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<std::unique_ptr<SigninFlow>> call = starter(sentHandle);
        flow = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure was only stored above because this check has to come before any member is
    // touched. self goes first: m_left can be read only while the object exists.
    if (!self || m_left) {
        // Nobody is left to show it: the request must not keep polling.
        if (flow)
            flow->cancel();
        co_return;
    }
    if (flow) {
        adopt(std::move(flow));
        co_return;
    }
    m_phase = Phase::Entering;
    const std::optional<ApiException> apiError = apiErrorOf(failure);
    // An unknown account is shown at the field, where typing clears it. Other service codes go to
    // the notice, where noApprover() looks for its own.
    if (apiError && apiError->code() == ErrorCode::accountNotFound) {
        m_fieldError = FieldError::NotFound;
    } else if (isStorageFailure(failure)) {
        m_noticeCode = kStorageCode;
    } else {
        // A session that went away while starting gives no flow and no error: also not the
        // service's doing.
        m_noticeCode = apiError ? apiError->code() : kUnknownCode;
    }
    qCInfo(lcOnboarding).noquote() << "sign-in request not started:"
                                   << (apiError                       ? apiError->code()
                                       : m_noticeCode == kStorageCode ? kStorageCode
                                                                      : kUnknownCode);
    Q_EMIT changed();
}

void SigninApprovalViewModel::adopt(std::unique_ptr<SigninFlow> flow)
{
    m_flow = std::move(flow);
    // The order matters. Connecting first misses no later change, and followFlow() then reads the
    // status the flow already has. The ticker starts before that call, so that a flow which has
    // already ended stops it again.
    connect(m_flow.get(), &SigninFlow::changed, this, &SigninApprovalViewModel::followFlow);
    m_ticker->start(kTick);
    followFlow();
    Q_EMIT countdownChanged();
}

void SigninApprovalViewModel::followFlow()
{
    if (!m_flow)
        return;
    Phase next = Phase::Waiting;
    // An error ends the flow whatever status came with it.
    if (m_flow->error()) {
        next = Phase::Failed;
    } else {
        switch (m_flow->status()) {
        case SigninStatus::pending:
            next = Phase::Waiting;
            break;
        // Both give Confirmed, so the step from approved to completed leaves the page as it is.
        case SigninStatus::approved:
        case SigninStatus::completed:
            next = Phase::Confirmed;
            break;
        case SigninStatus::denied:
            next = Phase::Denied;
            break;
        case SigninStatus::blocked:
            next = Phase::Blocked;
            break;
        case SigninStatus::expired:
            next = Phase::TimeUp;
            break;
        }
    }
    // The countdown means something only while the request is waiting.
    if (next != Phase::Waiting)
        m_ticker->stop();
    m_phase = next;
    Q_EMIT changed();
}

// Can be called repeatedly: with no flow it just stops the ticker, as when the destructor runs
// after leave(). Afterwards m_flow is null, so number() gives 0 and countdown() is empty.
void SigninApprovalViewModel::dropFlow()
{
    m_ticker->stop();
    if (!m_flow)
        return;
    // Disconnected before cancelling, so that no signal from the ending flow can reach
    // followFlow() and set a new phase.
    disconnect(m_flow.get(), nullptr, this, nullptr);
    m_flow->cancel();
    // A poll of the flow may be waiting for the service: it finds the flow gone when it resumes.
    m_flow.release()->deleteLater();
}

void SigninApprovalViewModel::reset()
{
    if (m_left)
        return;
    dropFlow();
    // The pending start cannot be called back from here. Staying in Starting keeps a second one
    // from running beside it, and the first still settles the phase when it ends.
    if (m_phase == Phase::Starting)
        return;
    m_phase = Phase::Entering;
    m_noticeCode.clear();
    m_fieldError = FieldError::None;
    Q_EMIT changed();
    Q_EMIT countdownChanged();
}

void SigninApprovalViewModel::leave()
{
    if (m_left)
        return;
    // Set before the flow is dropped and never cleared: from here on startAsync() and reset()
    // return at once, and a flow that arrives late is cancelled.
    m_left = true;
    dropFlow();
}

} // namespace norvi
