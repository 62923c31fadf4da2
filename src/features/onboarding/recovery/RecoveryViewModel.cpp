/*
 * Checks the handle and recovery key a user enters, sends the key, and turns failures into texts.
 * useKeyAsync() validates, switches to UsingKey, awaits m_keyUser and then sorts the outcome: an
 * unknown account goes under the handle field, other failures into the notice. setSession()
 * supplies m_keyUser, and changed() announces the state as a whole. The contacts way sends nothing
 * from here; it only emits contactsRequested(), with a checked handle to start or an empty one to
 * resume.
 */
#include "RecoveryViewModel.h"

#include "OnboardingLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "crypto/MemoryWipe.h"
#include "kit/HandleRules.h"
#include "kit/StorageFailure.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "recoverykey/RecoveryKeyText.h"
#include "system/AppSettings.h"

#include <QClipboard>
#include <QGuiApplication>

namespace norvi {

RecoveryViewModel::RecoveryViewModel(QObject *parent)
    : QObject(parent)
{
    m_clipboard = [] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
    };
    // The texts are read in the current language, so a change of language shows at once.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RecoveryViewModel::changed);
}

RecoveryViewModel::~RecoveryViewModel()
{
    wipe(m_keyText);
}

void RecoveryViewModel::setSession(IdSession *session)
{
    if (m_session != session) {
        QObject::disconnect(m_sessionConnection);
        m_session = session;
        if (session)
            m_sessionConnection = connect(session, &IdSession::changed, this, &RecoveryViewModel::changed);
        Q_EMIT sessionChanged();
        Q_EMIT changed();
    }
    // This part runs even when the session is the same, so a replacement given to setKeyUser()
    // lasts only if it is set after the session.
    if (!session) {
        m_keyUser = nullptr;
        return;
    }
    // The callable can outlive the session, so it holds a guarded pointer and throws when the
    // session has gone before the call.
    QPointer<IdSession> guard(session);
    m_keyUser = [guard](QString handle, QString groupedKey) -> QCoro::Task<> {
        if (!guard)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        // A named task: this compiler destroys temporaries inside a co_await expression twice.
        QCoro::Task<> call = guard->enrollment().useRecoveryKey(handle, groupedKey);
        co_await std::move(call);
    };
}

void RecoveryViewModel::setHandleText(const QString &text)
{
    if (text == m_handleText)
        return;
    m_handleText = text;
    m_handleProblem = HandleProblem::None;
    Q_EMIT changed();
}

void RecoveryViewModel::setKeyText(const QString &text)
{
    // Equal text returns before the wipe and leaves the last failure on show; only a real edit
    // clears it.
    if (text == m_keyText)
        return;
    wipe(m_keyText);
    m_keyText = text;
    m_errorCode.reset();
    m_storageFailed = false;
    Q_EMIT changed();
}

QString RecoveryViewModel::handle() const
{
    return handleFromInput(m_handleText);
}

void RecoveryViewModel::setMode(Mode mode)
{
    // Both inputs keep their texts; only the notice belongs to the way that was shown.
    m_errorCode.reset();
    m_storageFailed = false;
    m_mode = mode;
    Q_EMIT changed();
}

QString RecoveryViewModel::handleError() const
{
    switch (m_handleProblem) {
    case HandleProblem::None:
        return QString();
    case HandleProblem::Invalid:
        return norvi::tr(
            QStringLiteral("Введите имя для входа: латиница, цифры, точка, дефис, подчёркивание."),
            QStringLiteral("Enter your sign-in name: Latin letters, digits, dot, hyphen, underscore."));
    case HandleProblem::Unknown:
        return apiErrorTextForCode(QString(ErrorCode::accountNotFound));
    }
    return QString();
}

QString RecoveryViewModel::error() const
{
    // Must be asked first: after a storage failure m_errorCode is set as well, to an empty code,
    // and would give its own text.
    if (m_storageFailed)
        return storageFailureText();
    return m_errorCode ? apiErrorTextForCode(*m_errorCode) : QString();
}

bool RecoveryViewModel::keyComplete() const
{
    QString key = normalizeRecoveryKey(m_keyText);
    // Measured before the wipe, and on the normalised copy, so the separators of a grouped key do
    // not count.
    const bool complete = key.size() == kRecoveryKeyLength;
    wipe(key);
    return complete;
}

bool RecoveryViewModel::checkHandle()
{
    // A valid handle does not clear an earlier problem; setHandleText() does that when the text
    // changes.
    if (isValidHandle(handle()))
        return true;
    m_handleProblem = HandleProblem::Invalid;
    Q_EMIT changed();
    return false;
}

void RecoveryViewModel::useKey()
{
    // The task runs on by itself once dropped; it checks that the page still exists after its wait.
    useKeyAsync();
}

QCoro::Task<> RecoveryViewModel::useKeyAsync()
{
    // The handle is checked before the key, so a bad handle shows its error even while the key is
    // incomplete. Setting UsingKey below, before the wait, is what turns a second call away here.
    if (busy() || !checkHandle() || !keyComplete())
        co_return;
    QPointer<RecoveryViewModel> self(this);
    m_phase = Phase::UsingKey;
    m_errorCode.reset();
    m_storageFailed = false;
    Q_EMIT changed();

    QString normalized = normalizeRecoveryKey(m_keyText);
    QString grouped = groupRecoveryKey(normalized);
    wipe(normalized);
    const QString sentHandle = handle();
    // The copy lives in this coroutine's frame, so the callable and its captures last through the
    // wait even if setSession() replaces m_keyUser or the page goes.
    KeyUser user = m_keyUser;
    std::exception_ptr failure;
    try {
        if (!user)
            throw ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0);
        QCoro::Task<> call = user(sentHandle, grouped);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the check of the page, so this copy of the key is wiped on success, on failure
    // and when the page has gone.
    wipe(grouped);
    // Signed in or not, the page may be gone by now: the session goes on without it.
    if (!self)
        co_return;
    m_phase = Phase::Entering;
    if (failure) {
        const std::optional<ApiException> apiError = apiErrorOf(failure);
        const QString code = apiError ? apiError->code() : QString();
        m_storageFailed = !apiError && isStorageFailure(failure);
        // Only the kind of failure or its code is logged, not the handle or the key.
        qCInfo(lcOnboarding).noquote() << "recovery key not used:"
                                       << (m_storageFailed  ? "storage"
                                           : code.isEmpty() ? "other"
                                                            : code);
        // A failure without a code still stores an empty one: the optional is then set, and
        // error() has a text to show.
        if (code == ErrorCode::accountNotFound)
            m_handleProblem = HandleProblem::Unknown;
        else
            m_errorCode = code;
    } else {
        // The key is spent: the service has issued a new one, which the next screen shows.
        wipe(m_keyText);
    }
    Q_EMIT changed();
}

void RecoveryViewModel::paste()
{
    if (busy() || !m_clipboard)
        return;
    QString text = m_clipboard();
    if (text.isEmpty())
        return;
    QString normalized = normalizeRecoveryKey(text);
    const QString grouped = groupRecoveryKey(normalized);
    wipe(text);
    wipe(normalized);
    setKeyText(grouped);
    // setKeyText() returns early when the pasted key equals the present one, so the old failure is
    // cleared here again.
    m_errorCode.reset();
    m_storageFailed = false;
    Q_EMIT keyTextReplaced(m_keyText);
    Q_EMIT changed();
}

void RecoveryViewModel::startContacts()
{
    if (checkHandle())
        Q_EMIT contactsRequested(handle());
}

} // namespace norvi

namespace norvi {

bool RecoveryViewModel::recoveryInProgress() const
{
    return m_session && m_session->contactRecoveryPending();
}

void RecoveryViewModel::continueContacts()
{
    // Asked again at the moment of the call, since the recovery may have ended after the offer was
    // shown.
    if (recoveryInProgress())
        Q_EMIT contactsRequested(QString());
}

} // namespace norvi
