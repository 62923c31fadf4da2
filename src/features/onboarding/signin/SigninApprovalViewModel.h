#pragma once

#include "state/IdSession.h"
#include "state/SigninFlow.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace norvi {

class Clock;
class ClockTimer;

// The sign-in approval page: the account's handle, a sign-in request to the account's other
// devices, the number to tap there with the time the request has left, and how it ended.
//
// The page owns its flow. A flow that arrives after the page was left is cancelled at once, and
// leaving the page (back, Cancel, Close, or the page going away) cancels the running flow first,
// so no request keeps polling without a page to show it.
class SigninApprovalViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The session that starts the request; the creator hands it in. Its clock runs the countdown.
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    // The handle field's text as typed; the handle is it trimmed and lower-cased.
    Q_PROPERTY(QString handleText READ handleText WRITE setHandleText NOTIFY changed)
    Q_PROPERTY(QString handle READ handle NOTIFY changed)
    Q_PROPERTY(norvi::SigninApprovalViewModel::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Shown under the handle field: a handle that is not valid, or no account by that name.
    Q_PROPERTY(QString fieldError READ fieldError NOTIFY changed)
    // The notice above Continue after a refused start; empty when there is none.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // The account has no device that could approve: the notice is a warning and recovery is offered.
    Q_PROPERTY(bool noApprover READ noApprover NOTIFY changed)
    // The number to tap on the other device while a request runs; 0 otherwise.
    Q_PROPERTY(int number READ number NOTIFY changed)
    // "The request expires in 1:54", renewed every second while Waiting; "0:00" once the
    // request's time has passed, until the service says how it ended.
    Q_PROPERTY(QString countdown READ countdown NOTIFY countdownChanged)
    // The outcome of a request that ended (Confirmed to Failed); empty otherwise.
    Q_PROPERTY(QString outcomeTitle READ outcomeTitle NOTIFY changed)
    Q_PROPERTY(QString outcomeText READ outcomeText NOTIFY changed)

public:
    enum class Phase
    {
        Entering,
        Starting,
        // The request is on the account's devices; the number is shown.
        Waiting,
        // Approved: this device is being added, then the onboarding pages close.
        Confirmed,
        Denied,
        Blocked,
        TimeUp,
        // The request ended on a failure; the flow's error says which.
        Failed
    };
    Q_ENUM(Phase)

    using Starter = std::function<QCoro::Task<std::unique_ptr<SigninFlow>>(QString handle)>;

    static constexpr std::chrono::seconds kTick{1};

    explicit SigninApprovalViewModel(QObject *parent = nullptr);
    ~SigninApprovalViewModel() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    // Replace what the session would do (tests); each must stay usable while the model lives.
    void setClock(Clock *clock);
    void setStarter(Starter starter) { m_starter = std::move(starter); }

    QString handleText() const { return m_handleText; }
    void setHandleText(const QString &text);
    QString handle() const;
    Phase phase() const { return m_phase; }
    bool busy() const { return m_phase == Phase::Starting; }
    QString fieldError() const;
    QString notice() const;
    bool noApprover() const;
    int number() const;
    QString countdown() const;
    QString outcomeTitle() const;
    QString outcomeText() const;
    // The running flow, if any; the model owns it.
    SigninFlow *flow() const { return m_flow.get(); }
    bool hasLeft() const { return m_left; }

    // Starts a request for the handle; a handle that is not valid shows the field error and
    // sends nothing. Does nothing while a start runs or a flow exists.
    Q_INVOKABLE void start();
    // The same, ending when the start has ended; it never fails.
    QCoro::Task<> startAsync();
    // Try again: cancels the flow and goes back to the handle entry, the handle kept.
    Q_INVOKABLE void reset();
    // The page is going: the flow is cancelled now and one still being started is cancelled when
    // it arrives. The page closes itself after this.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void sessionChanged();
    void changed();
    void countdownChanged();

private:
    void adopt(std::unique_ptr<SigninFlow> flow);
    void dropFlow();
    void followFlow();

    QPointer<IdSession> m_session;
    Clock *m_clock = nullptr;
    QPointer<ClockTimer> m_ticker;
    Starter m_starter;

    QString m_handleText;
    Phase m_phase = Phase::Entering;
    std::unique_ptr<SigninFlow> m_flow;
    // The handle field's error: invalid handle, or the service's ACCOUNT_NOT_FOUND.
    enum class FieldError
    {
        None,
        Invalid,
        NotFound
    } m_fieldError = FieldError::None;
    // The code of a refused start shown in the notice; empty for none. Failures that are not the
    // service's carry "UNKNOWN", which reads as the generic text.
    QString m_noticeCode;
    bool m_left = false;
};

} // namespace norvi
