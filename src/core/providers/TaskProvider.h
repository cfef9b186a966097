#pragma once

#include "async/CancelToken.h"
#include "models/ProjectList.h"
#include "models/TaskRef.h"

#include <QList>
#include <QString>

#include <QCoroTask>

namespace tavril {

// A source of tasks for one environment: its tasks and lists, and the two changes written back to it.
// Operations complete on the main thread; a failure throws an Error whose message is what the user reads
// (the ClickUp provider throws ClickUpError) and returns nothing partial. Several operations of one provider
// may be in progress at once, interleaving at their waits.
class TaskProvider {
public:
    virtual ~TaskProvider() = default;
    TaskProvider(const TaskProvider&) = delete;
    TaskProvider& operator=(const TaskProvider&) = delete;

    // The source's display name, available at once ("ClickUp").
    virtual QString displayName() const = 0;
    // The tasks the source offers for the environment, in the source's order. Cancelling the token ends the
    // fetch early with an error.
    virtual QCoro::Task<QList<TaskRef>> fetchTasks(CancelToken cancel = {}) = 0;
    // The lists in which tasks may be created.
    virtual QCoro::Task<QList<ProjectList>> fetchProjects() = 0;
    // Creates a task with that name in that list and returns it.
    virtual QCoro::Task<TaskRef> createTask(QString name, ProjectList list) = 0;
    // Marks the task finished at the source; returns it as the source now has it.
    virtual QCoro::Task<TaskRef> completeTask(TaskRef task) = 0;
    // A fresh copy of one task.
    virtual QCoro::Task<TaskRef> fetchTask(QString id) = 0;

protected:
    TaskProvider() = default;
};

} // namespace tavril
