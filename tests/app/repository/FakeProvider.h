#pragma once

#include "Deferred.h"

#include "clickup/ClickUpError.h"
#include "providers/RemoteTimerProvider.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

namespace tavril::testing {

// A provider whose every answer waits until the test gives it, so the test sees which calls are in flight
// and decides the order in which they end. Each call leaves one pending answer in its queue, oldest first.
class FakeProvider final : public TaskAndTimerProvider {
public:
    explicit FakeProvider(QString accountId)
        : m_accountId(std::move(accountId)) {}

    template <typename T>
    struct Call {
        Deferred<T> answer;
        // The token the caller passed, for the calls that take one.
        CancelToken cancel;
        bool settled() const { return answer.isSettled(); }
    };
    struct CreateCall : Call<TaskRef> {
        QString name;
        ProjectList list;
    };
    struct CompleteCall : Call<TaskRef> {
        TaskRef task;
    };
    struct FetchTaskCall : Call<TaskRef> {
        QString id;
    };

    std::deque<Call<QList<ProjectList>>> projectFetches;
    std::deque<Call<QList<TaskRef>>> taskFetches;
    std::deque<CreateCall> creations;
    std::deque<CompleteCall> completions;
    std::deque<FetchTaskCall> taskReads;

    // Calls whose answer is still outstanding.
    template <typename Calls>
    static int inFlight(const Calls& calls) {
        int count = 0;
        for (const auto& call : calls) {
            count += call.settled() ? 0 : 1;
        }
        return count;
    }
    int fetchesInFlight() const { return inFlight(projectFetches) + inFlight(taskFetches); }
    int fetchCount() const { return static_cast<int>(projectFetches.size() + taskFetches.size()); }

    // Fails every answer still outstanding as cancelled, as a real request ends when the application quits:
    // no coroutine stays suspended for good once the test is over. Failing one may start another call.
    void cancelOutstanding() {
        const ClickUpError cancelled = ClickUpError::network(QStringLiteral("Operación cancelada."));
        const auto fail = [&cancelled](auto& calls) {
            bool failed = false;
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (!calls[i].settled()) {
                    auto answer = calls[i].answer;
                    answer.reject(cancelled);
                    failed = true;
                }
            }
            return failed;
        };
        while (fail(projectFetches) | fail(taskFetches) | fail(creations) | fail(completions) |
               fail(taskReads)) {
        }
    }

    QString displayName() const override { return QStringLiteral("ClickUp"); }
    std::optional<QString> accountId() const override { return m_accountId; }

    // Cancelling the token fails the fetch at once, as the ClickUp provider's aborted request does.
    QCoro::Task<QList<TaskRef>> fetchTasks(CancelToken cancel = {}) override {
        taskFetches.emplace_back();
        taskFetches.back().cancel = cancel;
        Deferred<QList<TaskRef>> answer = taskFetches.back().answer;
        if (CancelNotifier* notifier = cancel.notifier()) {
            QObject::connect(notifier, &CancelNotifier::cancelled, [answer]() mutable {
                answer.reject(ClickUpError::network(QStringLiteral("Operación cancelada.")));
            });
        }
        co_return co_await answer;
    }
    QCoro::Task<QList<ProjectList>> fetchProjects() override {
        projectFetches.emplace_back();
        const Deferred<QList<ProjectList>> answer = projectFetches.back().answer;
        co_return co_await answer;
    }
    QCoro::Task<TaskRef> createTask(QString name, ProjectList list) override {
        creations.push_back(CreateCall{{}, name, list});
        const Deferred<TaskRef> answer = creations.back().answer;
        co_return co_await answer;
    }
    QCoro::Task<TaskRef> completeTask(TaskRef task) override {
        completions.push_back(CompleteCall{{}, task});
        const Deferred<TaskRef> answer = completions.back().answer;
        co_return co_await answer;
    }
    QCoro::Task<TaskRef> fetchTask(QString id) override {
        taskReads.push_back(FetchTaskCall{{}, id});
        const Deferred<TaskRef> answer = taskReads.back().answer;
        co_return co_await answer;
    }

    // The repository never drives the remote timer; these answer at once.
    QCoro::Task<std::optional<RemoteTimer>> currentTimer() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> startTimer(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<StoppedTimer>> stopTimer() override { co_return std::nullopt; }
    QCoro::Task<> discardTimer(std::optional<QString>) override { co_return; }
    QCoro::Task<> updateTimes(QString, QDateTime, QDateTime) override { co_return; }
    QCoro::Task<> deleteTimeEntry(QString) override { co_return; }

private:
    QString m_accountId;
};

} // namespace tavril::testing
