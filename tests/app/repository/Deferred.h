#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavril::testing {

// An answer the test gives later. A coroutine that awaits it stays suspended until the test resolves or
// rejects it; the waiters resume inside that call, so the test decides the order in which answers arrive.
// Copies share one state.
template <typename T>
class Deferred {
public:
    Deferred()
        : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->settled; }
    bool isAwaited() const { return !m_state->waiters.empty(); }

    void resolve(T value) {
        if (m_state->settled) {
            return;
        }
        m_state->value = std::move(value);
        settle();
    }
    template <typename E>
    void reject(E error) {
        if (m_state->settled) {
            return;
        }
        m_state->error = std::make_exception_ptr(std::move(error));
        settle();
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            T await_resume() {
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                return *state->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void settle() {
        m_state->settled = true;
        // The state stays alive while resumed coroutines run, even if they drop every other copy.
        const auto keep = m_state;
        const auto waiters = std::exchange(keep->waiters, {});
        for (const auto waiter : waiters) {
            waiter.resume();
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace tavril::testing
