/*
 * Keeps the local tasks and the completion times in memory and mirrors each in its own JSON file.
 * The constructor fills both from disk; after that, a change goes to the in-memory copy first and
 * the whole list or map is then written out. The save monitor's callbacks write from the same
 * members, so a repeated save carries the current state and not the one that failed to land.
 */
#include "services/LocalTaskStore.h"

#include "storage/StoredFile.h"
#include "time/Clock.h"

#include <QDir>
#include <QUuid>

#include <algorithm>

namespace tavril {
namespace {

const QString kLocalTasksFile = QStringLiteral("local-tasks.json");
const QString kCompletedFile = QStringLiteral("completed.json");

} // namespace

QString LocalTaskStore::localTasksPath(const QString& supportDirectory) {
    return QDir(supportDirectory).filePath(kLocalTasksFile);
}

LocalTaskStore::LocalTaskStore(const Clock& clock, const QString& supportDirectory,
                               std::optional<ReadAhead> localTasks)
    : m_clock(clock)
    , m_tasksFile(CodableFile<QList<TaskRef>>::userData(localTasksPath(supportDirectory), clock))
    , m_completedFile(
          CodableFile<QMap<QString, QDateTime>>::cache(QDir(supportDirectory).filePath(kCompletedFile))) {
    // Loaded here and not in the initializer list: m_tasks is declared before m_tasksFile, so the
    // file object would not exist yet. A load that yields nothing leaves an empty list.
    m_tasks = (localTasks ? m_tasksFile.load(*std::move(localTasks)) : m_tasksFile.load())
                  .value_or(QList<TaskRef>{});

    // The pruned map is not written back now: the file shrinks with the next completion.
    const QDateTime oldest = m_clock.now().addSecs(-kCompletionMemorySeconds);
    const QMap<QString, QDateTime> stored = m_completedFile.load().value_or(QMap<QString, QDateTime>{});
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Strictly newer: a completion exactly 3,888,000 seconds (45 days) old is dropped, one a
        // second younger is kept.
        if (it.value() > oldest) {
            m_completedAt.insert(it.key(), it.value());
        }
    }
}

LocalTaskStore::~LocalTaskStore() = default;

std::optional<QString> LocalTaskStore::notice() const {
    if (const auto& unreadable = m_tasksFile.unreadable()) {
        return unreadableFileNotice(QStringLiteral("No se pudieron leer las tareas locales"),
                                    unreadable->copyPath, m_tasksFile.path());
    }
    return std::nullopt;
}

void LocalTaskStore::watchSaves(SaveMonitor& monitor) {
    m_tasksWatch = monitor.watch(m_tasksFile.storedFile(), UserFile::localTasks, [this] { saveTasks(); });
    m_completedWatch = monitor.watch(m_completedFile.storedFile(), UserFile::completions,
                                     [this] { m_completedFile.save(m_completedAt); });
}

TaskRef LocalTaskStore::add(const QString& name, TaskLocation location) {
    TaskRef task;
    task.id = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    task.name = name;
    task.source = TaskSource::local;
    task.location = std::move(location);
    task.updatedAt = m_clock.now();
    // Appended before saving, because saveTasks() writes m_tasks as it stands.
    m_tasks.append(task);
    saveTasks();
    return task;
}

bool LocalTaskStore::replace(const TaskRef& task) {
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(),
                                 [&](const TaskRef& local) { return local.id == task.id; });
    // The end check must come first, since an unknown id leaves nothing to dereference. An equal
    // task counts as unchanged.
    const bool changed = it != m_tasks.end() && *it != task;
    if (changed) {
        *it = task;
    }
    saveTasks();
    return changed;
}

void LocalTaskStore::recordCompletion(const QString& taskId) {
    // Completing the same task again overwrites its earlier time.
    m_completedAt.insert(taskId, m_clock.now());
    m_completedFile.save(m_completedAt);
}

void LocalTaskStore::saveTasks() {
    m_tasksFile.save(m_tasks);
}

} // namespace tavril
