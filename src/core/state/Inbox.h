#pragma once

#include "api/Models.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace norvi {

class IdSession;
class NorviApi;

// The session's inbox: the sign-in requests waiting for this device's decision and the contacts'
// requests for help, fetched again whenever the realtime channel says either changed. The session
// owns it and clears it with the identity; while the session is not signed in nothing is fetched.
//
// Changes reach listeners through the session's changed(), emitted inside the operation that made
// them.
class Inbox
{
public:
    Inbox(IdSession &session, NorviApi &api);

    Inbox(const Inbox &) = delete;
    Inbox &operator=(const Inbox &) = delete;

    const QList<Approval> &approvals() const { return m_approvals; }
    const QList<AssistRequest> &assists() const { return m_assists; }

    // Fetches the pending approvals and assist requests together and replaces both lists. One
    // refresh runs at a time: a call while one runs returns at once and makes it fetch once more
    // when it ends, so a burst of events costs one extra round and an older answer never lands
    // after a newer one.
    QCoro::Task<> refresh();
    // Sends a decision on a sign-in request and drops the request from the inbox.
    QCoro::Task<SigninStatus> decide(Approval approval, ApprovalDecision decision, std::optional<int> number);
    // The realtime channel's events that change the inbox start a refresh; others are ignored.
    void onEvent(const QString &name);
    // Forgets both lists, without telling listeners.
    void clear();

private:
    // One fetch of both lists, applied unless something made it stale on the way.
    QCoro::Task<> round();

    IdSession &m_session;
    NorviApi &m_api;
    QList<Approval> m_approvals;
    QList<AssistRequest> m_assists;
    bool m_refreshing = false;
    bool m_again = false;
    // Counts decisions taken here, so a refresh that was on its way during one is not applied.
    quint64 m_decisions = 0;
};

} // namespace norvi
