#pragma once

#include "DeviceKey.h"
#include "PollingFlow.h"
#include "api/ApiException.h"
#include "api/Models.h"

#include <QDateTime>

#include <chrono>
#include <optional>

namespace norvi {

// One contact recovery being watched: the service is asked for the request's state at once and
// then every 5 seconds. When the request is ready, the recovery is completed and the session
// turns signed in; when it is cancelled or expired, the stored recovery is forgotten. Lost
// connections are retried without end; any other service error stops polling with the error
// (and "REQUEST_EXPIRED" also forgets the stored recovery). Owned by the screen that shows it.
class RecoveryFlow : public PollingFlow
{
    Q_OBJECT
    Q_PROPERTY(QString verifyCode READ verifyCode CONSTANT)
    Q_PROPERTY(int needed READ needed CONSTANT)
    Q_PROPERTY(QDateTime expiresAt READ expiresAt CONSTANT)
    // False until the first answer; the three after it are meaningful only then.
    Q_PROPERTY(bool hasState READ hasState NOTIFY changed)
    Q_PROPERTY(norvi::ApiEnums::RecoveryStatus status READ status NOTIFY changed)
    Q_PROPERTY(int approvals READ approvals NOTIFY changed)
    Q_PROPERTY(QDateTime readyAt READ readyAt NOTIFY changed)
    // The code of the error that stopped polling; empty while there is none.
    Q_PROPERTY(QString errorCode READ errorCode NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds PollInterval{std::chrono::seconds(5)};

    // Made by the session's contact recovery operations, which start it.
    RecoveryFlow(IdSession &session, RecoveryRequestCreated request, DeviceKey key,
                 QObject *parent = nullptr);
    ~RecoveryFlow() override;

    const RecoveryRequestCreated &request() const { return m_request; }
    QString verifyCode() const { return m_request.verifyCode; }
    int needed() const { return m_request.needed; }
    QDateTime expiresAt() const { return m_request.expiresAt; }
    const std::optional<RecoveryRequestState> &state() const { return m_state; }
    bool hasState() const { return m_state.has_value(); }
    RecoveryStatus status() const { return m_state ? m_state->status : RecoveryStatus::collecting; }
    int approvals() const { return m_state ? m_state->approvals : 0; }
    QDateTime readyAt() const { return m_state && m_state->readyAt ? *m_state->readyAt : QDateTime(); }
    const std::optional<ApiException> &error() const { return m_error; }
    QString errorCode() const { return m_error ? m_error->code() : QString(); }

    // Polls every 5 seconds, and once as soon as the caller's current work is done.
    void start();
    // Stops watching; the stored recovery and the service's request stay, so it can be resumed.
    void cancel();

Q_SIGNALS:
    // After every answer and when polling stops with an error.
    void changed();

private:
    QCoro::Task<> poll() override;
    QCoro::Task<> refused(ApiException error) override;
    // Forgets the stored recovery; a failure is logged, as the request is over either way.
    QCoro::Task<> abandon();

    RecoveryRequestCreated m_request;
    DeviceKey m_key;
    std::optional<RecoveryRequestState> m_state;
    std::optional<ApiException> m_error;
};

} // namespace norvi
