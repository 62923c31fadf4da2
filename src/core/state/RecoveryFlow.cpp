#include "RecoveryFlow.h"

#include "IdSession.h"
#include "SessionLog.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "crypto/MemoryWipe.h"
#include "time/Clock.h"

namespace norvi {

RecoveryFlow::RecoveryFlow(IdSession &session, RecoveryRequestCreated request, DeviceKey key, QObject *parent)
    : PollingFlow(session, PollInterval, "contact recovery", parent)
    , m_request(std::move(request))
    , m_key(std::move(key))
{}

RecoveryFlow::~RecoveryFlow()
{
    wipe(m_request.secret);
}

void RecoveryFlow::start()
{
    // The first status is wanted at once, not after 5 seconds.
    startPolling(FirstPoll::atOnce);
}

void RecoveryFlow::cancel()
{
    stopPolling();
}

QCoro::Task<> RecoveryFlow::poll()
{
    QPointer<RecoveryFlow> self(this);
    const QString requestId = m_request.requestId;
    const QString secret = m_request.secret;

    RecoveryRequestState state = co_await m_session->api().recoveryStatus(requestId, secret);
    if (!self || !m_session)
        co_return;
    m_state = std::move(state);
    Q_EMIT changed();

    switch (m_state->status) {
    case RecoveryStatus::ready:
    // Completed before: the answer to an earlier completion was lost, and the service
    // repeats it.
    case RecoveryStatus::completed: {
        DeviceEnrolled enrolled = co_await m_session->api().completeRecovery(requestId, secret);
        // A flow closed meanwhile leaves the stored recovery in place: completing again on
        // resume is harmless, while a half-finished enrollment would not be.
        if (!self || !m_session) {
            wipe(enrolled.token);
            co_return;
        }
        // Polling goes on until the identity is saved, so a failure here is retried.
        co_await m_session->enrollment().completeContactRecovery(std::move(enrolled), m_key);
        if (self)
            stopPolling();
        co_return;
    }
    case RecoveryStatus::cancelled:
    case RecoveryStatus::expired:
        stopPolling();
        co_await abandon();
        co_return;
    case RecoveryStatus::collecting:
    case RecoveryStatus::waiting:
        co_return;
    }
}

QCoro::Task<> RecoveryFlow::refused(ApiException error)
{
    QPointer<RecoveryFlow> self(this);
    stopPolling();
    m_error = error;
    Q_EMIT changed();
    // Any other code keeps the stored recovery, so it can be resumed later.
    if (self && error.code() == ErrorCode::requestExpired)
        co_await abandon();
}

QCoro::Task<> RecoveryFlow::abandon()
{
    if (!m_session)
        co_return;
    try {
        co_await m_session->enrollment().abandonRecovery();
    } catch (...) {
        qCWarning(lcSession).noquote() << "the stored contact recovery could not be deleted:"
                                       << describeFailure(std::current_exception());
    }
}

} // namespace norvi
