/*
 * Passes the panel's reads and operations on to the task repository, and folds the repository's
 * separate change signals into the one the panel listens to. Reads are not cached, so each gives
 * the repository's current value. Refreshes run as coroutines that nobody awaits, while the other
 * operations hand their result or exception to the caller. Once followSync has been called, the
 * errors and changes of the synchronisation are reported too.
 */
#include "features/panel/RepositoryTaskSource.h"

#include "services/AccountStore.h"
#include "services/ClickUpSyncService.h"
#include "services/TaskRepository.h"

#include <QPointer>

namespace tavril {

namespace {

// Started without waiting; the repository's refreshes never throw.
QCoro::Task<> refreshInBackground(QPointer<TaskRepository> repo, std::optional<ClickUpAccount> account) {
    // The parameters are taken by value: the coroutine keeps its own copies, so the account
    // outlives the caller's variable while the refresh is suspended.
    if (!repo) {
        co_return;
    }
    if (account) {
        co_await repo->refresh(*account);
    } else {
        co_await repo->refreshAll();
    }
}

} // namespace

RepositoryTaskSource::RepositoryTaskSource(TaskRepository& repo, AccountStore& accounts, QObject* parent)
    : PanelTaskSource(parent)
    , m_repo(repo)
    , m_accounts(accounts) {
    // The braced list compiles only while these signals share one signature. An operation that
    // emits several of them makes the panel re-read as many times.
    for (const auto signal : {&TaskRepository::tasksChanged, &TaskRepository::projectsChanged,
                              &TaskRepository::isRefreshingChanged, &TaskRepository::lastErrorChanged,
                              &TaskRepository::completedAtChanged}) {
        connect(&m_repo, signal, this, &PanelTaskSource::changed);
    }
}

QList<TaskRef> RepositoryTaskSource::tasks() const {
    return m_repo.tasks();
}

quint64 RepositoryTaskSource::tasksRevision() const {
    return m_repo.tasksRevision();
}

QMap<QString, QDateTime> RepositoryTaskSource::completedAt() const {
    return m_repo.completedAt();
}

bool RepositoryTaskSource::isRefreshing() const {
    return m_repo.isRefreshing();
}

void RepositoryTaskSource::followSync(const ClickUpSyncService& sync) {
    // Until this is set, lastError() reports the repository's error alone.
    m_sync = &sync;
    connect(&sync, &ClickUpSyncService::lastErrorChanged, this, &PanelTaskSource::changed);
}

std::optional<QString> RepositoryTaskSource::lastError() const {
    const std::optional<QString> refresh = m_repo.lastError();
    const std::optional<QString> sync = m_sync ? m_sync->lastError() : std::nullopt;
    // With both errors present the text has two parts, the refresh error first; with neither, the
    // result is empty.
    if (refresh && sync) {
        return *refresh + QLatin1Char('\n') + *sync;
    }
    return refresh ? refresh : sync;
}

std::optional<QDateTime> RepositoryTaskSource::lastRefresh() const {
    return m_repo.lastRefresh();
}

QList<ProjectList> RepositoryTaskSource::projects() const {
    return m_repo.projects();
}

bool RepositoryTaskSource::isConnected() const {
    return m_repo.isConnected();
}

QCoro::Task<TaskRef> RepositoryTaskSource::createTask(QString name, std::optional<ProjectList> list) {
    // This is no coroutine of its own: the repository's task is returned as it is, so its
    // exceptions reach whoever awaits it.
    return m_repo.createTask(std::move(name), std::move(list));
}

std::optional<ProjectList> RepositoryTaskSource::project(const std::optional<TaskRef>& task) const {
    return m_repo.project(task);
}

std::optional<ProjectList> RepositoryTaskSource::defaultProject() const {
    return m_repo.defaultProject();
}

void RepositoryTaskSource::refreshActive() {
    // With no active environment nothing is started; passing the empty value on would refresh
    // every environment instead.
    if (const auto active = m_accounts.active()) {
        refreshInBackground(QPointer(&m_repo), active);
    }
}

void RepositoryTaskSource::refreshAll() {
    refreshInBackground(QPointer(&m_repo), std::nullopt);
}

QCoro::Task<TaskRef> RepositoryTaskSource::complete(TaskRef task) {
    // An exception from the repository passes through this await to the awaiting caller.
    co_return co_await m_repo.complete(std::move(task));
}

QCoro::Task<std::optional<TaskRef>> RepositoryTaskSource::checkReopened(TaskRef task) {
    co_return co_await m_repo.checkReopened(std::move(task));
}

} // namespace tavril
