#include "SigninFlow.h"

#include "IdSession.h"
#include "SessionLog.h"
#include "api/NorviApi.h"
#include "crypto/MemoryWipe.h"
#include "time/Clock.h"

namespace norvi {

SigninFlow::SigninFlow(IdSession &session, SigninRequestCreated request, DeviceKey key, QObject *parent)
    : QObject(parent)
    , m_session(&session)
    , m_request(std::move(request))
    , m_key(std::move(key))
    , m_timer(session.clock().createTimer(this))
{
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, &SigninFlow::tick);
}

SigninFlow::~SigninFlow()
{
    wipe(m_request.secret);
}

bool SigninFlow::isPolling() const
{
    return m_timer->isActive();
}

void SigninFlow::start()
{
    if (!m_cancelled)
        m_timer->start(PollInterval);
}

void SigninFlow::cancel()
{
    m_cancelled = true;
    stopTimer();
    if (m_status == SigninStatus::pending) {
        m_status = SigninStatus::expired;
        Q_EMIT changed();
    }
}

void SigninFlow::stopTimer()
{
    m_timer->stop();
}

void SigninFlow::fail(ApiException error)
{
    stopTimer();
    m_error = std::move(error);
    m_status = SigninStatus::expired;
    Q_EMIT changed();
}

void SigninFlow::tick()
{
    // A slow answer makes ticks be skipped, never queued.
    if (m_busy)
        return;
    m_busy = true;
    poll();
}

QCoro::Task<> SigninFlow::poll()
{
    QPointer<SigninFlow> self(this);
    // Whatever the outcome, the flow is free for the next tick (when it is still there).
    struct Release
    {
        QPointer<SigninFlow> flow;
        ~Release()
        {
            if (flow)
                flow->m_busy = false;
        }
    } release{self};

    if (m_cancelled || !m_session) {
        stopTimer();
        co_return;
    }
    const QString requestId = m_request.requestId;
    const QString secret = m_request.secret;

    try {
        const SigninRequestState state = co_await m_session->api().signinStatus(requestId, secret);
        // A cancel while the answer was on its way means the service is asked nothing more.
        if (!self || m_cancelled || !m_session)
            co_return;
        if (state.status != m_status && state.status != SigninStatus::completed) {
            m_status = state.status;
            Q_EMIT changed();
        }

        if (state.status == SigninStatus::approved || state.status == SigninStatus::completed) {
            // "completed" is asked to complete again: an earlier completion's answer may have
            // been lost on the way back, and the service repeats it.
            DeviceEnrolled enrolled = co_await m_session->api().completeSignin(requestId, secret);
            if (!self)
                co_return;
            stopTimer();
            if (m_cancelled || !m_session) {
                wipe(enrolled.token);
                co_return;
            }
            try {
                co_await m_session->finish(std::move(enrolled), m_key);
            } catch (...) {
                // The service has let this device in but it could not be kept here (the identity
                // file cannot be written). The screen must not wait for ever: end the flow.
                const QString why = describeFailure(std::current_exception());
                qCWarning(lcSession).noquote() << "sign-in completed but not kept:" << why;
                if (self)
                    fail(ApiException(QStringLiteral("INTERNAL"),
                                      QStringLiteral("the device identity could not be saved"), 0));
                co_return;
            }
            if (!self)
                co_return;
            m_status = SigninStatus::completed;
            Q_EMIT changed();
        } else if (state.status != SigninStatus::pending) {
            stopTimer(); // denied, blocked or expired: final
        }
    } catch (const ApiException &error) {
        if (!self)
            co_return;
        if (error.isNetwork())
            co_return; // the next tick tries again
        qCInfo(lcSession).noquote() << "sign-in request ended:" << error.code();
        fail(error);
    } catch (...) {
        if (!self)
            co_return;
        // Not the service's word on the request (for example a malformed answer): the flow keeps
        // polling and the failure is logged.
        qCWarning(lcSession).noquote() << "sign-in poll failed:" << describeFailure(std::current_exception());
    }
}

} // namespace norvi
