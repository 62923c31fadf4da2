#pragma once

#include "platform/UserVerifier.h"
#include "time/Clock.h"

#include <QString>

#include <chrono>
#include <stdexcept>

namespace norvi::fakes {

// User verification with set answers. Counts the calls and keeps the last reason it was asked to
// show; either call can fail like a broken platform service, and the answer can be held back on
// a clock, as a real prompt waits for the user.
class FakeUserVerifier final : public UserVerifier
{
public:
    using UserVerifier::UserVerifier;

    QCoro::Task<bool> isSupported() override
    {
        ++supportedCalls;
        if (supportedFails)
            throw std::runtime_error("platform failure");
        co_return supported;
    }
    QCoro::Task<Availability> availability() override
    {
        if (notAvailableNow) {
            ++supportedCalls;
            co_return Availability::Unavailable;
        }
        co_return co_await UserVerifier::availability();
    }
    QCoro::Task<Result> verify(QString reason) override
    {
        ++verifyCalls;
        lastReason = reason;
        if (verifyFails)
            throw std::runtime_error("platform failure");
        if (m_clock && m_delay.count() > 0)
            co_await m_clock->sleep(m_delay, this);
        co_return result;
    }

    void answerAfter(Clock &clock, std::chrono::milliseconds delay)
    {
        m_clock = &clock;
        m_delay = delay;
    }

    bool supported = true;
    bool supportedFails = false;
    // The platform has a way to verify, but asking about it fails just now.
    bool notAvailableNow = false;
    bool verifyFails = false;
    Result result = Result::Verified;
    int supportedCalls = 0;
    int verifyCalls = 0;
    QString lastReason;

private:
    Clock *m_clock = nullptr;
    std::chrono::milliseconds m_delay{0};
};

} // namespace norvi::fakes
