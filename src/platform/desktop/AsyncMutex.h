#pragma once

#include <coroutine>
#include <deque>

namespace norvi {

// Lets coroutines on one thread take turns: `co_await mutex.lock()` resumes when every earlier
// holder has called unlock(), in the order they asked. A coroutine still waiting when its owner
// goes away is never resumed.
class AsyncMutex
{
public:
    class Awaiter
    {
    public:
        explicit Awaiter(AsyncMutex &mutex)
            : m_mutex(mutex)
        {}
        bool await_ready() const noexcept
        {
            if (m_mutex.m_locked)
                return false;
            m_mutex.m_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { m_mutex.m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}

    private:
        AsyncMutex &m_mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    Awaiter lock() { return Awaiter(*this); }
    // Hands the lock to the next waiter, which runs at once, or frees it.
    void unlock()
    {
        if (m_waiters.empty()) {
            m_locked = false;
            return;
        }
        const std::coroutine_handle<> next = m_waiters.front();
        m_waiters.pop_front();
        next.resume();
    }
    bool isLocked() const { return m_locked; }

private:
    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace norvi
