/*
 * Runs one sign-in request from display to decision, with m_phase as the state that all its paths
 * share. Once a request and a session are set, open() moves from Idle to Asking and starts the
 * tick and the inbox watch. A pick or a block moves to Deciding, then finish() shows an outcome,
 * or a refusal or failure leads back to Asking. closeWith() and detach() end it from the timers,
 * the inbox or the view. The decisions are coroutines, so they look at the phase again after
 * waiting, because a tick or an inbox change may have closed the page meanwhile.
 */
#include "ApprovalViewModel.h"

#include "ApprovalLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "helpers/FeatureHelpers.h"
#include "helpers/IdSessionSource.h"
#include "l10n/NFormat.h"
#include "l10n/Plural.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "logic/LeftText.h"
#include "state/IdSession.h"
#include "state/SigninBursts.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QVariantMap>

using namespace std::chrono_literals;

namespace norvi {

namespace {

// Both codes mean that nothing is left to decide, so fail() shows Expired instead of an error, and
// blockAllAsync() counts the request as gone rather than failed. An error that is not an
// ApiException gives false.
bool goneOnService(const std::exception_ptr &error)
{
    const std::optional<ApiException> apiError = apiErrorOf(error);
    return apiError &&
           (apiError->code() == ErrorCode::requestExpired || apiError->code() == ErrorCode::notFound);
}

} // namespace

ApprovalViewModel::ApprovalViewModel(QObject *parent)
    : QObject(parent)
{
    // The texts made here follow the interface language like the view's own.
    m_settingsLink = connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        Q_EMIT textsChanged();
        // floodText notifies through its own signal, so textsChanged() alone would leave the
        // warning in the old language.
        Q_EMIT floodChanged();
    });
}

ApprovalViewModel::~ApprovalViewModel()
{
    // The dialog host is not owned and can outlive this object, so a question still open is taken
    // down here too.
    dismissQuestion();
    disconnect(m_sessionLink);
    disconnect(m_settingsLink);
    disconnect(m_burstsLink);
}

QVariant ApprovalViewModel::approvalVariant() const
{
    return m_approval ? QVariant::fromValue(*m_approval) : QVariant();
}

void ApprovalViewModel::setApprovalVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Approval>()) {
        setApproval(value.value<Approval>());
        return;
    }
    // A variant that is not a map turns into an empty map here, so the lookup gives an invalid
    // variant and ends in the warning below.
    const QVariant record = value.toMap().value(QStringLiteral("record"));
    if (record.metaType() == QMetaType::fromType<Approval>()) {
        setApproval(record.value<Approval>());
    } else {
        // The decision is signed over the whole record, so the fields alone will not do.
        qCWarning(lcApproval) << "the approval screen was given no request";
    }
}

// Accepted only while Idle. As open() needs a request to leave Idle, the code that runs in the
// later phases can dereference m_approval without testing it.
void ApprovalViewModel::setApproval(const Approval &approval)
{
    if (m_phase != Phase::Idle) {
        // The screen belongs to one request for its whole life.
        qCWarning(lcApproval) << "the request of an open approval screen cannot change";
        return;
    }
    m_approval = approval;
    // Gives the time texts a moment to count from before open() has started the tick.
    m_now = clock().now();
    Q_EMIT approvalChanged();
    Q_EMIT textsChanged();
}

void ApprovalViewModel::setSession(IdSession *session)
{
    if (m_session == session) {
        return;
    }
    if (m_phase != Phase::Idle) {
        // The inbox watch and the decision belong to the session the screen opened with.
        qCWarning(lcApproval) << "the session of an open approval screen cannot change";
        return;
    }
    m_session = session;
    Q_EMIT sessionChanged();
}

// Unlike the session, the host may change while the screen is open. A question already asked stays
// with the host that opened it, since m_question is left alone.
void ApprovalViewModel::setDialogHost(DialogHost *host)
{
    if (m_dialogHost == host) {
        return;
    }
    m_dialogHost = host;
    Q_EMIT dialogHostChanged();
}

Prompter *ApprovalViewModel::prompter() const
{
    if (m_prompter) {
        return m_prompter;
    }
    return m_dialogHost ? m_dialogHost->prompter() : nullptr;
}

// The readings of the time and both timers come from here, so a clock that is handed in drives the
// countdown and the closing together. The session's clock is next in line, and the system clock
// serves until a session is set.
Clock &ApprovalViewModel::clock() const
{
    if (m_clock) {
        return *m_clock;
    }
    if (m_session) {
        return m_session->clock();
    }
    return Clock::system();
}

void ApprovalViewModel::open()
{
    if (m_phase != Phase::Idle || !m_approval) {
        return;
    }
    // The phase is still Idle at this point, so open() can be called again once a session has been
    // set.
    if (!m_session) {
        qCWarning(lcApproval) << "the approval screen was opened without a session";
        return;
    }
    m_phase = Phase::Asking;
    m_now = clock().now();
    // False when the inbox has not listed the request yet. onSession() then waits for it to appear
    // before it takes its absence as a sign that it was handled.
    m_listed = inInbox();
    m_sessionLink = connect(m_session, &IdSession::changed, this, &ApprovalViewModel::onSession);
    m_burstsLink =
        connect(&m_session->bursts(), &SigninBursts::changed, this, &ApprovalViewModel::floodChanged);
    m_tickTimer = clock().createTimer(this);
    connect(m_tickTimer, &ClockTimer::timeout, this, &ApprovalViewModel::tick);
    m_tickTimer->start(1s);
    Q_EMIT stateChanged();
    Q_EMIT textsChanged();
}

// Unlike closeWith(), this emits nothing, as the view already knows that the page is gone. It also
// works from Idle, after which open() does nothing.
void ApprovalViewModel::detach()
{
    if (m_phase == Phase::Closed) {
        return;
    }
    m_phase = Phase::Closed;
    // Comes after the phase change, so that a coroutine resumed by the dismissal finds Closed and
    // sends nothing.
    dismissQuestion();
    disconnect(m_sessionLink);
    disconnect(m_burstsLink);
    if (m_tickTimer) {
        m_tickTimer->stop();
    }
    if (m_closeTimer) {
        m_closeTimer->stop();
    }
}

bool ApprovalViewModel::inInbox() const
{
    if (!m_session || !m_approval) {
        return false;
    }
    for (const Approval &pending : m_session->approvals()) {
        if (pending.id == m_approval->id) {
            return true;
        }
    }
    return false;
}

void ApprovalViewModel::tick()
{
    if (!shown()) {
        return;
    }
    m_now = clock().now();
    Q_EMIT textsChanged();
    // Requests leave the flood's ten minutes as time passes.
    Q_EMIT floodChanged();
    // Expiry closes the page only while the user is still choosing. In Deciding the service's
    // answer settles it, and in Showing the close timer is already running. Exactly at expiresAt
    // the difference is 0, which counts as expired; 400 ms before it is 400, and the page stays.
    if (m_now.msecsTo(m_approval->expiresAt) <= 0 && m_phase == Phase::Asking) {
        closeWith(norvi::tr(QStringLiteral("Запрос входа истёк"),
                            QStringLiteral("The sign-in request has expired")));
    }
}

void ApprovalViewModel::onSession()
{
    if (!shown()) {
        return;
    }
    if (inInbox()) {
        // m_listed is set once and not reset. A request opened before the inbox lists it sets the
        // flag here on its first appearance, and only a later disappearance closes the page.
        if (!m_listed) {
            m_listed = true;
            Q_EMIT stateChanged();
        }
        return;
    }
    // A decision made here drops the request while busy, so only another device or a withdrawal
    // gets this far.
    if (m_listed && m_phase == Phase::Asking) {
        closeWith(norvi::tr(QStringLiteral("Запрос уже обработан"),
                            QStringLiteral("The request has already been handled")));
    }
}

// The way to Closing for expiry, outside handling, the close timer and the Close button. The
// shown() test lets only the first caller through, which is why closeRequested() comes at most
// once. An empty text closes without a toast.
void ApprovalViewModel::closeWith(const QString &toastText)
{
    if (!shown()) {
        return;
    }
    m_phase = Phase::Closing;
    // As in detach(), the phase is already changed, so a confirmation that ends now cannot start a
    // decision.
    dismissQuestion();
    if (m_tickTimer) {
        m_tickTimer->stop();
    }
    if (m_closeTimer) {
        m_closeTimer->stop();
    }
    disconnect(m_sessionLink);
    disconnect(m_burstsLink);
    if (!toastText.isEmpty()) {
        if (Prompter *p = prompter()) {
            p->showToast(toastText);
        }
        Q_EMIT toast(toastText);
    }
    Q_EMIT stateChanged();
    // Emitted last, because the view answers by removing the page, which may lead straight to
    // detach().
    Q_EMIT closeRequested();
}

void ApprovalViewModel::pick(int number)
{
    // The task runs on by itself once dropped; it checks that the page is still there after each wait.
    pickAsync(number);
}

void ApprovalViewModel::report()
{
    reportAsync();
}

void ApprovalViewModel::blockAll()
{
    blockAllAsync();
}

QCoro::Task<> ApprovalViewModel::pickAsync(int number)
{
    if (m_phase != Phase::Asking) {
        co_return;
    }
    if (!m_approval->numbers.contains(number)) {
        // Only the offered numbers have buttons; anything else is a fault of the caller.
        qCWarning(lcApproval) << "a number that was not offered was picked";
        co_return;
    }
    // Done before the first wait, so a second tap finds Deciding and returns at the top. It also
    // keeps tick() and onSession() from closing the page while the answer is on its way.
    startDeciding(number);

    // These locals live in the coroutine frame and outlast the view model. The two QPointers turn
    // null if their object is destroyed during a wait, and the copied request stays usable when
    // m_approval is gone.
    QPointer<ApprovalViewModel> self(this);
    QPointer<IdSession> session = m_session;
    const Approval approval = *m_approval;
    IdSessionSource source(session);
    const bool allowed = co_await unlockFor(&source, prompter(),
                                            norvi::tr(QStringLiteral("Подтвердите вход в Norvi ID"),
                                                      QStringLiteral("Confirm the sign-in to Norvi ID")));
    // self must be tested first, since shown() reads a member of an object that may no longer
    // exist.
    if (!self || !shown()) {
        co_return;
    }
    if (!allowed) {
        // A refused or cancelled verification is the user's own choice: back to the numbers.
        m_phase = Phase::Asking;
        m_picked.reset();
        Q_EMIT stateChanged();
        co_return;
    }
    if (!session) {
        // A session lost during the verification is reported as an ordinary internal error, so
        // fail() brings the numbers back with an error text.
        fail(std::make_exception_ptr(
            ApiException(QString(ErrorCode::internal), QStringLiteral("no session"), 0)));
        co_return;
    }

    std::optional<SigninStatus> status;
    std::exception_ptr error;
    try {
        status = co_await session->decide(approval, ApprovalDecision::approve, number);
    } catch (...) {
        error = std::current_exception();
    }
    // The exception was carried out of the handler so that this one test covers both results
    // before any member is touched.
    if (!self || !shown()) {
        co_return;
    }
    if (error) {
        fail(error);
        co_return;
    }
    // Without an error the try block has assigned status, so it holds a value here. A status other
    // than approved or blocked is shown as WrongNumber.
    switch (*status) {
    case SigninStatus::approved:
        finish(Outcome::Approved);
        break;
    case SigninStatus::blocked:
        finish(Outcome::Blocked);
        break;
    default:
        finish(Outcome::WrongNumber);
        break;
    }
}

QCoro::Task<> ApprovalViewModel::reportAsync()
{
    if (m_phase != Phase::Asking) {
        co_return;
    }
    QPointer<ApprovalViewModel> self(this);
    const bool confirmed = co_await confirmBlock();
    // The phase stays Asking while the question is open, so the request may expire or be handled
    // elsewhere behind it. A yes that comes after that must not send anything.
    if (!confirmed || !self || m_phase != Phase::Asking) {
        co_return;
    }
    QPointer<IdSession> session = m_session;
    if (!session) {
        co_return;
    }
    startDeciding(std::nullopt);

    const Approval approval = *m_approval;
    std::exception_ptr error;
    try {
        // Whatever the service says, the attempt ends blocked from the user's point of view.
        co_await session->decide(approval, ApprovalDecision::report, std::nullopt);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !shown()) {
        co_return;
    }
    if (error) {
        fail(error);
        co_return;
    }
    finish(Outcome::Blocked);
}

QList<Approval> ApprovalViewModel::waitingRequests() const
{
    QList<Approval> requests;
    if (!m_session || !m_approval)
        return requests;
    const QDateTime now = clock().nowUtc();
    // This one first: it is on screen and must go whatever the inbox says.
    requests.append(*m_approval);
    for (const Approval &pending : m_session->approvals()) {
        // Compared by id so that the request on screen is not listed twice. With A on screen, B
        // running out in 30 seconds and C expired 5 seconds ago, the result is A and B. A request
        // without a valid expiry counts as waiting.
        if (pending.id != m_approval->id && (!pending.expiresAt.isValid() || pending.expiresAt > now))
            requests.append(pending);
    }
    return requests;
}

QCoro::Task<> ApprovalViewModel::blockAllAsync()
{
    if (m_phase != Phase::Asking) {
        co_return;
    }
    QPointer<ApprovalViewModel> self(this);
    // Used only for the number in the question. The list itself is built again after the waits, so
    // the number blocked can differ.
    const qsizetype asked = waitingRequests().size();
    ConfirmOptions options;
    options.title = norvi::tr(QStringLiteral("Заблокировать все запросы на вход?"),
                              QStringLiteral("Block every sign-in request?"));
    options.message =
        norvi::tr(QStringLiteral(
                      "Ожидающие запросы (%1) будут отклонены, а вход в ваш аккаунт с их адресов закроется "
                      "на час. События попадут в историю как подозрительные."),
                  QStringLiteral(
                      "The waiting requests (%1) will be declined, and sign-in to your account from their "
                      "addresses will be blocked for an hour. The events will be marked as suspicious in "
                      "the history."))
            .arg(asked);
    options.confirmLabel = norvi::tr(QStringLiteral("Заблокировать все"), QStringLiteral("Block all"));
    options.danger = true;
    const bool confirmed = co_await ask(std::move(options));
    if (!confirmed || !self || m_phase != Phase::Asking) {
        co_return;
    }
    QPointer<IdSession> session = m_session;
    if (!session) {
        co_return;
    }
    startDeciding(std::nullopt);

    // One verification for all of them, however many there are.
    IdSessionSource source(session);
    const bool allowed =
        co_await unlockFor(&source, prompter(),
                           norvi::tr(QStringLiteral("Подтвердите блокировку запросов на вход"),
                                     QStringLiteral("Confirm blocking the sign-in requests")));
    if (!self || !shown()) {
        co_return;
    }
    if (!allowed || !session) {
        m_phase = Phase::Asking;
        Q_EMIT stateChanged();
        co_return;
    }

    // Taken again after the questions: requests that came meanwhile are blocked too.
    int blocked = 0;
    int gone = 0;
    std::exception_ptr failure;
    // The loop runs over its own list, so inbox changes caused by each decision do not disturb it.
    // A request that arrives once the loop has begun is not included.
    for (const Approval &request : waitingRequests()) {
        try {
            co_await session->decide(request, ApprovalDecision::report, std::nullopt);
            ++blocked;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (goneOnService(error)) {
                ++gone;
            } else if (!failure) {
                // Only the first real failure is kept, and the loop goes on, so one failing
                // request does not hold up the others.
                failure = error;
            }
        }
        // Checked after each request: if the page closes midway, the ones not yet reached are not
        // sent.
        if (!self || !shown() || !session) {
            co_return;
        }
    }
    qCInfo(lcApproval) << "blocked the waiting sign-in requests:" << blocked << "blocked," << gone
                       << "already gone," << (failure ? "some failed" : "none failed");
    // Any success outweighs the failures: with three requests, one blocked, one gone and one
    // failed, the outcome is BlockedAll with a count of 1. An error is shown only when none was
    // blocked, and Expired when all were already gone.
    if (blocked == 0 && failure) {
        fail(failure);
        co_return;
    }
    if (blocked == 0) {
        finish(Outcome::Expired);
        co_return;
    }
    // What could not be blocked stays in the inbox, and the shell opens it next.
    m_blockedCount = blocked;
    // m_blockedCount has to be set before this call, because finish() emits the signals on which
    // the view reads the title with the count.
    finish(Outcome::BlockedAll);
}

// A prompter answers directly and leaves m_question empty, so dismissQuestion() cannot take its
// question down; the callers' checks after the wait cover that case. With neither a prompter nor a
// host the answer is no, so a block is not sent unconfirmed.
QCoro::Task<bool> ApprovalViewModel::ask(ConfirmOptions options)
{
    if (m_prompter) {
        co_return co_await m_prompter->confirm(std::move(options));
    }
    if (!m_dialogHost) {
        qCWarning(lcApproval) << "no dialog host to confirm the block; nothing was sent";
        co_return false;
    }
    m_question =
        m_dialogHost->openConfirm(options.title, options.message, options.confirmLabel, options.danger);
    // Held in a local because dismissQuestion() clears m_question while this waits. After the wait
    // only locals are used, as the view model may be gone. A question that ends without an answer
    // counts as no.
    const auto completion = m_question->completion();
    const std::optional<QVariant> answer = co_await completion;
    co_return answer.has_value() && answer->toBool();
}

QCoro::Task<bool> ApprovalViewModel::confirmBlock()
{
    ConfirmOptions options;
    options.title =
        norvi::tr(QStringLiteral("Заблокировать этот вход?"), QStringLiteral("Block this sign-in?"));
    options.message = norvi::tr(
        QStringLiteral("Запрос будет отклонён, а вход в ваш аккаунт с этого адреса закроется на час. "
                       "Событие попадёт в историю как подозрительное."),
        QStringLiteral("The request will be declined, and sign-in to your account from this address will be "
                       "blocked for an hour. The event will be marked as suspicious in the history."));
    options.confirmLabel = norvi::tr(QStringLiteral("Блокировать"), QStringLiteral("Block"));
    options.danger = true;
    co_return co_await ask(std::move(options));
}

void ApprovalViewModel::dismissQuestion()
{
    // A question about a page that has gone would answer nothing.
    if (m_question) {
        m_question->dismiss();
    }
    m_question = nullptr;
}

void ApprovalViewModel::fail(std::exception_ptr error)
{
    if (goneOnService(error)) {
        finish(Outcome::Expired);
        return;
    }
    if (const std::optional<ApiException> apiError = apiErrorOf(error)) {
        // The code only: the service's message is not for the log.
        qCInfo(lcApproval) << "the decision failed:" << apiError->code() << apiError->status();
    } else {
        qCInfo(lcApproval) << "the decision failed";
    }
    // Back in Asking the user can try again. If the time ran out during the decision, the next
    // tick() closes the page.
    m_phase = Phase::Asking;
    m_picked.reset();
    m_error = error;
    Q_EMIT stateChanged();
}

// Clears the error of the previous attempt, so an old message does not stay beside a new decision.
void ApprovalViewModel::startDeciding(std::optional<int> picked)
{
    m_phase = Phase::Deciding;
    m_picked = picked;
    m_error = nullptr;
    Q_EMIT stateChanged();
}

void ApprovalViewModel::finish(Outcome outcome)
{
    if (!shown()) {
        return;
    }
    m_phase = Phase::Showing;
    m_outcome = outcome;
    // Phase and outcome notify through stateChanged(), the outcome's title and text through
    // textsChanged(), so both signals are needed.
    Q_EMIT stateChanged();
    Q_EMIT textsChanged();
    if (!m_closeTimer) {
        m_closeTimer = clock().createTimer(this);
        m_closeTimer->setSingleShot(true);
        connect(m_closeTimer, &ClockTimer::timeout, this, [this] { closeWith(QString()); });
    }
    // An approval stays for 1400 ms, the other outcomes for 2200 ms. The timer then closes the
    // page without a toast.
    m_closeTimer->start(outcome == Outcome::Approved ? kApprovedShown : kOtherShown);
}

QString ApprovalViewModel::approvalId() const
{
    return m_approval ? m_approval->id : QString();
}

QVariantList ApprovalViewModel::numbers() const
{
    QVariantList list;
    if (m_approval) {
        for (int number : m_approval->numbers) {
            list.append(number);
        }
    }
    return list;
}

bool ApprovalViewModel::forDevice() const
{
    return m_approval && m_approval->target == SigninTarget::device;
}

QString ApprovalViewModel::clientText() const
{
    if (!m_approval) {
        return QString();
    }
    // A client named "Browser" with a product named "Mail" gives "Browser · Mail". Without a
    // product, or with an unnamed one, the client name stands alone.
    QString text = m_approval->clientName;
    if (m_approval->product && !m_approval->product->name.isEmpty()) {
        text += QStringLiteral(" · ") + m_approval->product->name;
    }
    return text;
}

QString ApprovalViewModel::placeText() const
{
    QStringList parts;
    if (m_approval) {
        for (const std::optional<QString> &part : {m_approval->location, m_approval->ip}) {
            // Blank parts are skipped so that no separator is left dangling; the text shown is the
            // untrimmed original.
            if (part && !part->trimmed().isEmpty()) {
                parts.append(*part);
            }
        }
    }
    if (parts.isEmpty()) {
        return norvi::tr(QStringLiteral("Место не определено"), QStringLiteral("Location unknown"));
    }
    return parts.join(QStringLiteral(" · "));
}

QString ApprovalViewModel::timeText() const
{
    if (!m_approval || !m_approval->createdAt.isValid()) {
        return QString();
    }
    const QDateTime created = m_approval->createdAt.toLocalTime();
    const QDateTime now = m_now.toLocalTime();
    // Measured against m_now, so the text moves on with the ticks. An age of 59,999 ms still reads
    // as now, and 60,000 ms gives the full date. A creation time ahead of this device's clock
    // gives a negative age and also reads as now.
    if (created.msecsTo(now) < 60 * 1000) {
        return norvi::tr(QStringLiteral("Сейчас"), QStringLiteral("Now")) + QStringLiteral(" · ") +
               NFormat::time(created);
    }
    return NFormat::fullDate(created, now);
}

QString ApprovalViewModel::instruction() const
{
    if (forDevice()) {
        return norvi::tr(QStringLiteral("Нажмите число, которое видите на экране нового устройства"),
                         QStringLiteral("Tap the number you see on the screen of the new device"));
    }
    return norvi::tr(QStringLiteral("Нажмите число, которое видите на экране компьютера"),
                     QStringLiteral("Tap the number you see on the computer screen"));
}

QString ApprovalViewModel::countdownText() const
{
    // With 95,000 ms left the text ends in "1:35". A negative rest is passed on as it is, since
    // leftText() shows passed time as "0:00".
    const qint64 leftMs = m_approval ? m_now.msecsTo(m_approval->expiresAt) : 0;
    return norvi::tr(QStringLiteral("Запрос истечёт через "), QStringLiteral("The request expires in ")) +
           leftText(std::chrono::milliseconds(leftMs));
}

QString ApprovalViewModel::outcomeTitle() const
{
    // There is no default case, so a compiler can warn when an Outcome is added without a title.
    // None falls through to the empty text.
    switch (m_outcome) {
    case Outcome::None:
        break;
    case Outcome::Approved:
        return norvi::tr(QStringLiteral("Вход подтверждён"), QStringLiteral("Sign-in confirmed"));
    case Outcome::WrongNumber:
        return norvi::tr(QStringLiteral("Число не совпало — вход отклонён"),
                         QStringLiteral("The number did not match — sign-in declined"));
    case Outcome::Blocked:
        return norvi::tr(QStringLiteral("Вход заблокирован на час"),
                         QStringLiteral("Sign-in blocked for an hour"));
    case Outcome::Expired:
        return norvi::tr(QStringLiteral("Запрос уже не действует"),
                         QStringLiteral("The request is no longer valid"));
    case Outcome::BlockedAll:
        return blockedTitleOf(m_blockedCount);
    }
    return QString();
}

QString ApprovalViewModel::outcomeText() const
{
    switch (m_outcome) {
    case Outcome::None:
        break;
    case Outcome::Approved:
        return norvi::tr(QStringLiteral("Можно вернуться к устройству, на котором вы входили."),
                         QStringLiteral("You can go back to the device you were signing in on."));
    case Outcome::WrongNumber:
        return norvi::tr(QStringLiteral("Если входили вы, запросите вход заново."),
                         QStringLiteral("If it was you, request the sign-in again."));
    case Outcome::Blocked:
        return norvi::tr(
            QStringLiteral("Запрос отклонён, событие записано в историю."),
            QStringLiteral("The request was declined and the event was recorded in the history."));
    case Outcome::Expired:
        return norvi::tr(QStringLiteral("Он истёк или уже обработан на другом устройстве."),
                         QStringLiteral("It has expired or was already handled on another device."));
    case Outcome::BlockedAll:
        return norvi::tr(QStringLiteral("Вход с их адресов закрыт на час, попытки записаны в историю."),
                         QStringLiteral("Sign-in from their addresses is blocked for an hour, and the "
                                        "attempts were recorded in the history."));
    }
    return QString();
}

bool ApprovalViewModel::flooding() const
{
    return m_session && m_session->bursts().flooding();
}

QString ApprovalViewModel::floodText() const
{
    if (!flooding()) {
        return QString();
    }
    // flooding() was true, so m_session is known to be set.
    const SigninBursts &bursts = m_session->bursts();
    return floodTextOf(bursts.floodCount(), bursts.floodMinutes());
}

QString ApprovalViewModel::floodTextOf(int requests, int minutes)
{
    const QString count =
        counted(requests, {QStringLiteral("запрос на вход"), QStringLiteral("запроса на вход"),
                           QStringLiteral("запросов на вход"), QStringLiteral("sign-in request"),
                           QStringLiteral("sign-in requests")});
    // The Russian forms are in the accusative because they follow "за" in the sentence below.
    const QString span =
        counted(minutes, {QStringLiteral("минуту"), QStringLiteral("минуты"), QStringLiteral("минут"),
                          QStringLiteral("minute"), QStringLiteral("minutes")});
    // Passing both values to one arg() call fills the places in a single pass, so inserted text is
    // not searched for placeholders.
    return norvi::tr(QStringLiteral("%1 за %2. Если это не вы, кто-то знает ваше имя для входа."),
                     QStringLiteral("%1 in %2. If you did not start them, someone knows your sign-in name."))
        .arg(count, span);
}

QString ApprovalViewModel::blockedTitleOf(int requests)
{
    const QString count =
        counted(requests, {QStringLiteral("запрос на вход"), QStringLiteral("запроса на вход"),
                           QStringLiteral("запросов на вход"), QStringLiteral("sign-in request"),
                           QStringLiteral("sign-in requests")});
    // The Russian verb agrees with the count, so the order here must match the values of
    // russianPluralForm(): 1 takes the first form, 3 the second and 5 the third. English keeps one
    // verb and puts it after the count.
    static const QString ruVerb[] = {QStringLiteral("Заблокирован"), QStringLiteral("Заблокированы"),
                                     QStringLiteral("Заблокировано")};
    return norvi::tr(ruVerb[russianPluralForm(requests)] + QLatin1Char(' ') + count,
                     count + QStringLiteral(" blocked"));
}

QString ApprovalViewModel::errorText() const
{
    // The exception is stored rather than its text, so each read words it in the current language.
    return m_error ? apiErrorText(m_error) : QString();
}

} // namespace norvi
