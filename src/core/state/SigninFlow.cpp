#include "SigninFlow.h"

#include "IdSession.h"
#include "SessionLog.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "crypto/MemoryWipe.h"
#include "time/Clock.h"

namespace norvi {

SigninFlow::SigninFlow(IdSession &session, SigninRequestCreated request, DeviceKey key, QObject *parent)
    : PollingFlow(session, PollInterval, "sign-in", parent)
    , m_request(std::move(request))
    , m_key(std::move(key))
{}

SigninFlow::~SigninFlow()
{
    wipe(m_request.secret);
}

void SigninFlow::start()
{
    if (!m_cancelled)
        startPolling(FirstPoll::afterInterval);
}

void SigninFlow::cancel()
{
    m_cancelled = true;
    stopPolling();
    if (m_status == SigninStatus::pending) {
        m_status = SigninStatus::expired;
        Q_EMIT changed();
    }
}

void SigninFlow::fail(ApiException error)
{
    stopPolling();
    m_error = std::move(error);
    m_status = SigninStatus::expired;
    Q_EMIT changed();
}

QCoro::Task<> SigninFlow::poll()
{
    QPointer<SigninFlow> self(this);
    if (m_cancelled) {
        stopPolling();
        co_return;
    }
    const QString requestId = m_request.requestId;
    const QString secret = m_request.secret;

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
        stopPolling();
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
                fail(ApiException(QString(ErrorCode::internal),
                                  QStringLiteral("the device identity could not be saved"), 0));
            co_return;
        }
        if (!self)
            co_return;
        m_status = SigninStatus::completed;
        Q_EMIT changed();
    } else if (state.status != SigninStatus::pending) {
        stopPolling(); // denied, blocked or expired: final
    }
}

QCoro::Task<> SigninFlow::refused(ApiException error)
{
    fail(std::move(error));
    co_return;
}

} // namespace norvi
