#pragma once

#include "SecretService.h"

#include <chrono>

namespace QKeychain {
class Job;
}

namespace norvi {

class Clock;

// The Secret Service through QtKeychain. Its jobs have no time limit of their own (a locked
// collection can wait forever on a prompt nobody sees), so each one gets a limit on the clock.
// The insecure fallback, which writes the secret in plain text on some desktops, stays off.
class KeychainSecretService final : public SecretService
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeLimit{10'000};

    KeychainSecretService(QString serviceName, Clock &clock,
                          std::chrono::milliseconds timeLimit = DefaultTimeLimit);

    QCoro::Task<Reply> read(QString key) override;
    QCoro::Task<Reply> write(QString key, QByteArray data) override;

private:
    QCoro::Task<Reply> run(QKeychain::Job *job, bool isRead);

    QString m_serviceName;
    Clock &m_clock;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace norvi
