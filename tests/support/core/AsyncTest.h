#pragma once

#include "util/Error.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace tavril::testing {

// How a coroutine ended, for tests: its value, or the exception it threw, or neither when it did not end
// within the limit.
template <typename T>
struct Settled {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;

    bool succeeded() const { return finished && !error; }
    bool failed() const { return finished && error; }

    // The thrown exception as E (a tavril::Error subclass, for instance); null for any other outcome.
    template <typename E>
    std::optional<E> errorAs() const {
        if (!error) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }

    // The user-facing message of a tavril::Error, what() of any other exception, empty without one.
    QString errorMessage() const { return error ? describeError(error) : QString(); }
};

namespace detail {

template <typename T, typename Value>
QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<Settled<Value>> out,
                         std::shared_ptr<QPointer<QEventLoop>> loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value.emplace();
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finished = true;
    if (*loop) {
        (*loop)->quit();
    }
}

} // namespace detail

// Runs the event loop until the (already started) task ends or the limit passes. Unlike QCoro::waitFor it
// returns when the task throws. The limit is a safety net against a hung test, not a timing.
template <typename T, typename Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>>
Settled<Value> settle(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto out = std::make_shared<Settled<Value>>();
    QEventLoop loop;
    auto guard = std::make_shared<QPointer<QEventLoop>>(&loop);
    detail::settleInto(std::move(task), out, guard);
    if (!out->finished) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    *guard = nullptr;
    return *out;
}

} // namespace tavril::testing
