#pragma once

#include "models/ProjectList.h"
#include "models/TaskRef.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tavril {

// What the panel needs of the task repository: the active environment's tasks and lists, its refresh state,
// the completion times, and the few operations the panel and the status item's menu start. The application
// hands the panel its TaskRepository through an adapter of this shape; tests hand it a fake.
//
// `changed()` is emitted after any of the read values changed; the panel re-reads all of them.
class PanelTaskSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<TaskRef> tasks() const = 0;
    // Moves whenever tasks() changes, so what the panel worked out from the tasks (the search's foldings)
    // holds while it stays.
    virtual quint64 tasksRevision() const = 0;
    virtual QMap<QString, QDateTime> completedAt() const = 0;
    virtual bool isRefreshing() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    // When the active environment was last refreshed successfully; none when never.
    virtual std::optional<QDateTime> lastRefresh() const = 0;
    // The active environment's list the task lives in.
    virtual std::optional<ProjectList> project(const std::optional<TaskRef>& task) const = 0;
    virtual std::optional<ProjectList> defaultProject() const = 0;
    // The active environment's lists a new task can go into, and whether it is connected to ClickUp.
    virtual QList<ProjectList> projects() const = 0;
    virtual bool isConnected() const = 0;

    // Start a refresh of the active environment, or of every environment, and return at once.
    virtual void refreshActive() = 0;
    virtual void refreshAll() = 0;
    // Mark the task completed; throws the repository's errors.
    virtual QCoro::Task<TaskRef> complete(TaskRef task) = 0;
    // The task when ClickUp reopened it (a recurring task); none otherwise and on any failure.
    virtual QCoro::Task<std::optional<TaskRef>> checkReopened(TaskRef task) = 0;
    // Creates a task (in ClickUp in the list's connected environment, else locally); throws on failure.
    virtual QCoro::Task<TaskRef> createTask(QString name, std::optional<ProjectList> list) = 0;

signals:
    void changed();
};

} // namespace tavril
