#pragma once

#include "DeviceKey.h"
#include "PollingFlow.h"
#include "api/ApiException.h"
#include "api/Models.h"

#include <QDateTime>

#include <chrono>
#include <optional>

namespace norvi {

// One sign-in of this device approved from another device of the account. It asks the service
// for the request's status every 2 seconds, the first time 2 seconds after the start; once the
// request is approved it completes the sign-in and the session turns signed in. Lost connections
// are retried without end; any other service error ends the flow as expired with the error. The
// flow stops only on a final status from the service, a failure or cancel(): the request's own
// expiry is the screen's to show. Owned by the screen that started it.
class SigninFlow : public PollingFlow
{
    Q_OBJECT
    Q_PROPERTY(int number READ number CONSTANT)
    Q_PROPERTY(QDateTime expiresAt READ expiresAt CONSTANT)
    Q_PROPERTY(norvi::ApiEnums::SigninStatus status READ status NOTIFY changed)
    // The code of the error that ended the flow; empty while there is none.
    Q_PROPERTY(QString errorCode READ errorCode NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds PollInterval{std::chrono::seconds(2)};

    // Made by IdSession::startSignin, which starts it.
    SigninFlow(IdSession &session, SigninRequestCreated request, DeviceKey key, QObject *parent = nullptr);
    ~SigninFlow() override;

    const SigninRequestCreated &request() const { return m_request; }
    int number() const { return m_request.number; }
    QDateTime expiresAt() const { return m_request.expiresAt; }
    SigninStatus status() const { return m_status; }
    const std::optional<ApiException> &error() const { return m_error; }
    QString errorCode() const { return m_error ? m_error->code() : QString(); }
    bool isCancelled() const { return m_cancelled; }

    void start();
    // Stops asking the service. A pending flow becomes expired; an approved one keeps its status
    // and a completion that is on its way is dropped, so this device stays signed out.
    void cancel();

Q_SIGNALS:
    // After every change of status or error.
    void changed();

private:
    QCoro::Task<> poll() override;
    QCoro::Task<> refused(ApiException error) override;
    void fail(ApiException error);

    SigninRequestCreated m_request;
    DeviceKey m_key;
    SigninStatus m_status = SigninStatus::pending;
    std::optional<ApiException> m_error;
    bool m_cancelled = false;
};

} // namespace norvi
