/*
 * Carries out the task and timer operations of one ClickUp workspace by calling the client and
 * turning its records into the application's own types. Each public operation first copies the
 * pointer to the shared state, which keeps that state alive across suspensions, and then awaits
 * the client. Space names learned from the spaces request are read back when tasks are mapped, so
 * a task mapped before they are known lacks its space name. Tasks that were fetched, created or
 * completed go into a cache, which currentTimer() consults before it asks ClickUp for a task.
 */
#include "clickup/ClickUpProvider.h"

#include "async/TaskGroup.h"
#include "clickup/ClickUpError.h"
#include "clickup/ClickUpWeb.h"

#include <exception>

namespace tavril {

// Calls into the client pass their arguments as named locals: g++ 12 miscompiles braced lists and literals
// used as temporaries inside a co_await expression.

ClickUpProvider::ClickUpProvider(std::shared_ptr<const ClickUpAPI> api, std::optional<QString> accountId,
                                 QString teamId, std::optional<qint64> userId, bool onlyMine,
                                 QStringList spaceIds, int maxPages)
    : m_state(std::make_shared<State>()) {
    m_state->api = std::move(api);
    m_state->accountId = std::move(accountId);
    m_state->teamId = std::move(teamId);
    m_state->userId = userId;
    m_state->onlyMine = onlyMine;
    m_state->spaceIds = std::move(spaceIds);
    m_state->maxPages = maxPages;
}

std::optional<TaskRef> ClickUpProvider::cachedTask(const QString& id) const {
    const auto it = m_state->taskCache.constFind(id);
    if (it == m_state->taskCache.constEnd()) {
        return std::nullopt;
    }
    // Returned as a copy, so later changes to the cache do not affect what the caller holds.
    return *it;
}

void ClickUpProvider::State::rememberSpaces(const QList<CUSpace>& spaces) {
    for (const CUSpace& space : spaces) {
        // A known id gets its new name, so a renamed space is corrected at the next read. Ids that
        // ClickUp no longer lists stay in the table.
        spaceNames.insert(space.id.value, space.name);
    }
}

// Fields the answer lacks stay at the TaskRef's defaults; createTask() and completeTask() fill
// gaps in the location afterwards.
TaskRef ClickUpProvider::State::map(const CUTask& task) const {
    TaskRef ref;
    ref.id = task.id;
    ref.name = task.name;
    ref.source = TaskSource::clickup;
    ref.url = task.url ? *task.url : clickUpWebTaskAddress(task.id);
    if (task.status) {
        ref.status = task.status->status;
        ref.statusType = task.status->type;
    }
    if (task.space) {
        ref.location.spaceId = task.space->id.value;
        // The name comes from the table of spaces read so far, not from the task's own reference;
        // for an unknown id it stays unset.
        const auto name = spaceNames.constFind(task.space->id.value);
        if (name != spaceNames.constEnd()) {
            ref.location.spaceName = *name;
        }
    }
    // ClickUp files folderless lists under a folder flagged hidden or named "hidden"; it is no real folder.
    if (task.folder && task.folder->hidden != true && task.folder->name != QStringLiteral("hidden")) {
        ref.location.folderId = task.folder->id.value;
        ref.location.folderName = task.folder->name;
    }
    if (task.list) {
        ref.location.listId = task.list->id.value;
        ref.location.listName = task.list->name;
    }
    if (task.dateUpdated) {
        ref.updatedAt = task.dateUpdated->dateFromMillis();
    }
    if (task.dueDate) {
        ref.dueDate = task.dueDate->dateFromMillis();
    }
    ref.dueHasTime = task.dueDateTime;
    ref.accountId = accountId;
    return ref;
}

// Builds a task from the timer entry alone, without a request, for when currentTimer() cannot get
// the real one. The status type and both dates stay unset.
TaskRef ClickUpProvider::State::minimalTask(const CUTimeEntry& entry, const QString& taskId) const {
    TaskRef ref;
    ref.id = taskId;
    ref.name = entry.task && entry.task->name ? *entry.task->name : fallbackTaskName();
    ref.source = TaskSource::clickup;
    ref.url = clickUpWebTaskAddress(taskId);
    if (entry.task && entry.task->status) {
        ref.status = entry.task->status->status;
    }
    if (const auto& where = entry.taskLocation) {
        auto text = [](const std::optional<FlexString>& id) -> std::optional<QString> {
            return id ? std::optional<QString>(id->value) : std::nullopt;
        };
        ref.location.spaceId = text(where->spaceId);
        ref.location.folderId = text(where->folderId);
        ref.location.listId = text(where->listId);
        ref.location.spaceName = where->spaceName;
        // Unlike in map(), the entry's own space name comes first, and the table only fills the
        // gap.
        if (!ref.location.spaceName && ref.location.spaceId) {
            const auto name = spaceNames.constFind(*ref.location.spaceId);
            if (name != spaceNames.constEnd()) {
                ref.location.spaceName = *name;
            }
        }
        ref.location.folderName = where->folderName;
        ref.location.listName = where->listName;
    }
    ref.accountId = accountId;
    return ref;
}

QCoro::Task<QList<ProjectList>> ClickUpProvider::fetchProjects() {
    const auto state = m_state;
    const QString teamId = state->teamId;
    const QList<CUSpace> spaces = co_await state->api->spaces(teamId);
    // All the names are remembered before the filter below, including those of spaces that were
    // not chosen, because tasks are mapped with the same table.
    state->rememberSpaces(spaces);

    TaskGroup<QList<ProjectList>> group;
    for (const CUSpace& space : spaces) {
        if (!state->spaceIds.isEmpty() && !state->spaceIds.contains(space.id.value)) {
            continue;
        }
        // readSpaceLists() takes its parameters by value, so its coroutine owns them once this
        // lambda and the loop variable are gone.
        group.add([api = state->api, space, accountId = state->accountId](CancelToken cancel) {
            return readSpaceLists(api, space, accountId, std::move(cancel));
        });
    }

    QList<ProjectList> lists;
    std::exception_ptr failure;
    try {
        // The loop ends when next() has no more results. A space without lists still counts as a
        // result, an empty one, and does not end it.
        while (auto spaceLists = co_await group.next()) {
            lists += *spaceLists;
        }
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the failure is kept and the cleanup
        // waits until after the block.
        failure = std::current_exception();
    }
    if (failure) {
        // Cancelling comes before waiting so that the other spaces' reads are told to stop.
        // Waiting before the rethrow means that none of them is still running when the caller sees
        // the failure. Lists already gathered are dropped.
        group.cancel();
        co_await group.waitForAll();
        std::rethrow_exception(failure);
    }
    co_return lists;
}

QCoro::Task<QList<ProjectList>> ClickUpProvider::readSpaceLists(std::shared_ptr<const ClickUpAPI> api,
                                                                CUSpace space,
                                                                std::optional<QString> accountId,
                                                                CancelToken cancel) {
    // Both requests go out at once; the folderless lists can be cancelled on their own when the folders fail.
    const CancelToken listsCancel = cancel.linked();
    const QString spaceId = space.id.value;
    // Both tasks are created before either is awaited; awaiting the folders first would put the
    // two requests one after the other.
    QCoro::Task<QList<CUFolder>> foldersRequest = api->folders(spaceId, cancel);
    QCoro::Task<QList<CUList>> listsRequest = api->folderlessLists(spaceId, listsCancel);

    QList<CUFolder> folders;
    std::exception_ptr failure;
    try {
        folders = co_await foldersRequest;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The second request is still awaited after its cancellation, so that it has ended before
        // this coroutine does. Whatever it returns or throws is ignored.
        listsCancel.cancel();
        try {
            co_await listsRequest;
        } catch (...) {
            // Cancelled on purpose; the folders' failure is the one that counts.
        }
        std::rethrow_exception(failure);
    }
    // The folders have arrived by now, so a failure here leaves no other request of this space to
    // cancel and goes straight to the caller.
    const QList<CUList> folderless = co_await listsRequest;

    QList<ProjectList> result;
    for (const CUFolder& folder : folders) {
        // Only an explicit true hides a folder; an absent flag does not. A folder that came
        // without lists adds nothing.
        if (folder.hidden == true || !folder.lists) {
            continue;
        }
        for (const CUList& list : *folder.lists) {
            ProjectList project;
            project.id = list.id.value;
            project.location.spaceId = spaceId;
            project.location.spaceName = space.name;
            project.location.folderId = folder.id.value;
            project.location.folderName = folder.name;
            project.location.listId = list.id.value;
            project.location.listName = list.name;
            // The count includes the list itself: each of three lists in a folder gets 3.
            project.siblingCount = folder.lists->size();
            project.accountId = accountId;
            result.append(project);
        }
    }
    // The folder id and name stay unset for these lists, and their siblings are the other
    // folderless lists of the space.
    for (const CUList& list : folderless) {
        ProjectList project;
        project.id = list.id.value;
        project.location.spaceId = spaceId;
        project.location.spaceName = space.name;
        project.location.listId = list.id.value;
        project.location.listName = list.name;
        project.siblingCount = folderless.size();
        project.accountId = accountId;
        result.append(project);
    }
    co_return result;
}

QCoro::Task<QList<TaskRef>> ClickUpProvider::fetchTasks(CancelToken cancel) {
    const auto state = m_state;
    const QString teamId = state->teamId;
    // map() needs the names, so they are read before the first page. Once some are known this
    // request is skipped, and only fetchProjects() refreshes them.
    if (state->spaceNames.isEmpty()) {
        const QList<CUSpace> spaces = co_await state->api->spaces(teamId, cancel);
        state->rememberSpaces(spaces);
    }
    QList<TaskRef> tasks;
    if (state->maxPages <= 0) {
        co_return tasks;
    }
    const std::optional<qint64> assignee = state->onlyMine ? state->userId : std::nullopt;
    const QStringList spaceIds = state->spaceIds;
    for (int page = 0;; ++page) {
        // Each page's request fails at once once the token is cancelled, so no further page is asked for.
        const CUTaskPage result = co_await state->api->tasks(teamId, assignee, spaceIds, page, cancel);
        for (const CUTask& task : result.tasks) {
            tasks.append(state->map(task));
        }
        // Pages count from 0, so with maxPages 15 the last one asked for is page 14. An empty page
        // also ends the loop, even if it is not marked as the last.
        if (result.isLastPage || result.tasks.isEmpty() || page + 1 >= state->maxPages) {
            break;
        }
    }
    // The cache is filled only after the last page, so a failure or cancellation halfway leaves it
    // as it was.
    for (const TaskRef& task : tasks) {
        state->taskCache.insert(task.id, task);
    }
    co_return tasks;
}

QCoro::Task<TaskRef> ClickUpProvider::fetchTask(QString id) {
    const auto state = m_state;
    const CUTask task = co_await state->api->task(id);
    const TaskRef ref = state->map(task);
    // Stored under the id that was asked for, so a later lookup with that same id finds it.
    state->taskCache.insert(id, ref);
    co_return ref;
}

QCoro::Task<TaskRef> ClickUpProvider::createTask(QString name, ProjectList list) {
    const auto state = m_state;
    const QString listId = list.id;
    const std::optional<qint64> assignee = state->userId;
    const CUTask created = co_await state->api->createTask(listId, name, assignee);
    TaskRef ref = state->map(created);
    // Replaces whatever location the answer gave, and does so before the insertion so that the
    // cached task has the full location too.
    ref.location = list.location;
    state->taskCache.insert(ref.id, ref);
    co_return ref;
}

QCoro::Task<TaskRef> ClickUpProvider::completeTask(TaskRef task) {
    const auto state = m_state;
    std::optional<QString> listId = task.location.listId;
    // A task whose list is unknown costs one more request, because the completion status is
    // defined per list.
    if (!listId) {
        const QString taskId = task.id;
        const CUTask fresh = co_await state->api->task(taskId);
        if (!fresh.list) {
            throw ClickUpError::decoding(QStringLiteral("No se sabe en qué lista está la tarea."));
        }
        listId = fresh.list->id.value;
    }
    const QString statusListId = *listId;
    const QList<CUStatus> statuses = co_await state->api->listStatuses(statusListId);
    // With "hecho" and "listo" of type "done" and "cerrado" of type "closed", the choice is
    // "cerrado"; without the last one it is "listo". Nothing is chosen when the status that counts
    // has no name or neither type exists.
    const std::optional<QString> completion = CUStatus::completion(statuses);
    if (!completion) {
        throw ClickUpError::decoding(QStringLiteral("La lista no tiene un estado de «completada»."));
    }
    const QString taskId = task.id;
    const QString status = *completion;
    const CUTask changed = co_await state->api->setTaskStatus(taskId, status);
    TaskRef ref = state->map(changed);
    // Without a list in the answer, the given task's location is taken whole, so parts of two
    // locations are not mixed.
    if (!ref.location.listId) {
        ref.location = task.location;
    }
    // No spaces are read here, so map() may not have known the name; the given task's name then
    // fills in.
    if (!ref.location.spaceName) {
        ref.location.spaceName = task.location.spaceName;
    }
    state->taskCache.insert(ref.id, ref);
    co_return ref;
}

QCoro::Task<std::optional<RemoteTimer>> ClickUpProvider::currentTimer() {
    const auto state = m_state;
    const QString teamId = state->teamId;
    const std::optional<qint64> assignee = state->userId;
    const std::optional<CUTimeEntry> entry = co_await state->api->currentTimeEntry(teamId, assignee);
    if (!entry) {
        co_return std::nullopt;
    }
    RemoteTimer timer;
    timer.remoteId = entry->id.value;
    if (entry->task) {
        const QString taskId = entry->task->id.value;
        timer.taskId = taskId;
        // A hit saves a request but shows the task as it was when last cached. The iterator is
        // used only on the branch without a co_await, since other operations may change the table
        // during a suspension.
        const auto cached = state->taskCache.constFind(taskId);
        if (cached != state->taskCache.constEnd()) {
            timer.task = *cached;
        } else {
            // Declared outside the try so that it outlives it; a failed request leaves it empty. A
            // failure to read the timer itself is not caught and reaches the caller.
            std::optional<CUTask> fresh;
            try {
                fresh = co_await state->api->task(taskId);
            } catch (...) {
                // Deleted, out of reach or offline: the entry itself still names the task well enough.
            }
            if (fresh) {
                const TaskRef ref = state->map(*fresh);
                state->taskCache.insert(taskId, ref);
                timer.task = ref;
            } else {
                timer.task = state->minimalTask(*entry, taskId);
            }
        }
    }
    if (entry->start) {
        timer.start = entry->start->dateFromMillis();
    }
    co_return timer;
}

QCoro::Task<std::optional<QString>> ClickUpProvider::startTimer(QString taskId) {
    const auto state = m_state;
    const QString teamId = state->teamId;
    const std::optional<CUTimeEntry> entry = co_await state->api->startTimer(teamId, taskId);
    // No value means that the client returned no entry; a failed request throws instead.
    if (!entry) {
        co_return std::nullopt;
    }
    co_return entry->id.value;
}

QCoro::Task<std::optional<StoppedTimer>> ClickUpProvider::stopTimer() {
    const auto state = m_state;
    const QString teamId = state->teamId;
    const std::optional<CUTimeEntry> entry = co_await state->api->stopTimer(teamId);
    if (!entry) {
        co_return std::nullopt;
    }
    StoppedTimer stopped{entry->id.value};
    // The stopped entry may belong to no task, and then only its own id is reported.
    if (entry->task) {
        stopped.taskId = entry->task->id.value;
    }
    co_return stopped;
}

QCoro::Task<> ClickUpProvider::discardTimer(std::optional<QString> remoteId) {
    const auto state = m_state;
    const QString teamId = state->teamId;
    std::optional<CUTimeEntry> stopped;
    try {
        stopped = co_await state->api->stopTimer(teamId);
    } catch (...) {
        // Nothing may be running any more; the deletion below is what matters.
    }
    // The caller's id comes first, then that of the entry just stopped. Given "7", entry "7" is
    // deleted whatever the stop returned; with neither id, nothing is deleted.
    const std::optional<QString> doomed = remoteId  ? remoteId
                                          : stopped ? std::optional<QString>(stopped->id.value)
                                                    : std::nullopt;
    if (!doomed) {
        co_return;
    }
    const QString entryId = *doomed;
    // Unlike the stop, a failed deletion is not swallowed and reaches the caller.
    co_await state->api->deleteTimeEntry(teamId, entryId);
}

QCoro::Task<> ClickUpProvider::updateTimes(QString remoteId, QDateTime start, QDateTime end) {
    const auto state = m_state;
    const QString teamId = state->teamId;
    co_await state->api->updateTimeEntry(teamId, remoteId, start, end);
}

QCoro::Task<> ClickUpProvider::deleteTimeEntry(QString remoteId) {
    const auto state = m_state;
    const QString teamId = state->teamId;
    // Deletes by id alone, without the stop that discardTimer() sends first.
    co_await state->api->deleteTimeEntry(teamId, remoteId);
}

} // namespace tavril
