#pragma once

#include "async/CancelToken.h"

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavril {

// Runs several coroutines at the same time and hands their results back in the order in which they finish,
// not the order in which they were added. Every child gets the group's cancel token; cancel() cancels them
// all (their network requests are aborted), and waitForAll() waits until every child has ended.
//
// One consumer at a time awaits next(). A child's failure is rethrown by the next() that hands it out; the
// consumer decides whether that ends the whole group (cancel() and waitForAll()) or whether it goes on
// collecting the other results. Dropping the group cancels the children that still run; they finish on
// their own and their results are discarded.
//
//     TaskGroup<int> group;
//     for (const auto& id : ids)
//         group.add([api, id](CancelToken cancel) { return api->count(id, cancel); });
//     while (auto count = co_await group.next()) { ... }
template <typename T>
class TaskGroup {
    static_assert(!std::is_void_v<T>, "Children must produce a value; use std::monostate for none.");

public:
    // The group's token is cancelled with the parent, so a cancelled caller cancels the group too.
    explicit TaskGroup(const CancelToken& parent = {})
        : m_state(std::make_shared<State>()) {
        m_state->token = parent.linked();
    }
    ~TaskGroup() {
        if (m_state) {
            m_state->token.cancel();
        }
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts a child at once. `start` is called with the group's token and returns the child's task; the
    // callable itself is kept alive until the child ends, so a lambda may capture what the child needs.
    template <typename Start>
    requires std::is_invocable_r_v<QCoro::Task<T>, Start, CancelToken>
    void add(Start&& start) {
        ++m_state->running;
        runChild(m_state, std::decay_t<Start>(std::forward<Start>(start)));
    }

    // The next result in the order the children finished; a failed child's exception is rethrown here.
    // Empty when every child's result has been handed out.
    QCoro::Task<std::optional<T>> next() {
        auto state = m_state;
        if (state->finished.empty() && state->running == 0) {
            co_return std::nullopt;
        }
        co_await Arrival{state.get()};
        Outcome outcome = std::move(state->finished.front());
        state->finished.pop_front();
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        co_return std::move(outcome.value);
    }

    // Cancels every child (and the children's requests); their results still arrive, mostly as failures.
    void cancel() { m_state->token.cancel(); }

    // Waits until every child has ended, discarding the results not handed out yet.
    QCoro::Task<> waitForAll() {
        auto state = m_state;
        for (;;) {
            state->finished.clear();
            if (state->running == 0) {
                co_return;
            }
            co_await Arrival{state.get()};
        }
    }

    // Children started and not handed out by next() yet (running or finished).
    int pending() const { return m_state->running + static_cast<int>(m_state->finished.size()); }
    // Children finished and not handed out yet: that many next() calls give their results at once.
    int ready() const { return static_cast<int>(m_state->finished.size()); }
    const CancelToken& token() const { return m_state->token; }

private:
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

    struct State {
        CancelToken token;
        std::deque<Outcome> finished;
        int running = 0;
        std::coroutine_handle<> waiter;

        void finish(Outcome outcome) {
            finished.push_back(std::move(outcome));
            --running;
            if (waiter) {
                std::exchange(waiter, {}).resume();
            }
        }
    };

    // Suspends the consumer until some child has finished.
    struct Arrival {
        State* state;
        bool await_ready() const noexcept { return !state->finished.empty(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        void await_resume() const noexcept {}
    };

    // Detached on purpose: it holds the state and the callable in its own frame and reports to the state.
    template <typename Start>
    static QCoro::Task<> runChild(std::shared_ptr<State> state, Start start) {
        Outcome outcome;
        try {
            outcome.value.emplace(co_await start(state->token));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        state->finish(std::move(outcome));
    }

    std::shared_ptr<State> m_state;
};

} // namespace tavril
