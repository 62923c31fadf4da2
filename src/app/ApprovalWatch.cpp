/*
 * Hands pending sign-in requests to the view one at a time and keeps a listener informed of all
 * that wait. Each change of the session leads to check(), which first calls tellWaiting() and then
 * picks one unseen request for run(). run() announces it and emits showApproval; approvalClosed()
 * ends that turn and looks for the next. m_busy spans the whole turn and blocks a second one,
 * while m_showing covers only the part when a view has the request.
 */
#include "ApprovalWatch.h"

#include "AppLog.h"
#include "l10n/Plural.h"
#include "l10n/Tr.h"
#include "state/IdSession.h"
#include "state/SessionVariants.h"
#include "time/Clock.h"

#include <QMetaMethod>

namespace norvi {

ApprovalWatch::ApprovalWatch(QObject *parent)
    : QObject(parent)
{}

ApprovalWatch::~ApprovalWatch()
{
    // Cut here because QObject's own destructor would drop the connection only after the members
    // check() uses are gone.
    disconnect(m_subscription);
}

void ApprovalWatch::setSession(IdSession *session)
{
    if (m_session == session) {
        return;
    }
    if (m_subscription) {
        // The watch follows the session it started with for its whole life.
        qCWarning(lcApp) << "the session of a started approval watch cannot change";
        return;
    }
    m_session = session;
    Q_EMIT sessionChanged();
}

void ApprovalWatch::setActive(bool active)
{
    if (m_active == active) {
        return;
    }
    m_active = active;
    Q_EMIT activeChanged();
    if (m_active) {
        check();
    }
}

void ApprovalWatch::start()
{
    if (!m_session) {
        qCWarning(lcApp) << "the approval watch was started without a session";
        return;
    }
    if (m_subscription) {
        return;
    }
    // The connection doubles as the started flag, so it must be set before check(), which tells of
    // waiting requests only when it is.
    m_subscription = connect(m_session, &IdSession::changed, this, &ApprovalWatch::check);
    Q_EMIT startedChanged();
    check();
}

void ApprovalWatch::tellWaiting()
{
    const QDateTime now = m_session->clock().nowUtc();
    QList<Approval> waiting;
    QStringList ids;
    for (const Approval &approval : m_session->approvals()) {
        if (approval.expiresAt > now) {
            waiting.append(approval);
            ids.append(approval.id);
        }
    }
    // Told [a, b] and finding [a] after b expired, the hook is called again with one request; when
    // the last goes it gets an empty list. The list is remembered even with no hook set, so set
    // the hook before start().
    if (ids == m_toldWaiting) {
        return;
    }
    m_toldWaiting = ids;
    const QString title =
        counted(waiting.size(),
                {QStringLiteral("запрос на вход ждёт ответа"), QStringLiteral("запроса на вход ждут ответа"),
                 QStringLiteral("запросов на вход ждут ответа"), QStringLiteral("sign-in request is waiting"),
                 QStringLiteral("sign-in requests are waiting")});
    const QString body =
        norvi::tr(QStringLiteral("Если это не вы, откройте Norvi ID и заблокируйте их все."),
                  QStringLiteral("If you did not start them, open Norvi ID and block them all."));
    if (m_waiting) {
        m_waiting(std::move(waiting), title, body);
    }
}

void ApprovalWatch::check()
{
    if (m_session && m_subscription) {
        // Told whatever the watch is doing: the one notification follows the count at once.
        tellWaiting();
    }
    if (m_busy || !m_active || !m_session) {
        return;
    }
    const QDateTime now = m_session->clock().nowUtc();
    for (const Approval &approval : m_session->approvals()) {
        if (m_seen.contains(approval.id) || !(approval.expiresAt > now)) {
            continue;
        }
        // Marked before run(), which may emit signals that lead back here. An expired request is
        // skipped without a mark.
        m_seen.insert(approval.id);
        setBusy(true);
        run(approval);
        return;
    }
}

// The request is taken by value, since the session's list may change while the announcement is
// awaited.
QCoro::Task<> ApprovalWatch::run(Approval approval)
{
    QPointer<ApprovalWatch> self(this);
    try {
        if (m_announce) {
            co_await m_announce(approval);
        }
    } catch (const std::exception &e) {
        // The announcement is a courtesy; the request is opened all the same.
        qCWarning(lcApp) << "announcing a sign-in request failed:" << e.what();
    } catch (...) {
        qCWarning(lcApp) << "announcing a sign-in request failed";
    }
    if (!self) {
        co_return;
    }
    // The shell went away during the announcement, so the turn ends without opening anything.
    if (!m_active) {
        setBusy(false);
        co_return;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&ApprovalWatch::showApproval))) {
        // No window could be made to open it in: the next view to appear opens it.
        qCInfo(lcApp) << "no view to open a sign-in request in yet";
        // The mark is taken back so that a later check() finds the request again. Calling check()
        // here would pick the same request over and over.
        m_seen.remove(approval.id);
        setBusy(false);
        co_return;
    }
    // Set before the signal: a view that closes at once calls approvalClosed() from inside it, and
    // that call would otherwise be ignored and leave the watch busy.
    m_showing = true;
    Q_EMIT showApproval(toVariant(approval));
}

void ApprovalWatch::forget()
{
    m_seen.clear();
}

void ApprovalWatch::approvalClosed()
{
    if (!m_showing) {
        return;
    }
    m_showing = false;
    // Busy has to be cleared first, or check() would return without opening the next request.
    setBusy(false);
    check();
}

void ApprovalWatch::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        Q_EMIT busyChanged();
    }
}

} // namespace norvi
