#pragma once

#include "platform/UserVerifier.h"

#include <QDBusConnection>

#include <chrono>
#include <optional>

namespace norvi {

// User verification through polkit: the authority is asked whether this process may perform an
// action of ours whose policy is auth_self, allowing interaction, so the session's polkit agent asks
// for the user's own password (or fingerprint, as PAM is set up). Polkit shows the message of the
// action's policy: a program other than root may not pass its own text, so the reason is unused.
class PolkitUserVerifier final : public UserVerifier
{
    Q_OBJECT
public:
    static constexpr char defaultActionId[] = "id.norvi.desktop.verify-user";

    explicit PolkitUserVerifier(QDBusConnection systemBus, QObject *parent = nullptr,
                                QString actionId = QString::fromLatin1(defaultActionId));

    QCoro::Task<bool> isSupported() override;
    QCoro::Task<Availability> availability() override;
    QCoro::Task<Result> verify(QString reason) override;

    // How long polkit has to list its actions.
    void setQueryTimeout(std::chrono::milliseconds timeout) { m_queryTimeout = timeout; }
    // How long the user has for the prompt before it is withdrawn.
    void setPromptTimeout(std::chrono::milliseconds timeout) { m_promptTimeout = timeout; }

    // Field 22 of a /proc/<pid>/stat line: the process's start time in clock ticks since boot.
    static std::optional<quint64> startTimeFromStat(const QByteArray &stat);

private:
    // None when the question could not be answered now (no bus, an error, no answer in time).
    QCoro::Task<std::optional<bool>> isActionRegistered();
    QVariant subject() const;

    QDBusConnection m_bus;
    QString m_actionId;
    std::chrono::milliseconds m_queryTimeout{10000};
    std::chrono::milliseconds m_promptTimeout{std::chrono::minutes(10)};
    quint64 m_checks = 0;
};

} // namespace norvi
