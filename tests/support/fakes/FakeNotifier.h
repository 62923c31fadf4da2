#pragma once

#include "platform/Notifier.h"
#include "time/Clock.h"

#include <QMap>
#include <QStringList>

namespace norvi::fakes {

// Notifications held in memory. Records every call ("initialize", "show 7", "cancel 7",
// "cancelAll") and every notification posted; each step can fail, and answers can be held back on
// a clock so that tests see calls overlap as they do with a real server.
class FakeNotifier final : public Notifier
{
public:
    using Notifier::Notifier;

    QCoro::Task<bool> initialize(NotifierRegistration r) override
    {
        calls << QStringLiteral("initialize");
        co_await answerDelay();
        registration = r;
        co_return !failInitialize;
    }
    QCoro::Task<bool> show(Notification n) override
    {
        calls << QStringLiteral("show %1").arg(n.id);
        co_await answerDelay();
        if (failShow)
            co_return false;
        posted << n;
        shown.insert(n.id, n);
        co_return true;
    }
    QCoro::Task<bool> cancel(int id) override
    {
        calls << QStringLiteral("cancel %1").arg(id);
        co_await answerDelay();
        if (failCancel)
            co_return false;
        shown.remove(id);
        co_return true;
    }
    QCoro::Task<bool> cancelAll() override
    {
        calls << QStringLiteral("cancelAll");
        co_await answerDelay();
        if (failCancel)
            co_return false;
        shown.clear();
        co_return true;
    }

    // The user clicks a notification; the server may hand over a token to activate a window with.
    void click(const QString &payload, const QString &activationToken = {})
    {
        Q_EMIT activated(payload, activationToken);
    }
    // Every answer comes this long later on the clock (a ManualClock in tests).
    void answerAfter(Clock &clock, std::chrono::milliseconds delay)
    {
        m_clock = &clock;
        m_delay = delay;
    }

    std::optional<NotifierRegistration> registration;
    QStringList calls;
    QList<Notification> posted;    // every notification shown, in order
    QMap<int, Notification> shown; // what is on screen now, by id
    bool failInitialize = false;
    bool failShow = false;
    bool failCancel = false;

private:
    QCoro::Task<> answerDelay()
    {
        if (m_clock && m_delay.count() > 0)
            co_await m_clock->sleep(m_delay, this);
    }

    Clock *m_clock = nullptr;
    std::chrono::milliseconds m_delay{0};
};

} // namespace norvi::fakes
