#pragma once

#include "providers/RemoteTimer.h"
#include "providers/TaskProvider.h"

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tavril {

// The timer that a task source keeps for the environment's user. Same contract as TaskProvider: main
// thread, failures thrown as Error, nothing partial, operations may overlap.
class RemoteTimerProvider {
public:
    virtual ~RemoteTimerProvider() = default;
    RemoteTimerProvider(const RemoteTimerProvider&) = delete;
    RemoteTimerProvider& operator=(const RemoteTimerProvider&) = delete;

    // The timer running now at the source; absent when none runs.
    virtual QCoro::Task<std::optional<RemoteTimer>> currentTimer() = 0;
    // Starts the timer on the task; the id of the time entry it writes, absent when the answer names none.
    virtual QCoro::Task<std::optional<QString>> startTimer(QString taskId) = 0;
    // Stops the running timer, keeping the time it recorded. The entry it ended, when the answer names one.
    virtual QCoro::Task<std::optional<StoppedTimer>> stopTimer() = 0;
    // Stops the running timer and deletes the given entry, or, with none given, the entry the stop ended,
    // so the discarded time does not stay recorded at the source.
    virtual QCoro::Task<> discardTimer(std::optional<QString> remoteId) = 0;
    // Sets the start and end of an existing time entry.
    virtual QCoro::Task<> updateTimes(QString remoteId, QDateTime start, QDateTime end) = 0;
    // Deletes a time entry.
    virtual QCoro::Task<> deleteTimeEntry(QString remoteId) = 0;

protected:
    RemoteTimerProvider() = default;
};

// One object serving an environment as both: what the task repository keeps per environment.
class TaskAndTimerProvider : public TaskProvider, public RemoteTimerProvider {
public:
    // The environment the provider serves; written into every task and list it produces.
    virtual std::optional<QString> accountId() const = 0;
};

} // namespace tavril
