#pragma once

#include "clickup/ClickUpError.h"
#include "providers/RemoteTimerProvider.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tavril::testing {

// A remote timer driven by the test. Every call is written to a log shared by the providers of one test
// (prefixed with the provider's name, so the order across environments shows). An immediate provider
// answers at once from its fields; a deferred one keeps every call waiting until the test answers it, so
// the test decides the order in which answers arrive. Waiting calls resume inside answer()/fail().
class FakeTimerProvider final : public RemoteTimerProvider {
public:
    FakeTimerProvider(QString name, std::shared_ptr<QStringList> log, bool deferred = false)
        : m_name(std::move(name))
        , m_log(std::move(log))
        , m_deferred(deferred) {}

    // What a read answers: the running timer, or none.
    std::optional<RemoteTimer> timer;
    // What a start answers: the id of the started time entry.
    std::optional<QString> startedId = QStringLiteral("R-new");
    // What a stop answers: the entry it ended.
    std::optional<StoppedTimer> stopped;
    // When set, every call (immediate, or answered with answer()) fails with it.
    std::optional<ClickUpError> failure;

    // Calls waiting for an answer, oldest first.
    int waiting() const { return static_cast<int>(m_waiting.size()); }
    // Answers the oldest waiting call from the fields above (or with `failure`).
    void answer() {
        auto call = takeOldest();
        call->error = failure ? std::make_exception_ptr(*failure) : nullptr;
        settle(call);
    }
    // Fails the oldest waiting call with the error.
    void fail(const ClickUpError& error) {
        auto call = takeOldest();
        call->error = std::make_exception_ptr(error);
        settle(call);
    }

    // Fails every call still waiting as cancelled, as a real request ends when the application quits: no
    // coroutine stays suspended for good once the test is over.
    void cancelWaiting() {
        while (!m_waiting.empty()) {
            fail(ClickUpError::network(QStringLiteral("Operación cancelada.")));
        }
    }

    QCoro::Task<std::optional<RemoteTimer>> currentTimer() override {
        co_await arrive(QStringLiteral("current"));
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
        co_return std::optional<RemoteTimer>(timer);
    }
    QCoro::Task<std::optional<QString>> startTimer(QString taskId) override {
        co_await arrive(QStringLiteral("start ") + taskId);
        co_return std::optional<QString>(startedId);
    }
    QCoro::Task<std::optional<StoppedTimer>> stopTimer() override {
        co_await arrive(QStringLiteral("stop"));
        co_return std::optional<StoppedTimer>(stopped);
    }
    QCoro::Task<> discardTimer(std::optional<QString> remoteId) override {
        co_await arrive(QStringLiteral("discard ") + remoteId.value_or(QStringLiteral("-")));
    }
    QCoro::Task<> updateTimes(QString remoteId, QDateTime start, QDateTime end) override {
        co_await arrive(
            QStringLiteral("update %1 %2 %3")
                .arg(remoteId, start.toUTC().toString(Qt::ISODate), end.toUTC().toString(Qt::ISODate)));
    }
    QCoro::Task<> deleteTimeEntry(QString remoteId) override {
        co_await arrive(QStringLiteral("delete ") + remoteId);
    }

private:
    struct Call {
        bool settled = false;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    struct Arrival {
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return call->settled; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { call->waiter = handle; }
        void await_resume() const {
            if (call->error) {
                std::rethrow_exception(call->error);
            }
        }
    };

    Arrival arrive(const QString& what) {
        m_log->append(m_name + QLatin1Char(' ') + what);
        auto call = std::make_shared<Call>();
        if (m_deferred) {
            m_waiting.push_back(call);
        } else {
            call->settled = true;
            call->error = failure ? std::make_exception_ptr(*failure) : nullptr;
        }
        return Arrival{call};
    }

    std::shared_ptr<Call> takeOldest() {
        if (m_waiting.empty()) {
            throw std::logic_error("no call is waiting for an answer");
        }
        auto call = m_waiting.front();
        m_waiting.pop_front();
        return call;
    }

    static void settle(const std::shared_ptr<Call>& call) {
        call->settled = true;
        if (call->waiter) {
            std::exchange(call->waiter, {}).resume();
        }
    }

    QString m_name;
    std::shared_ptr<QStringList> m_log;
    bool m_deferred;
    std::deque<std::shared_ptr<Call>> m_waiting;
};

} // namespace tavril::testing
