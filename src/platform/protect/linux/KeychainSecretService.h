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

    // The bus name every Secret Service claims.
    static QString busName();

    // The keychain library reaches the keyring through libsecret, which keeps one connection, with
    // a session opened on the daemon it first met, for the life of the process. When a keyring
    // daemon (re)appears, that session is gone ("The session does not exist") until the
    // connection is dropped; this drops it, so the next call connects afresh.
    static void dropStaleConnection();

    QCoro::Task<Presence> presence() override;
    QCoro::Task<Reply> read(QString key) override;
    QCoro::Task<Reply> write(QString key, QByteArray data) override;

private:
    QCoro::Task<Reply> run(QKeychain::Job *job, bool isRead);

    QString m_serviceName;
    Clock &m_clock;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace norvi
