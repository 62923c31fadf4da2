#pragma once

#include "api/Models.h"
#include "state/IdSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace norvi {

// The shell's watch for sign-in requests: every pending request that this shell has not opened
// and that has not expired is announced (the window comes to the front) and then handed to the
// view to open, one at a time, oldest first. A request the user closed without deciding is not
// opened again by the same shell. The root keeps one watch for as long as the shell is the home
// view, window or not: what was seen survives the window being let go while hidden.
class ApprovalWatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The session whose inbox is watched; the creator hands it in before start().
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    // True while the shell is on screen; the watch does nothing otherwise.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // A request is being announced or its screen is open.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    using Announce = std::function<QCoro::Task<>(Approval)>;
    // The requests waiting now, with what one notification says of several of them.
    using Waiting = std::function<void(QList<Approval>, QString, QString)>;

    explicit ApprovalWatch(QObject *parent = nullptr);
    ~ApprovalWatch() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    // How a request is announced; nothing is unless set. Start-up hands in the background
    // service's notifyApproval before it starts the watch.
    void setAnnounce(Announce announce) { m_announce = std::move(announce); }
    // Who hears of the waiting requests; nobody unless set. Start-up hands in the background
    // service's setWaitingApprovals, which keeps one notification for all of them.
    void setWaitingHook(Waiting waiting) { m_waiting = std::move(waiting); }

    bool active() const { return m_active; }
    void setActive(bool active);
    bool busy() const { return m_busy; }
    bool started() const { return m_subscription; }
    bool hasSeen(const QString &id) const { return m_seen.contains(id); }

    // Follows the session from now on and looks once at once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void check();
    // The view closed the screen it opened for the current request.
    Q_INVOKABLE void approvalClosed();
    // A new shell: requests seen by the one before may be opened again.
    void forget();

Q_SIGNALS:
    void sessionChanged();
    void activeChanged();
    void busyChanged();
    void startedChanged();
    // Open the approval screen for this request (the session's map of it, see SessionVariants.h)
    // and call approvalClosed() when it closes. With no view listening the request is left
    // unseen; a view that appears calls check().
    void showApproval(const QVariantMap &approval);

private:
    QCoro::Task<> run(Approval approval);
    void tellWaiting();
    void setBusy(bool busy);

    QPointer<IdSession> m_session;
    Announce m_announce;
    Waiting m_waiting;
    QStringList m_toldWaiting;
    QMetaObject::Connection m_subscription;
    QSet<QString> m_seen;
    bool m_active = true;
    bool m_busy = false;
    bool m_showing = false;
};

} // namespace norvi
