/*
 * Takes one help request through a single decision. approve() and decline() each start a coroutine
 * that checks its own preconditions and then joins the shared decide(), which moves m_phase from
 * Idle to Sending and on to Done, or back to Idle when verification or the call fails. m_phase
 * doubles as the cancel flag: detach() sets Closed, and decide() compares the phase after both of
 * its waits. Session, dialog host and prompter are held weakly, so they can vanish during a wait.
 */
#include "AssistViewModel.h"

#include "AssistLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "async/Detached.h"
#include "helpers/FeatureHelpers.h"
#include "helpers/IdSessionSource.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "system/AppSettings.h"

namespace norvi {

AssistViewModel::AssistViewModel(QObject *parent)
    : QObject(parent)
{
    // The error sentence is announced by stateChanged and the title and progress by textsChanged,
    // so a settings change needs both signals to redraw every text.
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        Q_EMIT textsChanged();
        Q_EMIT stateChanged();
    });
}

void AssistViewModel::setSession(IdSession *session)
{
    if (m_session != session) {
        m_session = session;
        Q_EMIT sessionChanged();
    }
}

QVariant AssistViewModel::requestVariant() const
{
    return m_request ? QVariant::fromValue(*m_request) : QVariant();
}

void AssistViewModel::setRequestVariant(const QVariant &value)
{
    if (value.canConvert<AssistRequest>()) {
        setRequest(value.value<AssistRequest>());
    } else if (!value.isNull()) {
        // A null value passes silently and leaves the current request in place; only a non-null
        // value of another type is logged.
        qCWarning(lcAssist) << "the assist page was handed something that is not a help request";
    }
}

void AssistViewModel::setRequest(const AssistRequest &request)
{
    m_request = request;
    Q_EMIT requestChanged();
    Q_EMIT textsChanged();
    // canConfirm also depends on the request, through answered().
    Q_EMIT stateChanged();
}

void AssistViewModel::setDialogHost(DialogHost *host)
{
    if (m_dialogHost != host) {
        m_dialogHost = host;
        Q_EMIT dialogHostChanged();
    }
}

// An explicitly set prompter wins over the dialog host's. Both pointers clear themselves when
// their object dies, so a destroyed prompter falls back to the host, and the result may be null.
Prompter *AssistViewModel::prompter() const
{
    if (m_prompter) {
        return m_prompter;
    }
    return m_dialogHost ? m_dialogHost->prompter() : nullptr;
}

QString AssistViewModel::title() const
{
    return norvi::tr(QStringLiteral("%1 просит помочь вернуть вход в Norvi ID"),
                     QStringLiteral("%1 asks you to help restore access to Norvi ID"))
        .arg(displayName());
}

QString AssistViewModel::progressText() const
{
    const int approvals = m_request ? m_request->approvals : 0;
    const int needed = m_request ? m_request->needed : 0;
    return norvi::tr(QStringLiteral("Уже подтвердили: %1 из %2"),
                     QStringLiteral("Already confirmed: %1 of %2"))
        .arg(approvals)
        .arg(needed);
}

// Keeps the first six digits and skips the rest: "12a-34 5678" is stored as "123456", with 7 and 8
// dropped because the length is already reached.
void AssistViewModel::setCode(const QString &typed)
{
    QString digits;
    for (const QChar c : typed) {
        // Only the ASCII digits: other scripts' digits would not match the code on the other screen.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < kCodeLength) {
            digits.append(c);
        }
    }
    // A filtered text is announced even when it equals the stored one, so the field drops what it
    // showed beyond it.
    m_code = digits;
    Q_EMIT codeChanged();
    // canConfirm depends on the length of the code.
    Q_EMIT stateChanged();
}

QString AssistViewModel::errorText() const
{
    if (!m_error) {
        return QString();
    }
    // An expired request gets its own sentence, while other failures take the shared wording. The
    // text is built on each read, so it follows the current language.
    const std::optional<ApiException> apiError = apiErrorOf(m_error);
    if (apiError && apiError->code() == ErrorCode::requestExpired) {
        return norvi::tr(QStringLiteral("Просьба уже не действует."),
                         QStringLiteral("The request is no longer valid."));
    }
    return apiErrorText(m_error);
}

void AssistViewModel::setPhase(Phase phase)
{
    if (m_phase != phase) {
        m_phase = phase;
        Q_EMIT stateChanged();
    }
}

void AssistViewModel::approve()
{
    // The empty handler is bound to this object, but the coroutine is not stopped when the object
    // dies, which is why decide() keeps a weak pointer to itself.
    QCoro::connect(approveAsync(), this, [] {});
}

void AssistViewModel::decline()
{
    QCoro::connect(declineAsync(), this, [] {});
}

QCoro::Task<> AssistViewModel::approveAsync()
{
    if (!canConfirm()) {
        co_return;
    }
    // Nothing may touch a member after this wait, as the object can be gone by then. The same
    // holds in declineAsync().
    co_await decide(true);
}

QCoro::Task<> AssistViewModel::declineAsync()
{
    // Declining needs no code, so this repeats the phase and answered checks of canConfirm()
    // without the length check.
    if (m_phase != Phase::Idle || !m_request || answered()) {
        co_return;
    }
    co_await decide(false);
}

// Expects the phase to be Idle, which both callers check. Once it is Sending, a second press fails
// those checks, so two decisions cannot overlap.
QCoro::Task<> AssistViewModel::decide(bool approve)
{
    QPointer<AssistViewModel> self(this);
    QPointer<IdSession> session = m_session;
    if (!session || !m_request) {
        co_return;
    }
    // The id and code are copied before the first wait, so a new request or an edited code cannot
    // change what is sent.
    QString requestId = m_request->id;
    std::optional<QString> code = approve ? std::optional<QString>(m_code) : std::nullopt;
    m_error = nullptr;
    // This signal also announces the error cleared just above.
    setPhase(Phase::Sending);
    if (approve) {
        // The source lives in the coroutine's frame and so outlasts the wait that uses its
        // address.
        IdSessionSource source(session);
        const bool verified =
            co_await unlockFor(&source, prompter(),
                               norvi::tr(QStringLiteral("Подтвердите помощь в восстановлении"),
                                         QStringLiteral("Confirm helping with the recovery")));
        // A page closed during verification ends here, before anything is sent.
        if (!self || m_phase != Phase::Sending) {
            co_return;
        }
        // A refused verification returns to Idle without an error sentence; the typed code stays,
        // so the user can try again.
        if (!verified || !session) {
            setPhase(Phase::Idle);
            co_return;
        }
    }
    std::exception_ptr failure;
    try {
        co_await session->api().decideAssist(requestId, approve, code);
    } catch (...) {
        // The exception is kept rather than handled here, so that success and failure both pass
        // the same check for a closed page first.
        failure = std::current_exception();
    }
    if (!self || m_phase != Phase::Sending) {
        co_return;
    }
    if (failure) {
        fail(failure);
        co_return;
    }
    qCInfo(lcAssist) << (approve ? "a contact's recovery was confirmed"
                                 : "a contact's recovery was declined");
    if (session) {
        // Not awaited, so the page closes without waiting for the refresh.
        runDetached(session->refreshInbox(), lcAssist, "refreshing the inbox after a help decision");
    }
    if (approve) {
        if (Prompter *p = prompter()) {
            p->showToast(norvi::tr(QStringLiteral("Спасибо, ваше подтверждение отправлено"),
                                   QStringLiteral("Thank you, your confirmation was sent")));
        }
    }
    // Done comes before the close signal, so a handler already sees the final phase. No path leads
    // from Done back to Idle, which keeps the signal to one emission.
    setPhase(Phase::Done);
    Q_EMIT closeRequested();
}

void AssistViewModel::fail(std::exception_ptr error)
{
    // Error and phase are both set before the single signal, so a view never sees Idle with the
    // old error.
    m_error = std::move(error);
    m_phase = Phase::Idle;
    Q_EMIT stateChanged();
}

void AssistViewModel::detach()
{
    setPhase(Phase::Closed);
}

} // namespace norvi
