/*
 * Drives TaskGroup and CancelToken with coroutines whose progress the test decides by hand.
 * Children suspend on a Gate, which resumes them inside open() or inside their token's cancelled
 * signal, so the order of calls in a test sets the order in which children finish. settle then
 * brings the collecting coroutine to its end and hands back its value or its error. Children refer
 * to their gates by reference, so a child has to finish or be cancelled before its gate goes away.
 */
#include "async/TaskGroup.h"
#include "AsyncTest.h"
#include "async/CancelToken.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>
#include <vector>

using tavril::CancelToken;
using tavril::TaskGroup;
using tavril::testing::settle;

namespace {

// A type of its own lets a child tell cancellation from another failure, while handlers for
// std::exception still catch it.
struct Cancelled : std::runtime_error {
    Cancelled()
        : std::runtime_error("cancelled") {}
};

// Something a child waits for until the test opens it; cancelling the child's token ends the wait with
// Cancelled.
class Gate {
public:
    void open() {
        // The flag goes up before the waiters resume because await_resume reads it: a wait that
        // ends with the gate open succeeds, even if its token is cancelled too.
        m_open = true;
        resumeAll();
    }

    auto wait(CancelToken cancel) {
        struct Awaiter {
            Gate* gate;
            CancelToken cancel;
            QMetaObject::Connection connection;
            bool await_ready() const { return gate->m_open || cancel.isCancelled(); }
            void await_suspend(std::coroutine_handle<> handle) {
                gate->m_waiters.push_back(handle);
                if (auto* notifier = cancel.notifier()) {
                    Gate* g = gate;
                    // The slot captures the gate and the handle by value, not the awaiter, which
                    // lives in the coroutine frame and may be destroyed while the handle resumes.
                    connection = QObject::connect(notifier, &tavril::CancelNotifier::cancelled,
                                                  [g, handle] { g->resumeOne(handle); });
                }
            }
            void await_resume() {
                // Once the wait is over the handle must not be reached through the signal again,
                // since the coroutine may by then be suspended elsewhere or gone.
                QObject::disconnect(connection);
                if (!gate->m_open && cancel.isCancelled()) {
                    throw Cancelled();
                }
            }
        };
        return Awaiter{this, std::move(cancel), {}};
    }

private:
    void resumeAll() {
        // The list is emptied before the first resume. A resumed coroutine may wait again or
        // cancel another one, and either would change m_waiters during the loop.
        auto waiters = std::exchange(m_waiters, {});
        for (auto handle : waiters) {
            handle.resume();
        }
    }
    void resumeOne(std::coroutine_handle<> handle) {
        auto it = std::find(m_waiters.begin(), m_waiters.end(), handle);
        if (it != m_waiters.end()) {
            // Erasing comes before resuming, so a later open() cannot resume the same handle a
            // second time.
            m_waiters.erase(it);
            handle.resume();
        }
    }

    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Adds a child that yields `value` once `gate` opens (or throws when `fail` is set).
void addGated(TaskGroup<int>& group, Gate& gate, int value, bool fail = false) {
    // The captures live in the closure, not in the coroutine frame, and are read after the wait,
    // so the closure has to stay alive until the child ends.
    group.add([&gate, value, fail](CancelToken cancel) -> QCoro::Task<int> {
        co_await gate.wait(cancel);
        if (fail) {
            throw std::runtime_error("child " + std::to_string(value) + " failed");
        }
        co_return value;
    });
}

// Collects every result in arrival order; a failure is recorded as -1 and collecting goes on.
QCoro::Task<std::vector<int>> collectAll(TaskGroup<int>& group) {
    std::vector<int> results;
    for (;;) {
        // An empty next means the group is exhausted, and it is just as empty after a throw, so
        // failure needs a flag of its own.
        bool failed = false;
        std::optional<int> next;
        try {
            next = co_await group.next();
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed) {
            results.push_back(-1);
            continue;
        }
        if (!next) {
            break;
        }
        results.push_back(*next);
    }
    co_return results;
}

} // namespace

TEST(TaskGroupTest, HandsOutResultsInTheOrderTheChildrenFinishWithFailuresInPlace) {
    TaskGroup<int> group;
    Gate first, second, third, fourth;
    addGated(group, first, 1);
    addGated(group, second, 2);
    addGated(group, third, 3, /*fail=*/true);
    addGated(group, fourth, 4);
    group.add([](CancelToken) -> QCoro::Task<int> { co_return 5; }); // done before it is awaited

    auto collecting = collectAll(group);
    second.open();
    third.open();
    fourth.open();
    first.open();
    const auto collected = settle(std::move(collecting));

    ASSERT_TRUE(collected.succeeded());
    EXPECT_EQ(*collected.value, (std::vector<int>{5, 2, -1, 4, 1}));
    EXPECT_EQ(group.pending(), 0);
}

TEST(TaskGroupTest, FirstFailureCanCancelTheRestAndWaitForThem) {
    TaskGroup<int> group;
    Gate failing, slow, slower;
    addGated(group, failing, 1, /*fail=*/true);
    addGated(group, slow, 2);
    addGated(group, slower, 3);

    auto firstFailureEndsAll = [](TaskGroup<int>& group) -> QCoro::Task<QString> {
        std::exception_ptr failure;
        try {
            while (co_await group.next()) {
            }
        } catch (const std::exception&) {
            // co_await is not allowed inside a handler, so the failure is kept and the cancelling
            // and waiting happen after it.
            failure = std::current_exception();
        }
        group.cancel();
        co_await group.waitForAll();
        co_return failure ? QStringLiteral("failed") : QStringLiteral("complete");
    };
    auto running = firstFailureEndsAll(group);
    failing.open();
    const auto outcome = settle(std::move(running));

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(*outcome.value, QStringLiteral("failed"));
    EXPECT_TRUE(group.token().isCancelled());
    EXPECT_EQ(group.pending(), 0);
}

TEST(TaskGroupTest, ParentCancellationAndDroppingTheGroupCancelTheChildren) {
    CancelToken parent = CancelToken::create();
    Gate never;
    std::vector<bool> sawCancel(2, false);
    auto watch = [&never, &sawCancel](int index) {
        return [&never, &sawCancel, index](CancelToken cancel) -> QCoro::Task<int> {
            try {
                co_await never.wait(cancel);
            } catch (const Cancelled&) {
                sawCancel[index] = true;
                throw;
            }
            co_return index;
        };
    };
    {
        TaskGroup<int> withParent(parent);
        withParent.add(watch(0));
        parent.cancel();
        // Checked with no event loop in between: parent.cancel() has already run the child's
        // handler by the time it returns.
        EXPECT_TRUE(sawCancel[0]);
        EXPECT_TRUE(withParent.token().isCancelled());
    }
    {
        TaskGroup<int> dropped;
        dropped.add(watch(1));
        EXPECT_FALSE(sawCancel[1]);
    }
    // Leaving the block destroyed the group, and that alone cancelled the child still waiting.
    EXPECT_TRUE(sawCancel[1]);
}

TEST(TaskGroupTest, EmptyGroupEndsAtOnce) {
    TaskGroup<int> group;
    const auto next = settle(group.next());
    ASSERT_TRUE(next.succeeded());
    EXPECT_FALSE(next.value->has_value());
}

TEST(CancelTokenTest, LinkedTokensFollowTheirParentButNotTheOtherWay) {
    const CancelToken none;
    EXPECT_FALSE(none.canBeCancelled());
    none.cancel();
    EXPECT_FALSE(none.isCancelled());

    const CancelToken parent = CancelToken::create();
    const CancelToken child = parent.linked();
    const CancelToken sibling = parent.linked();
    int emitted = 0;
    QObject::connect(child.notifier(), &tavril::CancelNotifier::cancelled, [&] { ++emitted; });

    child.cancel();
    child.cancel();
    EXPECT_EQ(emitted, 1);
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(sibling.isCancelled());

    parent.cancel();
    EXPECT_TRUE(sibling.isCancelled());
    // A token linked to a parent that is already cancelled starts out cancelled, though no signal
    // is left to tell it.
    EXPECT_TRUE(parent.linked().isCancelled());
    EXPECT_FALSE(none.linked().isCancelled());
}
