/*
 * Turns an environment's id into the paths of its two JSON files and reads or writes that pair
 * through CodableFile. Loading tries the environment's own files first, may fall back to the older
 * shared pair, and stamps the id on everything it returns; a file that gives nothing becomes an
 * empty list. The directory is the only state, and no call depends on an earlier one.
 */
#include "services/TaskCacheFiles.h"

#include "storage/CodableFile.h"

#include <QDir>
#include <QUrl>

namespace tavril {
namespace {

// The encoded form is plain ASCII, so reading it as Latin-1 loses nothing: "a/b" becomes "a%2Fb".
QString fileSafe(const QString& accountId) {
    return QString::fromLatin1(QUrl::toPercentEncoding(accountId));
}

} // namespace

TaskCacheFiles::TaskCacheFiles(QString directory)
    : m_directory(std::move(directory)) {}

QString TaskCacheFiles::tasksPath(const QString& accountId) const {
    return QDir(m_directory)
        .filePath(QStringLiteral("tasks-") + fileSafe(accountId) + QStringLiteral(".json"));
}

QString TaskCacheFiles::projectsPath(const QString& accountId) const {
    return QDir(m_directory)
        .filePath(QStringLiteral("projects-") + fileSafe(accountId) + QStringLiteral(".json"));
}

QString TaskCacheFiles::legacyTasksPath() const {
    return QDir(m_directory).filePath(QStringLiteral("tasks-cache.json"));
}

QString TaskCacheFiles::legacyProjectsPath() const {
    return QDir(m_directory).filePath(QStringLiteral("projects-cache.json"));
}

TaskCacheFiles::Contents TaskCacheFiles::load(const QString& accountId, bool mayUseLegacy) const {
    std::optional<QList<TaskRef>> tasks = CodableFile<QList<TaskRef>>::cache(tasksPath(accountId)).load();
    std::optional<QList<ProjectList>> projects =
        CodableFile<QList<ProjectList>>::cache(projectsPath(accountId)).load();
    // Only an absent tasks result starts the fallback. A tasks file that was read and holds an
    // empty list counts as a result, so the older pair is then left alone.
    if (!tasks && mayUseLegacy) {
        // The lists follow the tasks: both come from the older pair, even when the environment's own lists
        // file exists, so the two never describe different fetches.
        tasks = CodableFile<QList<TaskRef>>::cache(legacyTasksPath()).load();
        projects = CodableFile<QList<ProjectList>>::cache(legacyProjectsPath()).load();
    }
    Contents contents;
    contents.tasks = tasks.value_or(QList<TaskRef>{});
    contents.projects = projects.value_or(QList<ProjectList>{});
    for (TaskRef& task : contents.tasks) {
        task.accountId = accountId;
    }
    for (ProjectList& project : contents.projects) {
        project.accountId = accountId;
    }
    return contents;
}

void TaskCacheFiles::save(const QString& accountId, const QList<TaskRef>& tasks,
                          const QList<ProjectList>& projects) const {
    CodableFile<QList<TaskRef>>::cache(tasksPath(accountId)).save(tasks);
    CodableFile<QList<ProjectList>>::cache(projectsPath(accountId)).save(projects);
}

} // namespace tavril
