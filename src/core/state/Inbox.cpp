#include "Inbox.h"

#include "IdSession.h"

#include "SessionLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "async/Detached.h"

#include <QPointer>

namespace norvi {

namespace {

bool isRevoked(const std::exception_ptr &failure)
{
    const std::optional<ApiException> error = apiErrorOf(failure);
    return error && error->code() == ErrorCode::deviceRevoked;
}

} // namespace

Inbox::Inbox(IdSession &session, NorviApi &api)
    : m_session(session)
    , m_api(api)
{}

QCoro::Task<> Inbox::refresh()
{
    if (m_session.status() != SessionStatus::signedIn)
        co_return;
    if (m_refreshing) {
        // Whatever the running round fetched may predate the news behind this call, so one more
        // round follows it; any number of calls meanwhile make that one round.
        m_again = true;
        co_return;
    }
    QPointer<IdSession> self(&m_session);
    m_refreshing = true;
    std::exception_ptr failure;
    do {
        m_again = false;
        try {
            co_await round();
        } catch (...) {
            failure = std::current_exception();
        }
    } while (self && m_again && m_session.status() == SessionStatus::signedIn);
    if (self)
        m_refreshing = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> Inbox::round()
{
    QPointer<IdSession> self(&m_session);
    const quint64 generation = m_session.m_generation;
    const quint64 decisions = m_decisions;

    // Both requests go out before either is awaited.
    QCoro::Task<QList<Approval>> approvalsCall = m_api.approvals();
    QCoro::Task<QList<AssistRequest>> assistsCall = m_api.assists();
    std::optional<QList<Approval>> approvals;
    std::optional<QList<AssistRequest>> assists;
    std::exception_ptr approvalsFailure;
    std::exception_ptr assistsFailure;
    try {
        approvals = co_await std::move(approvalsCall);
    } catch (...) {
        approvalsFailure = std::current_exception();
    }
    try {
        assists = co_await std::move(assistsCall);
    } catch (...) {
        assistsFailure = std::current_exception();
    }
    // Lists that arrive for an identity that is gone (signed out, removed, replaced) are dropped.
    if (!self || generation != m_session.m_generation || m_session.status() != SessionStatus::signedIn)
        co_return;

    if (approvalsFailure || assistsFailure) {
        if ((approvalsFailure && isRevoked(approvalsFailure)) ||
            (assistsFailure && isRevoked(assistsFailure))) {
            // A sign-out that is removing this device wipes it itself, as a local sign-out.
            if (m_session.m_signingOut == 0) {
                qCInfo(lcSession) << "this device was removed from the account";
                co_await m_session.wipe(true);
            }
            co_return;
        }
        for (const auto &failure : {approvalsFailure, assistsFailure}) {
            if (failure && !apiErrorOf(failure))
                std::rethrow_exception(failure);
        }
        qCInfo(lcSession).noquote() << "inbox not refreshed:"
                                    << describeFailure(approvalsFailure ? approvalsFailure : assistsFailure);
        co_return;
    }

    if (decisions != m_decisions) {
        // A request decided here while the lists were on their way may still be in them; the
        // next round asks again rather than bring it back.
        m_again = true;
        co_return;
    }
    m_approvals = std::move(*approvals);
    m_assists = std::move(*assists);
    m_session.notify();
}

void Inbox::onEvent(const QString &name)
{
    if (name == QLatin1String("approval.new") || name == QLatin1String("approval.closed") ||
        name == QLatin1String("assist.new") || name == QLatin1String("resync")) {
        runDetached(refresh(), lcSession, "inbox refresh");
    }
}

QCoro::Task<SigninStatus> Inbox::decide(Approval approval, ApprovalDecision decision, std::optional<int> number)
{
    QPointer<IdSession> self(&m_session);
    const SigninStatus status = co_await m_api.decideApproval(approval.id, decision, number);
    if (!self)
        co_return status;
    QList<Approval> remaining;
    remaining.reserve(m_approvals.size());
    for (const Approval &pending : std::as_const(m_approvals)) {
        if (pending.id != approval.id)
            remaining.append(pending);
    }
    m_approvals = std::move(remaining);
    ++m_decisions;
    ++m_session.m_revision;
    m_session.notify();
    co_return status;
}

void Inbox::clear()
{
    m_approvals.clear();
    m_assists.clear();
}

} // namespace norvi
