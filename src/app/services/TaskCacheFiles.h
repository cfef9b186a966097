#pragma once

#include "models/ProjectList.h"
#include "models/TaskRef.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavril {

// The task repository's cache files in the support folder: one tasks file ("tasks-<id>.json") and one lists
// file ("projects-<id>.json") per environment, and the single pair "tasks-cache.json" and
// "projects-cache.json" that the single-environment version wrote. Caches can always be fetched again, so an
// unreadable one simply reads as nothing and the next save replaces it. Nothing here deletes a file.
class TaskCacheFiles {
public:
    struct Contents {
        QList<TaskRef> tasks;
        QList<ProjectList> projects;
    };

    // `directory` is the support folder.
    explicit TaskCacheFiles(QString directory);

    // The environment's cached tasks and lists, each stamped with the environment's id (stored ids are
    // overwritten, so the older caches become that environment's). When its own tasks file gives nothing and
    // `mayUseLegacy` is set, both results come from the single-environment files instead.
    Contents load(const QString& accountId, bool mayUseLegacy) const;
    // Writes both files of the environment, always both.
    void save(const QString& accountId, const QList<TaskRef>& tasks,
              const QList<ProjectList>& projects) const;

    // The id goes into the file name percent-encoded, so whatever the stored id holds ("/", "..") the file
    // stays a plain name inside the support folder; an id made of letters, digits and hyphens (every id the
    // application makes) is used as it is.
    QString tasksPath(const QString& accountId) const;
    QString projectsPath(const QString& accountId) const;
    QString legacyTasksPath() const;
    QString legacyProjectsPath() const;

private:
    QString m_directory;
};

} // namespace tavril
