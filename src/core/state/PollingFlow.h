#pragma once

#include "api/ApiException.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>

namespace norvi {

class ClockTimer;
class IdSession;

// The shape every flow that watches a request on the service shares: a poll every interval on
// the session's clock (so tests move a ManualClock instead of waiting), one poll at a time (a slow
// answer makes ticks be skipped, never queued), and a lost connection that never ends the flow:
// the next tick simply asks again. An answer that cannot be read ends it. What a poll asks and what an answer
// means is the subclass's.
class PollingFlow : public QObject
{
    Q_OBJECT

public:
    ~PollingFlow() override;

    bool isPolling() const;
    // A poll is waiting for the service.
    bool isWaiting() const { return m_busy; }

protected:
    enum class FirstPoll
    {
        // One interval after the start.
        afterInterval,
        // As soon as the caller's current work is done, so it can take the flow and connect to
        // it first.
        atOnce,
    };

    PollingFlow(IdSession &session, std::chrono::milliseconds interval, const char *what, QObject *parent);

    void startPolling(FirstPoll first);
    void stopPolling();

    // One round of asking the service. Runs only while the session is there. A NETWORK error
    // thrown from it is retried on the next tick; any other ApiException goes to refused(), and so
    // does a malformed answer (a FormatError, as an ApiException "INTERNAL"); any other failure
    // (this computer's storage) is logged and polling goes on.
    virtual QCoro::Task<> poll() = 0;
    // The service refused the request with error (not a lost connection).
    virtual QCoro::Task<> refused(ApiException error) = 0;

    QPointer<IdSession> m_session;

private:
    void tick();
    QCoro::Task<> runPoll();

    ClockTimer *m_timer = nullptr;
    std::chrono::milliseconds m_interval;
    // For the log: "sign-in", "contact recovery".
    const char *m_what;
    bool m_busy = false;
};

} // namespace norvi
