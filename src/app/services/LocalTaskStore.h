#pragma once

#include "models/TaskLocation.h"
#include "models/TaskRef.h"
#include "storage/CodableFile.h"
#include "storage/SaveMonitor.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tavril {

class Clock;

// What the task repository keeps on this computer alone, beside the ClickUp caches: the local tasks
// ("local-tasks.json", the user's own data: a file that cannot be read back is set aside, never written over)
// and when tasks of either source were completed in this application ("completed.json", pruned at launch).
// Every change is saved at once. Main thread only.
class LocalTaskStore {
public:
    using ReadAhead = CodableFile<QList<TaskRef>>::Preread;

    // A completion older than this (in seconds) is forgotten at launch.
    static constexpr qint64 kCompletionMemorySeconds = 45 * 24 * 3600;

    // The local tasks file of a support folder.
    static QString localTasksPath(const QString& supportDirectory);

    // Reads both files of `supportDirectory` (the local tasks from `localTasks` when a launch read them
    // ahead). The clock must outlive the store.
    LocalTaskStore(const Clock& clock, const QString& supportDirectory,
                   std::optional<ReadAhead> localTasks = std::nullopt);
    LocalTaskStore(const LocalTaskStore&) = delete;
    LocalTaskStore& operator=(const LocalTaskStore&) = delete;
    ~LocalTaskStore();

    const QList<TaskRef>& tasks() const { return m_tasks; }
    // Task id → when it was completed here (within the last 45 days at launch).
    const QMap<QString, QDateTime>& completedAt() const { return m_completedAt; }

    // What the user is told once when the local tasks file could not be used at construction; none otherwise.
    std::optional<QString> notice() const;
    // Has the monitor follow the saves of both files, writing them again while one has not landed.
    void watchSaves(SaveMonitor& monitor);

    // Adds a local task with a new id, the name as given and the location, updated now.
    TaskRef add(const QString& name, TaskLocation location);
    // Puts `task` in place of the local task with its id, if there is one. The file is written either way;
    // true when the list changed.
    bool replace(const TaskRef& task);
    // Records that the task was completed now.
    void recordCompletion(const QString& taskId);

private:
    void saveTasks();

    const Clock& m_clock;
    QList<TaskRef> m_tasks;
    CodableFile<QList<TaskRef>> m_tasksFile;
    QMap<QString, QDateTime> m_completedAt;
    CodableFile<QMap<QString, QDateTime>> m_completedFile;
    // Last: they go before the files they watch.
    std::unique_ptr<SaveMonitor::Watch> m_tasksWatch;
    std::unique_ptr<SaveMonitor::Watch> m_completedWatch;
};

} // namespace tavril
