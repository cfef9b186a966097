#pragma once

#include "clickup/ClickUpAPI.h"
#include "models/ClickUpAccount.h"
#include "models/ProjectList.h"
#include "models/TaskRef.h"
#include "services/LocalTaskStore.h"
#include "services/TaskCacheFiles.h"
#include "storage/SaveMonitor.h"
#include "support/Gate.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tavril {

class AccountStore;
class AppSettings;
class Clock;
class Keychain;
class Scheduler;
class TaskAndTimerProvider;
class TimerHandle;

// The one place that holds the tasks the user can track and the ClickUp lists new tasks can go to, for every
// environment: one provider per connected environment, its last fetched tasks and lists (mirrored in cache
// files), when it was last refreshed and its last refresh error. It publishes the active environment's view
// of these (its ClickUp tasks followed by the local tasks, its lists, whether it is refreshing, its last
// error), and holds the local tasks and the completion times (in a LocalTaskStore).
//
// Main thread only. Asynchronous operations are coroutines; the repository may be destroyed while they
// wait, and they then finish without touching it.
class TaskRepository final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<tavril::TaskRef> tasks READ tasks NOTIFY tasksChanged)
    Q_PROPERTY(QList<tavril::ProjectList> projects READ projects NOTIFY projectsChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)

public:
    // Builds the provider of an environment that has a token and a workspace, from the environment and its
    // token (which it must never log or show). A null result leaves the environment without a provider.
    using ProviderFactory = std::function<std::shared_ptr<TaskAndTimerProvider>(const ClickUpAccount& account,
                                                                                const QString& token)>;

    // How many task pages one refresh reads at most.
    static constexpr int kMaxTaskPages = 15;
    // A completion older than this (in seconds) is forgotten at launch.
    static constexpr qint64 kCompletionMemorySeconds = LocalTaskStore::kCompletionMemorySeconds;
    // An environment refreshed longer ago than this (in seconds) is stale: switching to it, or opening the
    // panel on it, refreshes it.
    static constexpr qint64 kStaleAfterSeconds = 120;
    // Whether a list last refreshed at `lastRefresh` (none: never) is stale at `now`.
    static bool isStale(const std::optional<QDateTime>& lastRefresh, const QDateTime& now);
    static constexpr qint64 kRefreshIntervalSeconds = 600;

    // The application's providers: a ClickUpProvider with a client of its own for the token, sending
    // through `session` (which must outlive every provider) to the given base address. Each request ends
    // by the client's time-out, kept by `deadlines` (none: the event loop's timers), which must outlive
    // every provider too.
    static ProviderFactory
    clickUpProviderFactory(QNetworkAccessManager* session, QUrl baseUrl, Scheduler* deadlines = nullptr,
                           std::chrono::milliseconds timeout = ClickUpAPI::defaultTimeout);

    // Shows the local tasks and the cached data at once and arms the 600 s refresh; sends no request. Every
    // reference must outlive the repository. `supportDirectory` is where its files live (the application's
    // support folder). `localTasks` is that folder's local tasks file read ahead, when a launch did.
    using LocalTasksReadAhead = LocalTaskStore::ReadAhead;
    TaskRepository(AppSettings& settings, AccountStore& accounts, Keychain& keychain, const Clock& clock,
                   Scheduler& scheduler, ProviderFactory providerFactory, QString supportDirectory,
                   std::optional<LocalTasksReadAhead> localTasks = std::nullopt, QObject* parent = nullptr);
    // The local tasks file of a support folder, as the repository reads it.
    static QString localTasksPath(const QString& supportDirectory);
    ~TaskRepository() override;

    // What the user is told once when the local tasks file could not be used at construction: set aside
    // ("No se pudieron leer las tareas locales; se ha guardado una copia en …") or, when it could not even be
    // read or set aside, kept ("…; el archivo se conserva sin cambios en …"). None otherwise.
    std::optional<QString> localTasksNotice() const;
    // Has the monitor follow the saves of the local tasks and of the completion times, writing them again
    // while one has not landed. (The caches can be fetched again: they are not watched.)
    void watchSaves(SaveMonitor& monitor);

    // Published state (of the active environment).
    const QList<TaskRef>& tasks() const { return m_tasks; }
    // Moves whenever tasks() is published anew (with tasksChanged): what a reader worked out from the tasks
    // still holds while this has not moved.
    quint64 tasksRevision() const { return m_tasksRevision; }
    const QList<ProjectList>& projects() const { return m_projects; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    // Task id → when it was completed in this application (within the last 45 days at launch).
    const QMap<QString, QDateTime>& completedAt() const { return m_local.completedAt(); }
    // Ids of the environments whose refresh runs.
    const QSet<QString>& refreshing() const { return m_refreshing; }

    // Environment id → its provider; exactly the environments that had a non-empty token and a workspace at
    // the last rebuild. Empty until the tokens were first read from the keyring (loadProviders()).
    const QMap<QString, std::shared_ptr<TaskAndTimerProvider>>& providers() const { return m_providers; }
    AccountStore& accounts() const { return m_accounts; }

    // Makes the providers match the environments and their tokens as they are now (every provider is made
    // anew), loads the caches of environments not seen before, forgets those of removed ones, republishes.
    // The tokens are read asynchronously, one environment after the other (a locked keyring then asks to be
    // unlocked once); the providers change when all are in, unless a later rebuild started meanwhile. An
    // environment whose token stays locked gets no provider, and the keyring's lock as its error.
    QCoro::Task<> rebuildProviders();
    // Ends once the providers were built from the keyring at least once, starting that when nothing did yet
    // (the keyring is not read before it is needed: the launch shows its first window first). False when the
    // repository went first.
    QCoro::Task<bool> loadProviders();

    // Fetches the environment's lists and tasks (concurrently) and stores them; only its id is used. Does
    // nothing when it has no provider or its refresh already runs. Never throws: a failure is kept as the
    // environment's error and the cached tasks stay.
    QCoro::Task<> refresh(ClickUpAccount account);
    // Refreshes every environment concurrently; ends when all have ended. Never throws.
    QCoro::Task<> refreshAll();

    // When the active environment was last refreshed successfully in this run.
    std::optional<QDateTime> lastRefresh() const;
    std::optional<QString> error(const ClickUpAccount& account) const;
    int taskCount(const ClickUpAccount& account) const;
    int projectCount(const ClickUpAccount& account) const;
    // There is an active environment and it has a provider.
    bool isConnected() const;
    // The provider of the environment the id names (no id: the first environment); null when either is
    // missing.
    std::shared_ptr<TaskAndTimerProvider> provider(const std::optional<QString>& accountId) const;

    // Creates a task named `name` (trimmed of blanks and line breaks) in ClickUp in the given list when the
    // list's environment (its own, else the active one) is connected, otherwise as a local task (carrying
    // the list's location when a list is given). A chosen list becomes the last used one first. Throws a
    // tavril::Error for a name that is empty once trimmed (nothing changes), and passes ClickUp's errors on
    // (nothing is stored).
    QCoro::Task<TaskRef> createTask(QString name, std::optional<ProjectList> list);
    // Marks the task finished (a local task here, a ClickUp task in ClickUp) and records when; returns it as
    // completed. Throws ClickUpError::unauthorized for a ClickUp task whose environment has no provider, and
    // passes ClickUp's errors on; a failure records nothing.
    QCoro::Task<TaskRef> complete(TaskRef task);
    // The task as ClickUp has it now, when ClickUp has it open again (a recurring task); remembered in its
    // environment's cache. None for a local task, a task still done, or any failure. Never throws.
    QCoro::Task<std::optional<TaskRef>> checkReopened(TaskRef task);
    // Puts one ClickUp task into its environment's cached tasks (replacing the one with its id, else first)
    // and cache files, and republishes. Local tasks and tasks of no known environment are ignored.
    void remember(const TaskRef& task);

    // The active environment's list the task lives in.
    std::optional<ProjectList> project(const std::optional<TaskRef>& task) const;
    // The list the new-task form starts with: the last used one when the active environment has it, else
    // its first list.
    std::optional<ProjectList> defaultProject() const;

signals:
    // Emitted on every assignment, also when the value did not change.
    void tasksChanged();
    void projectsChanged();
    void isRefreshingChanged();
    void lastErrorChanged();
    void completedAtChanged();
    void refreshingChanged();
    // The environments with a provider (providers()' keys), or those whose token stayed locked, changed.
    void providersChanged();

private:
    void loadCache(const ClickUpAccount& account);
    void saveCache(const QString& accountId);
    void publishActive();
    void publishTasks(const std::optional<QString>& activeId, const QList<TaskRef>& remote);
    // Keeps an environment's fetched or cached tasks, marking its list changed unless they are equal.
    void storeRemoteTasks(const QString& accountId, QList<TaskRef> tasks);
    // Drops the tasks and lists of environments that are no longer there.
    void forgetRemovedEnvironments();
    void onActiveIdChanged();
    void activeEnvironmentChanged();
    void recordCompletion(const QString& taskId);

    AppSettings& m_settings;
    AccountStore& m_accounts;
    Keychain& m_keychain;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    ProviderFactory m_providerFactory;
    TaskCacheFiles m_cacheFiles;

    QList<TaskRef> m_tasks;
    quint64 m_tasksRevision = 0;
    QList<ProjectList> m_projects;
    bool m_isRefreshing = false;
    std::optional<QString> m_lastError;

    QMap<QString, std::shared_ptr<TaskAndTimerProvider>> m_providers;
    // Counts the rebuilds started: only the latest one's tokens make the providers.
    quint64 m_providerBuilds = 0;
    // Opens when the providers were first built from the keyring.
    Gate m_providersLoaded;
    QMap<QString, QList<TaskRef>> m_remoteTasks;
    QMap<QString, QList<ProjectList>> m_remoteProjects;
    QMap<QString, QDateTime> m_refreshedAt;
    QSet<QString> m_refreshing;
    QMap<QString, QString> m_errors;
    LocalTaskStore m_local;
    std::unique_ptr<TimerHandle> m_refreshTimer;
    // The active id last seen, so a repeated value is not handled twice.
    std::optional<QString> m_seenActiveId;
    // Each change to an environment's tasks, or to the local tasks, takes the next stamp; what m_tasks was
    // last joined from is known by the stamps of its lists (an empty list needs none: all are alike).
    quint64 m_lastStamp = 0;
    QMap<QString, quint64> m_remoteStamps;
    quint64 m_localStamp = 0;
    struct Published {
        std::optional<QString> activeId;
        std::optional<quint64> remote; // none: empty
        std::optional<quint64> local;
        bool operator==(const Published&) const = default;
    };
    std::optional<Published> m_published;
};

} // namespace tavril
