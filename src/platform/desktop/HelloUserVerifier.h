#pragma once

#include "platform/UserVerifier.h"

#include <chrono>
#include <functional>

namespace norvi {

class Clock;

// Windows Hello (fingerprint, face or PIN) through its consent verifier, with the prompt in front
// of the program's window. Where the system has no consent verifier (Wine, older Windows)
// verification is not supported, as before.
class HelloUserVerifier final : public UserVerifier
{
    Q_OBJECT
public:
    // How long the availability question may take before it counts as not supported.
    static constexpr std::chrono::seconds availabilityTimeout{10};

    // window gives the native handle of the program's window (null while there is none).
    HelloUserVerifier(std::function<void *()> window, Clock &clock, QObject *parent = nullptr);

    QCoro::Task<bool> isSupported() override;
    QCoro::Task<Result> verify(QString reason) override;

private:
    std::function<void *()> m_window;
    Clock &m_clock;
};

} // namespace norvi
