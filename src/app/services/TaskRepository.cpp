/*
 * Keeps tasks, lists, errors and refresh times per environment id and derives from them the view
 * of the active environment. Data enters from the cache files at construction, from a provider
 * during a refresh, or one task at a time through remember(); each path stores into the per-id
 * maps first and then calls publishActive(), which copies the active entries out and emits the
 * signals. Providers exist only after a rebuild has read the tokens, so the operations that need
 * one wait on the m_providersLoaded gate first. Coroutines hold a QPointer to the repository and
 * test it after a wait before touching members. Task lists carry stamps from one shared counter,
 * which spares joining and announcing an unchanged list.
 */
#include "services/TaskRepository.h"

#include "clickup/ClickUpAPI.h"
#include "clickup/ClickUpError.h"
#include "clickup/ClickUpProvider.h"
#include "providers/RemoteTimerProvider.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "storage/StoredFile.h"
#include "support/Keychain.h"
#include "support/TypedText.h"
#include "time/Clock.h"
#include "time/Scheduler.h"
#include "util/Error.h"

#include <QCollator>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

namespace tavril {
namespace {

// Given to a local task when it is completed. The closed type below also fills in for a ClickUp
// task that comes back from its completion without a status type.
const QString kCompletedStatus = QStringLiteral("completada");
const QString kClosedStatusType = QStringLiteral("closed");

// Runs a task nobody awaits to its end, so its failure is logged rather than lost.
QCoro::Task<> runDetached(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
        logLine(QStringLiteral("Tavrilon: tarea en segundo plano fallida: ") +
                describeError(std::current_exception()));
    }
}

// Ascending by display name at the level, the way a file manager orders names: by the user's language,
// letter case ignored, runs of digits compared by value ("Proyecto 9" before "Proyecto 10"). Equal names
// keep the provider's order.
void sortProjects(QList<ProjectList>& projects, ClientLevel level) {
    // The C locale collates by code point and knows no numbers; the application speaks Spanish then.
    const QLocale system;
    const bool plain = system.language() == QLocale::C;
    QCollator collator(plain ? QLocale(QLocale::Spanish, QLocale::Spain) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The display names are worked out once per list here rather than in each comparison of the
    // sort.
    std::vector<std::pair<QString, ProjectList>> named;
    named.reserve(projects.size());
    for (ProjectList& project : projects) {
        // std::move is only a cast here: the list is moved from inside emplace_back(), after
        // displayName() has returned, so the name is read from an intact list.
        named.emplace_back(project.displayName(level), std::move(project));
    }
    std::stable_sort(named.begin(), named.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    projects.clear();
    for (auto& entry : named) {
        projects.append(std::move(entry.second));
    }
}

} // namespace

QString TaskRepository::localTasksPath(const QString& supportDirectory) {
    return LocalTaskStore::localTasksPath(supportDirectory);
}

TaskRepository::TaskRepository(AppSettings& settings, AccountStore& accounts, Keychain& keychain,
                               const Clock& clock, Scheduler& scheduler, ProviderFactory providerFactory,
                               QString supportDirectory, std::optional<LocalTasksReadAhead> localTasks,
                               QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_accounts(accounts)
    , m_keychain(keychain)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_providerFactory(std::move(providerFactory))
    , m_cacheFiles(supportDirectory)
    , m_local(clock, supportDirectory, std::move(localTasks)) {
    // The caches are loaded before publishActive(), so the first published view already holds the
    // cached tasks and lists.
    for (const ClickUpAccount& account : m_accounts.accounts()) {
        loadCache(account);
    }
    // The tokens are read from the keyring (over the session bus, perhaps after its unlock prompt) on first
    // need, not here: the launch shows its first window without waiting for them.
    publishActive();

    // Recorded before connecting, so a later signal that repeats the id already in use is ignored
    // by onActiveIdChanged().
    m_seenActiveId = m_accounts.activeId();
    connect(&m_accounts, &AccountStore::activeIdChanged, this, &TaskRepository::onActiveIdChanged);

    QPointer<TaskRepository> self(this);
    m_refreshTimer =
        m_scheduler.repeat(std::chrono::seconds(kRefreshIntervalSeconds), Milliseconds(0), [self] {
            if (self) {
                runDetached(self->refreshAll());
            }
        });
}

TaskRepository::~TaskRepository() = default;

std::optional<QString> TaskRepository::localTasksNotice() const {
    return m_local.notice();
}

TaskRepository::ProviderFactory TaskRepository::clickUpProviderFactory(QNetworkAccessManager* session,
                                                                       QUrl baseUrl, Scheduler* deadlines,
                                                                       std::chrono::milliseconds timeout) {
    // Each provider gets a ClickUpAPI of its own bound to one token. The session and the deadlines
    // are captured as plain pointers and are not owned.
    return [session, baseUrl, deadlines, timeout](
               const ClickUpAccount& account, const QString& token) -> std::shared_ptr<TaskAndTimerProvider> {
        auto api = std::make_shared<const ClickUpAPI>(token, session, baseUrl, timeout, deadlines);
        return std::make_shared<ClickUpProvider>(std::move(api), account.id,
                                                 account.teamId.value_or(QString()), account.userId,
                                                 account.onlyMyTasks, account.spaceIds, kMaxTaskPages);
    };
}

void TaskRepository::loadCache(const ClickUpAccount& account) {
    const QList<ClickUpAccount>& all = m_accounts.accounts();
    // Only the first environment in the store may take over the older shared cache. With
    // environments A and B, B without a tasks file starts empty instead of showing A's tasks under
    // its own id.
    const bool isFirst = !all.isEmpty() && all.first().id == account.id;
    TaskCacheFiles::Contents contents = m_cacheFiles.load(account.id, isFirst);
    // This makes an entry even for an empty list, so rebuildProviders() sees the environment as
    // known and does not read its cache again.
    storeRemoteTasks(account.id, std::move(contents.tasks));
    m_remoteProjects.insert(account.id, std::move(contents.projects));
}

void TaskRepository::saveCache(const QString& accountId) {
    m_cacheFiles.save(accountId, m_remoteTasks.value(accountId), m_remoteProjects.value(accountId));
}

QCoro::Task<> TaskRepository::rebuildProviders() {
    // A copy, because the loop below suspends at each token and the store's own list may change
    // meanwhile.
    const QList<ClickUpAccount> accounts = m_accounts.accounts();
    for (const ClickUpAccount& account : accounts) {
        if (!m_remoteTasks.contains(account.id)) {
            loadCache(account);
        }
    }
    // Taken before the first wait. If rebuild 1 is still reading tokens when rebuild 2 starts, the
    // counter is 2 when rebuild 1 finishes, and rebuild 1 drops its result. A value other than
    // zero also tells loadProviders() that a rebuild has been started.
    const quint64 build = ++m_providerBuilds;
    QPointer<TaskRepository> self(this);
    Keychain& keychain = m_keychain;
    const ProviderFactory factory = m_providerFactory;

    QMap<QString, std::shared_ptr<TaskAndTimerProvider>> providers;
    QMap<QString, bool> locked;
    bool refused = false;
    for (const ClickUpAccount& account : accounts) {
        if (!account.teamId) {
            continue;
        }
        // One after the other: a locked keyring asks the user once, not once per environment; once the user
        // said no, the other tokens are read without asking again.
        Keychain::Read token;
        if (refused) {
            token = co_await keychain.readWithoutPrompt(account.tokenKey());
        } else {
            token = co_await keychain.read(account.tokenKey());
        }
        if (!self) {
            co_return;
        }
        // Noted before the check for a missing token, so an environment whose keyring is now
        // readable loses its old lock error even when no token is stored for it.
        locked.insert(account.id, token.outcome == Keychain::Outcome::locked);
        refused = refused || token.outcome == Keychain::Outcome::locked;
        if (!token.value || token.value->isEmpty()) {
            continue;
        }
        if (std::shared_ptr<TaskAndTimerProvider> provider = factory(account, *token.value)) {
            providers.insert(account.id, std::move(provider));
        }
    }
    if (build != m_providerBuilds) {
        // A later rebuild read the keyring after this one: its providers are the ones that count.
        co_return;
    }
    // Only the ids are compared; QMap keeps its keys sorted, so equal sets give equal lists. A
    // rebuild that replaces providers for the same environments does not by itself emit
    // providersChanged().
    bool changed = m_providers.keys() != providers.keys();
    m_providers = std::move(providers);
    for (auto it = locked.cbegin(); it != locked.cend(); ++it) {
        // The lock is recognised by its text, so an error left by a failed refresh is not cleared
        // when the token turns out to be readable.
        const bool wasLocked = m_errors.value(it.key()) == Keychain::lockedText();
        if (it.value()) {
            m_errors.insert(it.key(), Keychain::lockedText());
        } else if (wasLocked) {
            m_errors.remove(it.key());
        }
        changed = changed || wasLocked != it.value();
    }
    forgetRemovedEnvironments();
    publishActive();
    if (changed) {
        emit providersChanged();
    }
    // Opened last, so whoever waits on the gate finds the providers stored and the active view
    // published.
    m_providersLoaded.open();
}

QCoro::Task<bool> TaskRepository::loadProviders() {
    if (m_providerBuilds == 0) {
        QPointer<TaskRepository> self(this);
        // An older installation's environment may still be on its way into the store.
        if (!co_await m_accounts.loaded() || !self) {
            co_return false;
        }
        // Tested again because another caller may have started a rebuild while this one waited for
        // the store; a second one would read every token twice.
        if (m_providerBuilds == 0) {
            co_await rebuildProviders();
        }
        if (!self) {
            co_return false;
        }
    }
    // The rebuild awaited above may have been overtaken by a later one and have returned without
    // opening the gate, and a rebuild started elsewhere may still be running. Waiting on the gate
    // covers both.
    co_return co_await m_providersLoaded.wait();
}

void TaskRepository::forgetRemovedEnvironments() {
    const QList<ClickUpAccount> accounts = m_accounts.accounts();
    QSet<QString> known;
    for (const ClickUpAccount& account : accounts) {
        known.insert(account.id);
    }
    for (auto it = m_remoteTasks.begin(); it != m_remoteTasks.end();) {
        // erase() returns the iterator after the removed entry, so the loop advances exactly once
        // on either branch.
        it = known.contains(it.key()) ? std::next(it) : m_remoteTasks.erase(it);
    }
    for (auto it = m_remoteStamps.begin(); it != m_remoteStamps.end();) {
        it = known.contains(it.key()) ? std::next(it) : m_remoteStamps.erase(it);
    }
    for (auto it = m_remoteProjects.begin(); it != m_remoteProjects.end();) {
        it = known.contains(it.key()) ? std::next(it) : m_remoteProjects.erase(it);
    }
}

void TaskRepository::storeRemoteTasks(const QString& accountId, QList<TaskRef> tasks) {
    const auto stored = m_remoteTasks.constFind(accountId);
    // An equal list keeps its stamp. A refresh that brings back the same tasks therefore leaves
    // publishTasks() with nothing to do, and tasksChanged() is not emitted.
    if (stored != m_remoteTasks.cend() && *stored == tasks) {
        return;
    }
    m_remoteTasks.insert(accountId, std::move(tasks));
    m_remoteStamps.insert(accountId, ++m_lastStamp);
}

void TaskRepository::publishTasks(const std::optional<QString>& activeId, const QList<TaskRef>& remote) {
    // Thousands of tasks: joined again, and announced, only when one of the lists or the environment changed.
    const auto stampOf = [](const QList<TaskRef>& list, quint64 stamp) {
        return list.isEmpty() ? std::nullopt : std::optional<quint64>(stamp);
    };
    // Example: environment "a" with remote stamp 7 and local stamp 3 is published as (a, 7, 3).
    // Adding a local task moves the local stamp to 8, the comparison fails and the lists are
    // joined again. The id is part of the key, so switching between two environments without tasks
    // is still announced.
    const Published next{
        .activeId = activeId,
        .remote = stampOf(remote, activeId ? m_remoteStamps.value(*activeId) : 0),
        .local = stampOf(m_local.tasks(), m_localStamp),
    };
    // On the first call m_published is empty and so differs from any value: the first view is
    // always published.
    if (m_published == next) {
        return;
    }
    m_published = next;
    const QList<TaskRef>& local = m_local.tasks();
    // When one side is empty the other is shared as it is, without copying its elements. Otherwise
    // the remote tasks come before the local ones.
    m_tasks = remote.isEmpty() ? local : local.isEmpty() ? remote : remote + local;
    ++m_tasksRevision;
    emit tasksChanged();
}

void TaskRepository::publishActive() {
    const std::optional<ClickUpAccount> active = m_accounts.active();
    if (active) {
        // Unlike the other three signals here, which are emitted on every call, tasksChanged() is
        // left to publishTasks(), which may find nothing new.
        publishTasks(active->id, m_remoteTasks.value(active->id));
        m_projects = m_remoteProjects.value(active->id);
        emit projectsChanged();
        const auto error = m_errors.constFind(active->id);
        m_lastError = error == m_errors.cend() ? std::nullopt : std::optional<QString>(error.value());
        emit lastErrorChanged();
        m_isRefreshing = m_refreshing.contains(active->id);
        emit isRefreshingChanged();
    } else {
        publishTasks(std::nullopt, {});
        m_projects.clear();
        emit projectsChanged();
        m_lastError.reset();
        emit lastErrorChanged();
        m_isRefreshing = false;
        emit isRefreshingChanged();
    }
}

// The account is taken by value because the coroutine reads it after suspending, when a caller's
// reference might no longer be valid.
QCoro::Task<> TaskRepository::refresh(ClickUpAccount account) {
    const QString id = account.id;
    if (!m_providersLoaded.isOpen() && !co_await loadProviders()) {
        co_return;
    }
    const auto entry = m_providers.constFind(id);
    // No wait lies between this test and the insertion into m_refreshing below, so two refreshes
    // of one environment cannot both pass it.
    if (entry == m_providers.cend() || m_refreshing.contains(id)) {
        co_return;
    }
    // Held for the whole refresh: a rebuild meanwhile replaces the map's entry, not this provider.
    const std::shared_ptr<TaskAndTimerProvider> provider = entry.value();
    m_refreshing.insert(id);
    emit refreshingChanged();
    publishActive();

    QPointer<TaskRepository> self(this);
    const CancelToken cancelTasks = CancelToken::create();
    // QCoro tasks start running when they are created, so both fetches are under way before either
    // is awaited.
    QCoro::Task<QList<ProjectList>> fetchingProjects = provider->fetchProjects();
    QCoro::Task<QList<TaskRef>> fetchingTasks = provider->fetchTasks(cancelTasks);

    std::optional<QList<ProjectList>> projects;
    std::optional<QList<TaskRef>> tasks;
    std::optional<QString> failure;
    try {
        projects = co_await fetchingProjects;
    } catch (...) {
        failure = plainFailureText(std::current_exception(), QStringLiteral("actualizar ") + account.name);
        // The refresh has failed already: the remaining pages of tasks would be read for nothing.
        cancelTasks.cancel();
    }
    // Even when the lists failed, the (cancelled) tasks fetch is awaited and its outcome dropped, so no fetch
    // of this environment outlives its refresh.
    try {
        tasks = co_await fetchingTasks;
    } catch (...) {
        // The first failure is kept. After the lists failed, the tasks fetch may end with an error
        // caused by the cancellation, which must not replace the real reason.
        if (!failure) {
            failure =
                plainFailureText(std::current_exception(), QStringLiteral("actualizar ") + account.name);
        }
    }
    if (!self) {
        co_return;
    }

    // Lists and tasks are stored together or not at all: if either fetch failed, the earlier data
    // stays. So does the earlier refresh time, which means a failed attempt does not make the
    // environment count as fresh.
    if (failure) {
        m_errors.insert(id, *failure);
    } else {
        sortProjects(*projects, m_settings.clientLevel());
        m_remoteProjects.insert(id, std::move(*projects));
        storeRemoteTasks(id, std::move(*tasks));
        m_refreshedAt.insert(id, m_clock.now());
        m_errors.remove(id);
        saveCache(id);
    }
    // Removed before publishActive(), which reads m_refreshing to set isRefreshing; the other way
    // round the active view would stay marked as refreshing.
    m_refreshing.remove(id);
    emit refreshingChanged();
    publishActive();
}

QCoro::Task<> TaskRepository::refreshAll() {
    // The environments are known, and their tokens read, before the list is taken.
    if (!m_providersLoaded.isOpen() && !co_await loadProviders()) {
        co_return;
    }
    // Every refresh starts at once and runs until its first wait; awaiting them in turn then only collects.
    std::vector<QCoro::Task<>> running;
    for (const ClickUpAccount& account : m_accounts.accounts()) {
        running.push_back(refresh(account));
    }
    // Only tasks held by this coroutine are touched from here on, so the repository may go while
    // they finish. Three refreshes taking 1, 2 and 3 seconds end after about 3, not 6.
    for (QCoro::Task<>& task : running) {
        co_await task;
    }
}

bool TaskRepository::isStale(const std::optional<QDateTime>& lastRefresh, const QDateTime& now) {
    // The limit itself is still fresh: 120000 ms is not stale, 120001 ms is. A last refresh later
    // than `now` gives a negative span and counts as fresh.
    return !lastRefresh || lastRefresh->msecsTo(now) > kStaleAfterSeconds * 1000;
}

std::optional<QDateTime> TaskRepository::lastRefresh() const {
    const std::optional<ClickUpAccount> active = m_accounts.active();
    if (!active) {
        return std::nullopt;
    }
    // Cached data has no refresh time, so an environment not yet refreshed in this run gives none
    // and is stale for isStale().
    const auto it = m_refreshedAt.constFind(active->id);
    return it == m_refreshedAt.cend() ? std::nullopt : std::optional<QDateTime>(it.value());
}

std::optional<QString> TaskRepository::error(const ClickUpAccount& account) const {
    const auto it = m_errors.constFind(account.id);
    return it == m_errors.cend() ? std::nullopt : std::optional<QString>(it.value());
}

int TaskRepository::taskCount(const ClickUpAccount& account) const {
    return static_cast<int>(m_remoteTasks.value(account.id).size());
}

int TaskRepository::projectCount(const ClickUpAccount& account) const {
    return static_cast<int>(m_remoteProjects.value(account.id).size());
}

bool TaskRepository::isConnected() const {
    const std::optional<ClickUpAccount> active = m_accounts.active();
    return active && providers().contains(active->id);
}

std::shared_ptr<TaskAndTimerProvider>
TaskRepository::provider(const std::optional<QString>& accountId) const {
    const std::optional<ClickUpAccount> account = accountFor(m_accounts.accounts(), accountId);
    if (!account) {
        return nullptr;
    }
    // A known environment without a provider gives null too, since value() returns an empty
    // pointer for a missing key.
    return providers().value(account->id);
}

void TaskRepository::onActiveIdChanged() {
    const std::optional<QString> now = m_accounts.activeId();
    if (now == m_seenActiveId) {
        return;
    }
    m_seenActiveId = now;
    // Handled on the next turn, not inside the switch: whoever switched finishes first.
    QPointer<TaskRepository> self(this);
    m_scheduler.post([self] {
        if (self) {
            self->activeEnvironmentChanged();
        }
    });
}

void TaskRepository::activeEnvironmentChanged() {
    // The stored data of the new environment is shown first; the refresh, if one is due, follows
    // on a later turn.
    publishActive();
    if (!isStale(lastRefresh(), m_clock.now())) {
        return;
    }
    QPointer<TaskRepository> self(this);
    m_scheduler.post([self] {
        if (!self) {
            return;
        }
        // The active environment is read again when the posted call runs, so after another switch
        // in between it is the current one that is refreshed. With none active, nothing happens.
        if (const std::optional<ClickUpAccount> active = self->m_accounts.active()) {
            runDetached(self->refresh(*active));
        }
    });
}

void TaskRepository::watchSaves(SaveMonitor& monitor) {
    m_local.watchSaves(monitor);
}

void TaskRepository::recordCompletion(const QString& taskId) {
    m_local.recordCompletion(taskId);
    emit completedAtChanged();
}

QCoro::Task<TaskRef> TaskRepository::createTask(QString name, std::optional<ProjectList> list) {
    // Whoever asks, the name is stored on one line, as the new-task page keeps it.
    const QString trimmed = TypedText::usedLine(name);
    if (trimmed.isEmpty()) {
        throw Error(QStringLiteral("El nombre de la tarea no puede estar vacío."));
    }
    if (list) {
        // Remembered before anything else, so the form offers this list next time even when the task ends
        // up local or its creation fails.
        m_settings.setLastUsedListId(list->id);
        std::optional<QString> accountId = list->accountId;
        if (!accountId) {
            if (const std::optional<ClickUpAccount> active = m_accounts.active()) {
                accountId = active->id;
            }
        }
        // Until the tokens have been read m_providers is empty, and a connected environment would
        // look unconnected: the task would end up local.
        if (!m_providersLoaded.isOpen() && !co_await loadProviders()) {
            throw Error(QStringLiteral("La tarea no se pudo crear."));
        }
        // Without any id, accountFor() gives the first environment.
        const std::optional<ClickUpAccount> account = accountFor(m_accounts.accounts(), accountId);
        // The const reference makes both branches below yield const iterators of the same map,
        // without detaching it.
        const auto& live = m_providers;
        const auto entry = account ? live.constFind(account->id) : live.cend();
        if (entry != live.cend()) {
            // The shared pointer keeps the provider alive through the wait even if a rebuild
            // replaces the map's entry.
            const std::shared_ptr<TaskAndTimerProvider> provider = entry.value();
            QPointer<TaskRepository> self(this);
            TaskRef created = co_await provider->createTask(trimmed, *list);
            created.accountId = account->id;
            // The task already exists in ClickUp at this point, so it is returned even when there
            // is no repository left to remember it.
            if (self) {
                self->remember(created);
            }
            co_return created;
        }
    }

    // Reached without a list, or when the list's environment is unknown or has no provider.
    TaskRef task = m_local.add(trimmed, list ? list->location : TaskLocation::none);
    // publishTasks() notices local changes only by this stamp, so it has to move before
    // publishActive().
    m_localStamp = ++m_lastStamp;
    publishActive();
    co_return task;
}

QCoro::Task<TaskRef> TaskRepository::complete(TaskRef task) {
    if (task.source == TaskSource::local) {
        TaskRef done = task;
        done.statusType = kClosedStatusType;
        done.status = kCompletedStatus;
        // When replace() reports false the stamp stays, and publishActive() does not announce the
        // tasks again; the completion is recorded either way.
        if (m_local.replace(done)) {
            m_localStamp = ++m_lastStamp;
        }
        publishActive();
        recordCompletion(task.id);
        co_return done;
    }

    if (!m_providersLoaded.isOpen() && !co_await loadProviders()) {
        throw ClickUpError::unauthorized();
    }
    const std::shared_ptr<TaskAndTimerProvider> provider = this->provider(task.accountId);
    if (!provider) {
        throw ClickUpError::unauthorized();
    }
    QPointer<TaskRepository> self(this);
    // An exception leaves the coroutine here, before the cache or the completion times are
    // touched.
    TaskRef done = co_await provider->completeTask(task);
    if (!done.statusType) {
        done.statusType = kClosedStatusType;
    }
    if (self) {
        // The finished task is published before completedAtChanged() is emitted, so a reader
        // reacting to that signal already sees it closed.
        self->remember(done);
        self->recordCompletion(task.id);
    }
    co_return done;
}

QCoro::Task<std::optional<TaskRef>> TaskRepository::checkReopened(TaskRef task) {
    if (task.source == TaskSource::local) {
        co_return std::nullopt;
    }
    if (!m_providersLoaded.isOpen() && !co_await loadProviders()) {
        co_return std::nullopt;
    }
    const std::shared_ptr<TaskAndTimerProvider> provider = this->provider(task.accountId);
    if (!provider) {
        co_return std::nullopt;
    }
    QPointer<TaskRepository> self(this);
    std::optional<TaskRef> fetched;
    try {
        fetched = co_await provider->fetchTask(task.id);
    } catch (...) {
        // Not knowing counts as "not reopened"; the caller has nothing to show for it.
        co_return std::nullopt;
    }
    if (fetched->isDone()) {
        co_return std::nullopt;
    }
    // A task that comes back without a space name takes over the caller's whole location, not just
    // the missing name, so its parts all come from one source.
    if (!fetched->location.spaceName) {
        fetched->location = task.location;
    }
    if (self) {
        self->remember(*fetched);
    }
    co_return fetched;
}

void TaskRepository::remember(const TaskRef& task) {
    if (task.source != TaskSource::clickup) {
        return;
    }
    const std::optional<ClickUpAccount> account = accountFor(m_accounts.accounts(), task.accountId);
    if (!account) {
        return;
    }
    TaskRef copy = task;
    copy.accountId = account->id;
    // The change is made on a copy because storeRemoteTasks() compares it with the stored list to
    // decide on a new stamp. With [a, b] cached, a new version of b gives [a, b'], and an unknown
    // c then gives [c, a, b'].
    QList<TaskRef> cached = m_remoteTasks.value(account->id);
    const auto it =
        std::find_if(cached.begin(), cached.end(), [&](const TaskRef& known) { return known.id == copy.id; });
    if (it != cached.end()) {
        *it = std::move(copy);
    } else {
        cached.prepend(std::move(copy));
    }
    storeRemoteTasks(account->id, std::move(cached));
    saveCache(account->id);
    publishActive();
}

std::optional<ProjectList> TaskRepository::project(const std::optional<TaskRef>& task) const {
    if (!task || !task->location.listId) {
        return std::nullopt;
    }
    for (const ProjectList& candidate : m_projects) {
        // Only the active environment's lists are searched, so a task of another environment
        // normally finds none.
        if (candidate.id == *task->location.listId) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<ProjectList> TaskRepository::defaultProject() const {
    // A remembered list that the active environment lacks, for example after a switch, is passed
    // over and the first list is used. refresh() stores the lists sorted by display name, so that
    // is the first by name.
    if (const std::optional<QString>& lastUsed = m_settings.lastUsedListId()) {
        for (const ProjectList& candidate : m_projects) {
            if (candidate.id == *lastUsed) {
                return candidate;
            }
        }
    }
    if (m_projects.isEmpty()) {
        return std::nullopt;
    }
    return m_projects.first();
}

} // namespace tavril
