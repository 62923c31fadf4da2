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
    // The page goes: polling stops, the stored recovery stays.
    Q_INVOKABLE void close();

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
    // The code of the failed start; empty for a failure that is not the service's.
    std::optional<QString> m_errorCode;
    std::unique_ptr<RecoveryFlow> m_flow;
    RecoveryProgressModel *m_progress = nullptr;
};

} // namespace norvi
