#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace norvi {

// A one-shot result that one coroutine awaits. Unlike awaiting a signal, it survives the death
// of whatever completes it: the owner completes it (with a "nothing" value) on destruction, and
// the waiting coroutine is resumed from the event loop, never inside the caller's stack.
template <typename T> class Completion
{
    struct State
    {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    bool isDone() const { return m_state->value.has_value(); }

    // The first value wins; later ones are ignored.
    void complete(T value)
    {
        if (m_state->value) {
            return;
        }
        m_state->value = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    auto operator co_await() const
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
            T await_resume() { return *state->value; }
        };
        return Awaiter{m_state};
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace norvi
