#include "RecoveryFlow.h"

#include "IdSession.h"
#include "SessionLog.h"
#include "api/NorviApi.h"
#include "crypto/MemoryWipe.h"
#include "time/Clock.h"

#include <QTimer>

namespace norvi {

RecoveryFlow::RecoveryFlow(IdSession &session, RecoveryRequestCreated request, DeviceKey key, QObject *parent)
    : QObject(parent)
    , m_session(&session)
    , m_request(std::move(request))
    , m_key(std::move(key))
    , m_timer(session.clock().createTimer(this))
{
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, &RecoveryFlow::tick);
}

RecoveryFlow::~RecoveryFlow()
{
    wipe(m_request.secret);
}

bool RecoveryFlow::isPolling() const
{
    return m_timer->isActive();
}

void RecoveryFlow::start()
{
    m_timer->start(PollInterval);
    // The first status is wanted at once, not after 5 seconds; a queued call lets the caller
    // take the flow and connect to it first.
    QTimer::singleShot(0, this, [this] {
        if (m_timer->isActive())
            tick();
    });
}

void RecoveryFlow::cancel()
{
    m_timer->stop();
}

void RecoveryFlow::tick()
{
    if (m_busy)
        return;
    m_busy = true;
    poll();
}

QCoro::Task<> RecoveryFlow::poll()
{
    QPointer<RecoveryFlow> self(this);
    struct Release
    {
        QPointer<RecoveryFlow> flow;
        ~Release()
        {
            if (flow)
                flow->m_busy = false;
        }
    } release{self};

    if (!m_session) {
        m_timer->stop();
        co_return;
    }
    const QString requestId = m_request.requestId;
    const QString secret = m_request.secret;
    bool abandon = false;

    try {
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
            co_await m_session->completeContactRecovery(std::move(enrolled), m_key);
            if (self)
                m_timer->stop();
            co_return;
        }
        case RecoveryStatus::cancelled:
        case RecoveryStatus::expired:
            m_timer->stop();
            abandon = true;
            break;
        case RecoveryStatus::collecting:
        case RecoveryStatus::waiting:
            break;
        }
    } catch (const ApiException &error) {
        if (!self)
            co_return;
        if (error.isNetwork())
            co_return;
        qCInfo(lcSession).noquote() << "contact recovery stopped:" << error.code();
        m_timer->stop();
        m_error = error;
        Q_EMIT changed();
        // Any other code keeps the stored recovery, so it can be resumed later.
        abandon = error.code() == QLatin1String("REQUEST_EXPIRED");
    } catch (...) {
        if (!self)
            co_return;
        qCWarning(lcSession).noquote()
            << "contact recovery poll failed:" << describeFailure(std::current_exception());
    }

    if (abandon && self && m_session) {
        try {
            co_await m_session->abandonRecovery();
        } catch (...) {
            qCWarning(lcSession).noquote() << "the stored contact recovery could not be deleted:"
                                           << describeFailure(std::current_exception());
        }
    }
}

} // namespace norvi
