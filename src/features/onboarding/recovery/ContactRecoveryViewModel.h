#pragma once

#include "RecoveryProgressModel.h"
#include "state/IdSession.h"
#include "state/RecoveryFlow.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvi {

class Clock;

// The contact recovery page: starts a recovery for the handle it was given, or resumes the one
// stored on this computer when it was given none, and follows it until the session is signed in.
// The page owns the flow; closing the page only stops watching, so the recovery stays stored and
// can be resumed from the welcome screen.
class ContactRecoveryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    // Empty: resume the stored recovery. Set before start().
    Q_PROPERTY(QString handle READ handle WRITE setHandle NOTIFY handleChanged)
    Q_PROPERTY(norvi::ContactRecoveryViewModel::Phase phase READ phase NOTIFY changed)
    // Why the start failed, in the Failed phase.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(norvi::RecoveryProgressModel *progress READ progress NOTIFY progressChanged)
    // The service made the recovery but this computer could not store it: it can only be taken
    // back (withdraw()), and the Failed phase offers that.
    Q_PROPERTY(bool canWithdraw READ canWithdraw NOTIFY changed)
    Q_PROPERTY(bool withdrawing READ withdrawing NOTIFY changed)
    // A new start failed while a recovery stored on this computer runs: the Failed phase offers
    // to continue that one instead (resume()).
    Q_PROPERTY(bool canResume READ canResume NOTIFY changed)

public:
    enum class Phase
    {
        // The recovery is being started or read back; also before start().
        Loading,
        Failed,
        Following,
        // The page was closed: nothing more happens.
        Closed
    };
    Q_ENUM(Phase)

    using FlowSource = std::function<QCoro::Task<std::unique_ptr<RecoveryFlow>>(QString handle)>;

    explicit ContactRecoveryViewModel(QObject *parent = nullptr);
    ~ContactRecoveryViewModel() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    // The clock of the countdown; the session's unless a test hands in another.
    void setClock(Clock *clock);
    // Replaces the session's start and resume (tests): called with the handle, empty to resume.
    void setFlowSource(FlowSource source) { m_source = std::move(source); }

    QString handle() const { return m_handle; }
    void setHandle(const QString &handle);
    Phase phase() const { return m_phase; }
    QString error() const;
    RecoveryProgressModel *progress() const { return m_progress; }
    RecoveryFlow *flow() const { return m_flow.get(); }

    // Starts or resumes; does nothing while a start runs, while following or once closed.
    Q_INVOKABLE void start();
    // The same, ending when the flow has arrived or the start has failed; it never fails.
    QCoro::Task<> startAsync();
    // Cancels on the service the recovery this computer could not store; only while canWithdraw.
    Q_INVOKABLE void withdraw();
    // The same, ending when the service has answered; it never fails.
    QCoro::Task<> withdrawAsync();
    // Follows the stored recovery instead of starting a new one; only while canResume.
    Q_INVOKABLE void resume();
    // The page goes: polling stops, the stored recovery stays.
    Q_INVOKABLE void close();

    bool canWithdraw() const;
    bool withdrawing() const { return m_withdrawing; }
    bool canResume() const;

Q_SIGNALS:
    void sessionChanged();
    void handleChanged();
    void changed();
    void progressChanged();

private:
    void dropFlow();

    QPointer<IdSession> m_session;
    Clock *m_clock = nullptr;
    FlowSource m_source;
    QString m_handle;
    Phase m_phase = Phase::Loading;
    bool m_starting = false;
    // Why the start failed, in the Failed phase.
    enum class Failure
    {
        None,
        // The service refused, or a failure that is not the service's (then the code is empty).
        Service,
        // The protected store failed its check: nothing was sent.
        Storage,
        // The service made the recovery; this computer could not store it.
        NotKept,
        // That recovery was taken back on the service.
        Withdrawn
    };
    Failure m_failure = Failure::None;
    // The code of a Service failure, or of a withdrawal the service refused.
    QString m_errorCode;
    bool m_withdrawing = false;
    std::unique_ptr<RecoveryFlow> m_flow;
    RecoveryProgressModel *m_progress = nullptr;
};

} // namespace norvi
