/*
 * Drives the pairing page as a small state machine whose calls run as coroutines. Text enters
 * through typing, pasting or a link, and submitAsync() sends a link's code to lookUp() and any
 * other to claim(). A lookup ends in Confirming, from where confirmAsync() claims the code that
 * was looked up; both calls report trouble through fail(). The session is reached only through two
 * replaceable functions, and after each wait the model checks that it still exists before it
 * touches a member.
 */
#include "PairingViewModel.h"

#include "OnboardingLog.h"
#include "PairingCode.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "kit/StorageFailure.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "system/AppSettings.h"

namespace norvi {

PairingViewModel::PairingViewModel(QObject *parent)
    : QObject(parent)
    , m_clipboard(&m_systemClipboard)
{
    // The error is worded when it is read, so a change of language shows at once.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &PairingViewModel::changed);
}

PairingViewModel::~PairingViewModel() = default;

void PairingViewModel::setSession(IdSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    // The functions can outlive the session, so they hold it weakly. A null or destroyed session
    // becomes an ApiException when they are called, which the page shows like any other failure.
    QPointer<IdSession> guard(session);
    m_claimer = [guard](QString code) -> QCoro::Task<> {
        if (!guard)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        // Made into a named task before it is awaited: this compiler destroys temporaries inside
        // a co_await expression twice.
        QCoro::Task<> call = guard->enrollment().claimPairing(code);
        co_await std::move(call);
    };
    m_lookup = [guard](QString code) -> QCoro::Task<PairingAccount> {
        if (!guard)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<PairingAccount> call = guard->enrollment().lookupPairing(code);
        co_return co_await std::move(call);
    };
    Q_EMIT sessionChanged();
}

void PairingViewModel::setClipboard(ClipboardReader *clipboard)
{
    m_clipboard = clipboard ? clipboard : &m_systemClipboard;
}

void PairingViewModel::setCodeText(const QString &text)
{
    // The early return also ends the round trip when a bound field writes back the text it was
    // just given.
    if (text == m_codeText)
        return;
    // A Failed phase is left as it is here, so the error stays readable while the code is being
    // corrected.
    m_codeText = text;
    // The account on screen was named for the code that was there.
    if (m_phase == Phase::Confirming)
        m_phase = Phase::Entering;
    Q_EMIT changed();
}

QString PairingViewModel::code() const
{
    // For example, "abcd-efgo" gives "ABCDEFG0": the hyphen is dropped and the O is read as a
    // zero.
    return normalizePairingCode(m_codeText);
}

bool PairingViewModel::complete() const
{
    return code().size() == kPairingCodeLength;
}

bool PairingViewModel::fromLink() const
{
    // The mark follows the code, not the field: a code typed over it is the user's own, and the
    // link's code typed back in is the link's again.
    return !m_linkCode.isEmpty() && code() == m_linkCode;
}

QString PairingViewModel::linkNotice() const
{
    if (!fromLink())
        return QString();
    return norvi::tr(QStringLiteral("Этот код пришёл по ссылке. Проверьте, что это ваш аккаунт."),
                     QStringLiteral("This code came from a link. Check that it is your account."));
}

QString PairingViewModel::error() const
{
    if (m_phase != Phase::Failed)
        return QString();
    switch (m_failure) {
    case Failure::CodeExpired:
        return norvi::tr(
            QStringLiteral("Код не подходит или уже не действует. Он живёт пять минут — покажите в "
                           "кабинете новый."),
            QStringLiteral("The code is wrong or has expired. It lasts five minutes — show a new one "
                           "in the web account."));
    case Failure::Storage:
        return storageFailureText();
    case Failure::ServiceCode:
        break;
    }
    return apiErrorTextForCode(m_failureCode);
}

void PairingViewModel::paste()
{
    fill(m_clipboard->text());
}

void PairingViewModel::fill(const QString &text)
{
    if (busy())
        return;
    const std::optional<QString> found = parsePairingCode(text);
    if (!found)
        return;
    // m_linkCode is left alone, so pasting the very code a link brought keeps its mark and still
    // leads to the lookup.
    m_codeText = formatPairingCode(*found);
    if (m_phase == Phase::Failed || m_phase == Phase::Confirming)
        m_phase = Phase::Entering;
    Q_EMIT changed();
}

void PairingViewModel::fillFromLink(const QString &code)
{
    if (busy())
        return;
    const std::optional<QString> found = parsePairingCode(code);
    if (!found)
        return;
    // Stored without the hyphen, because fromLink() compares it with the normalised code().
    m_linkCode = *found;
    m_codeText = formatPairingCode(*found);
    m_phase = Phase::Entering;
    Q_EMIT changed();
}

void PairingViewModel::confirm()
{
    confirmAsync();
}

void PairingViewModel::reject()
{
    if (m_phase != Phase::Confirming)
        return;
    // Forgetting the link's code ends the mark, and clearing the text with it leaves nothing to
    // submit by accident.
    m_linkCode.clear();
    m_confirmedCode.clear();
    m_account = {};
    m_codeText.clear();
    m_phase = Phase::Entering;
    Q_EMIT changed();
}

void PairingViewModel::submit()
{
    // The task runs on by itself once dropped; it checks that the page still exists after its wait.
    submitAsync();
}

QCoro::Task<> PairingViewModel::submitAsync()
{
    // Confirming is refused too: from there only confirmAsync() may claim, so a second submit
    // cannot stand in for the user's answer.
    if (busy() || m_phase == Phase::Confirming || !complete())
        co_return;
    if (fromLink())
        co_await lookUp(code());
    else
        co_await claim(code());
}

QCoro::Task<> PairingViewModel::confirmAsync()
{
    if (m_phase != Phase::Confirming)
        co_return;
    // The code the account was named for, whatever the field shows by now.
    co_await claim(m_confirmedCode);
}

QCoro::Task<> PairingViewModel::lookUp(QString code)
{
    // The page can be closed during the wait. This pointer lives in the coroutine's frame, so it
    // can be asked after the model is gone.
    QPointer<PairingViewModel> self(this);
    m_phase = Phase::LookingUp;
    m_failureCode.clear();
    Q_EMIT changed();

    // A coroutine lambda keeps its captures in the function object, not in its own frame. The
    // local copy keeps that object alive if m_lookup is replaced during the wait.
    Lookup lookup = m_lookup;
    std::exception_ptr failure;
    PairingAccount account;
    try {
        // An empty function means no session was ever handed in. Throwing inside the try sends
        // this down the same path as a refused call.
        if (!lookup)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<PairingAccount> call = lookup(code);
        account = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        fail(failure, "lookup");
        co_return;
    }
    m_account = std::move(account);
    // The field can be edited while the lookup runs, so the code that was sent is remembered, not
    // the one now shown.
    m_confirmedCode = code;
    m_phase = Phase::Confirming;
    Q_EMIT changed();
}

QCoro::Task<> PairingViewModel::claim(QString code)
{
    QPointer<PairingViewModel> self(this);
    m_phase = Phase::Claiming;
    m_failureCode.clear();
    Q_EMIT changed();

    // Copied for the same reason as in lookUp(): setSession() may replace m_claimer while this
    // call is waiting.
    Claimer claimer = m_claimer;
    std::exception_ptr failure;
    try {
        if (!claimer)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<> call = claimer(code);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        m_phase = Phase::Joined;
        Q_EMIT changed();
        co_return;
    }
    fail(failure, "pairing");
}

void PairingViewModel::fail(const std::exception_ptr &failure, const char *step)
{
    const std::optional<ApiException> apiError = apiErrorOf(failure);
    m_phase = Phase::Failed;
    // With the confirmed code dropped, a retry of a link's code starts again at the lookup, since
    // fromLink() still holds.
    m_account = {};
    m_confirmedCode.clear();
    // The first match wins: storage, then an expired request, then everything else. Only the last
    // sets m_failureCode, which is empty when the failure was no ApiException; both callers
    // cleared it before their call.
    if (isStorageFailure(failure)) {
        m_failure = Failure::Storage;
    } else if (apiError && apiError->code() == ErrorCode::requestExpired) {
        m_failure = Failure::CodeExpired;
    } else {
        m_failure = Failure::ServiceCode;
        m_failureCode = apiError ? apiError->code() : QString();
    }
    // The code itself stays out of the log.
    qCInfo(lcOnboarding).noquote() << step
                                   << "failed:" << (apiError ? apiError->code() : QStringLiteral("other"));
    Q_EMIT changed();
}

} // namespace norvi
