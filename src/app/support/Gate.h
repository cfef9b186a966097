#pragma once

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace tavril {

// Something that becomes ready once, which any number of coroutines can await: open() resumes them all, and
// later waits end at once. When its owner goes first, abandon() resumes them with false, so they leave
// without touching the owner. Main thread only.
class Gate {
public:
    Gate()
        : m_state(std::make_shared<State>()) {}
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { abandon(); }

    bool isOpen() const { return m_state->open; }

    void open() { settle(true); }
    void abandon() { settle(false); }

    // Awaits the gate: true once it is open, false when it was abandoned.
    auto wait() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            bool await_resume() const noexcept { return state->open; }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        bool settled = false;
        bool open = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void settle(bool open) {
        if (m_state->settled) {
            return;
        }
        m_state->settled = true;
        m_state->open = open;
        // The state lives on in the awaiters: a waiter that destroys this gate does not cut the others off.
        const std::shared_ptr<State> state = m_state;
        std::vector<std::coroutine_handle<>> waiters = std::exchange(state->waiters, {});
        for (const std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace tavril
