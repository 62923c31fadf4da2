#pragma once

#include "platform/UserVerifier.h"
#include "time/Clock.h"

#include <QStringList>

namespace norvi::fakes {

// User verification with set answers. Records every reason it was asked to show; the answer can be
// held back on a clock, as a real prompt waits for the user.
class FakeUserVerifier final : public UserVerifier
{
public:
    using UserVerifier::UserVerifier;

    QCoro::Task<bool> isSupported() override
    {
        ++supportQueries;
        co_return supported;
    }
    QCoro::Task<Result> verify(QString reason) override
    {
        reasons << reason;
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
    Result result = Result::Verified;
    int supportQueries = 0;
    QStringList reasons;

private:
    Clock *m_clock = nullptr;
    std::chrono::milliseconds m_delay{0};
};

} // namespace norvi::fakes
