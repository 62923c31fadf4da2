#pragma once

#include "protect/linux/SecretService.h"

#include <QMap>

#include <QCoroTimer>

#include <chrono>

namespace norvi::test {

// A Secret Service in memory that can be switched to the ways a real one fails. It answers on a
// later turn of the event loop, as the real one does, never within the call.
class FakeSecretService final : public SecretService
{
public:
    enum class Mode
    {
        Answers,
        Unavailable,        // every call fails at once
        Silent,             // every call runs into the time limit
        RefusesWrites,      // reads answer, writes fail
        WritesThenTimesOut, // the write lands, but its answer comes too late
    };

    Mode mode = Mode::Answers;
    // What the bus says about the service, whatever the mode.
    Presence onBus = Presence::Present;
    QMap<QString, QByteArray> entries;
    int reads = 0;
    int writes = 0;

    QCoro::Task<Presence> presence() override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return onBus;
    }

    QCoro::Task<Reply> read(QString key) override
    {
        ++reads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (mode == Mode::Unavailable)
            co_return Reply{Outcome::Unavailable, {}};
        if (mode == Mode::Silent)
            co_return Reply{Outcome::TimedOut, {}};
        if (!entries.contains(key))
            co_return Reply{Outcome::NotFound, {}};
        co_return Reply{Outcome::Done, entries.value(key)};
    }

    QCoro::Task<Reply> write(QString key, QByteArray data) override
    {
        ++writes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        switch (mode) {
        case Mode::Answers:
            entries.insert(key, data);
            co_return Reply{Outcome::Done, {}};
        case Mode::WritesThenTimesOut:
            entries.insert(key, data);
            co_return Reply{Outcome::TimedOut, {}};
        case Mode::Silent:
            co_return Reply{Outcome::TimedOut, {}};
        case Mode::Unavailable:
        case Mode::RefusesWrites:
            break;
        }
        co_return Reply{Outcome::Unavailable, {}};
    }
};

} // namespace norvi::test
