#pragma once

#include "clickup/ClickUpAPI.h"
#include "clickup/ClickUpRecords.h"
#include "providers/RemoteTimerProvider.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavril {

// Serves one ClickUp environment (a workspace seen through one user's token, limited to the chosen spaces
// and, when asked, to the user's own tasks) as TaskProvider and RemoteTimerProvider. Every failure is the
// client's ClickUpError, passed on unchanged, apart from the two completion texts.
//
// Its only changing state, the space names and the task cache, lives in a shared block that every
// operation holds, so the provider may be dropped while operations are still running.
class ClickUpProvider final : public TaskAndTimerProvider {
public:
    // Sends nothing and cannot fail. The repository passes maxPages 15.
    ClickUpProvider(std::shared_ptr<const ClickUpAPI> api, std::optional<QString> accountId, QString teamId,
                    std::optional<qint64> userId, bool onlyMine, QStringList spaceIds, int maxPages);

    QString displayName() const override { return QStringLiteral("ClickUp"); }
    std::optional<QString> accountId() const override { return m_state->accountId; }

    // The lists of the chosen spaces (every space when none is chosen), read space by space at the same
    // time; each space's lists together, spaces in the order they finish. One failing space fails all.
    QCoro::Task<QList<ProjectList>> fetchProjects() override;
    // Up to maxPages pages of the workspace's open tasks, page after page, in ClickUp's order. A cancelled
    // token aborts the request under way and asks for no further page.
    QCoro::Task<QList<TaskRef>> fetchTasks(CancelToken cancel = {}) override;
    QCoro::Task<TaskRef> fetchTask(QString id) override;
    // Created in the list with the environment's user as assignee (when known); the result carries the
    // list's whole location.
    QCoro::Task<TaskRef> createTask(QString name, ProjectList list) override;
    // Sets the list's completion status on the task.
    QCoro::Task<TaskRef> completeTask(TaskRef task) override;

    QCoro::Task<std::optional<RemoteTimer>> currentTimer() override;
    QCoro::Task<std::optional<QString>> startTimer(QString taskId) override;
    QCoro::Task<std::optional<StoppedTimer>> stopTimer() override;
    QCoro::Task<> discardTimer(std::optional<QString> remoteId) override;
    QCoro::Task<> updateTimes(QString remoteId, QDateTime start, QDateTime end) override;
    QCoro::Task<> deleteTimeEntry(QString remoteId) override;

    // The last task produced for the id (tests and diagnostics).
    std::optional<TaskRef> cachedTask(const QString& id) const;
    // The space names read so far, by space id.
    QHash<QString, QString> spaceNames() const { return m_state->spaceNames; }

    // The name a timer's task gets when ClickUp cannot give the task and the entry names none.
    static QString fallbackTaskName() { return QStringLiteral("Tarea de ClickUp"); }

private:
    struct State {
        std::shared_ptr<const ClickUpAPI> api;
        std::optional<QString> accountId;
        QString teamId;
        std::optional<qint64> userId;
        bool onlyMine = false;
        QStringList spaceIds;
        int maxPages = 0;
        QHash<QString, QString> spaceNames; // space id -> name; lookups only
        QHash<QString, TaskRef> taskCache;  // task id -> last TaskRef produced; lookups only

        void rememberSpaces(const QList<CUSpace>& spaces);
        TaskRef map(const CUTask& task) const;
        TaskRef minimalTask(const CUTimeEntry& entry, const QString& taskId) const;
    };

    static QCoro::Task<QList<ProjectList>> readSpaceLists(std::shared_ptr<const ClickUpAPI> api,
                                                          CUSpace space, std::optional<QString> accountId,
                                                          CancelToken cancel);

    std::shared_ptr<State> m_state;
};

} // namespace tavril
