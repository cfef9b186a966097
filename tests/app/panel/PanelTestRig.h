/*
 * Supplies the tasks, the fake task repository and the set of services that panel tests run on.
 * PanelRig wires real tracker, settings, account and hidden-task objects to a manual clock, a
 * manual scheduler, an in-memory keychain and a temporary folder, and hands them to presenters
 * through context(). A test sets the fake's public fields, emits changed() when listeners should
 * hear of it, and afterwards reads what was recorded. Signals connected through count() end up in
 * the rig's plain counters, which the presenters share.
 */
#pragma once

#include "../tracker/TrackerTestSupport.h"
#include "InMemoryKeychain.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "features/panel/CurrentTaskHeaderPresenter.h"
#include "features/panel/MainPanelPresenter.h"
#include "features/panel/PanelContext.h"
#include "features/panel/PanelFooterPresenter.h"
#include "features/panel/PanelState.h"
#include "features/panel/PanelTaskSource.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/HiddenTasksService.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"

#include <QTemporaryDir>

#include <stdexcept>

namespace tavril::testing {

// Leaves the location empty, so project() finds no list for such a task unless the test sets a
// list id.
inline TaskRef localTask(const QString& id, const QString& name) {
    TaskRef task;
    task.id = id;
    task.name = name;
    task.source = TaskSource::local;
    return task;
}

// A repository stand-in whose state the test sets; complete() and checkReopened() answer as told.
class FakeTaskSource final : public PanelTaskSource {
public:
    QList<TaskRef> tasks() const override { return taskList; }
    // Tests assign taskList directly: whatever they changed since the last question is a new revision.
    quint64 tasksRevision() const override {
        // Compares when asked instead of when assigned, which is why both fields are mutable. From
        // revision 0 with no tasks, assigning one task makes the next question answer 1, and
        // asking again still gives 1. A change undone before anyone asks goes unnoticed.
        if (taskList != revisedList) {
            revisedList = taskList;
            ++revision;
        }
        return revision;
    }
    QMap<QString, QDateTime> completedAt() const override { return completions; }
    bool isRefreshing() const override { return refreshing; }
    std::optional<QString> lastError() const override { return error; }
    std::optional<QDateTime> lastRefresh() const override { return refreshedAt; }
    std::optional<ProjectList> project(const std::optional<TaskRef>& task) const override {
        // No task, a task without a list id and a list id not among lists all give an empty
        // answer; there is no fallback to defaultProject().
        if (!task || !task->location.listId) {
            return std::nullopt;
        }
        for (const ProjectList& list : lists) {
            if (list.id == *task->location.listId) {
                return list;
            }
        }
        return std::nullopt;
    }
    std::optional<ProjectList> defaultProject() const override {
        return lists.isEmpty() ? std::nullopt : std::optional<ProjectList>(lists.first());
    }
    QList<ProjectList> projects() const override { return lists; }
    bool isConnected() const override { return connected; }
    void refreshActive() override { ++activeRefreshes; }
    void refreshAll() override { ++allRefreshes; }
    QCoro::Task<TaskRef> complete(TaskRef task) override {
        // Recorded before either failure, so a test can tell a failed attempt from one that was
        // not made. completeError wins when both failures are set. As this is a coroutine, the
        // exception reaches whoever awaits the task.
        completed.append(task.id);
        if (completeError) {
            throw std::runtime_error(completeError->toStdString());
        }
        if (completeFailsOddly) {
            // An int is not a std::exception, so a handler for that type alone would miss it.
            throw 42; // nothing the program knows how to word
        }
        // Changes the coroutine's own copy: the finished task is returned, while taskList keeps
        // the open one until the test replaces it.
        task.status = QStringLiteral("completada");
        task.statusType = QStringLiteral("closed");
        co_return task;
    }
    // Ignores which task is asked about and returns the reopened field, empty by default.
    QCoro::Task<std::optional<TaskRef>> checkReopened(TaskRef) override { co_return reopened; }
    // A local task with the trimmed name and the list's location, or createError thrown.
    QCoro::Task<TaskRef> createTask(QString name, std::optional<ProjectList> list) override {
        if (createError) {
            throw std::runtime_error(createError->toStdString());
        }
        // Ids run new-1, new-2 and so on. A failed creation throws earlier and uses up no number.
        TaskRef task = localTask(QStringLiteral("new-") + QString::number(++createdCount), name.trimmed());
        if (list) {
            task.location = list->location;
        }
        created.append(task);
        co_return task;
    }

    // Assigns and notifies in one step; writing to taskList directly tells no listener.
    void set(QList<TaskRef> tasks) {
        taskList = std::move(tasks);
        emit changed();
    }

    QList<TaskRef> taskList;
    mutable QList<TaskRef> revisedList;
    mutable quint64 revision = 0;
    QMap<QString, QDateTime> completions;
    bool refreshing = false;
    std::optional<QString> error;
    bool completeFailsOddly = false;
    std::optional<QDateTime> refreshedAt;
    QList<ProjectList> lists;
    int activeRefreshes = 0;
    int allRefreshes = 0;
    QStringList completed;
    std::optional<QString> completeError;
    std::optional<TaskRef> reopened;
    bool connected = false;
    std::optional<QString> createError;
    int createdCount = 0;
    QList<TaskRef> created;
};

// The folder is derived from the id, so id "a" gives folder "f-a" named "Cliente a", and tasks
// with different ids have different clients. No list id is set.
inline TaskRef clickUpTask(const QString& id, const QString& name,
                           std::optional<QString> accountId = std::nullopt,
                           std::optional<QDateTime> due = std::nullopt) {
    TaskRef task;
    task.id = id;
    task.name = name;
    task.source = TaskSource::clickup;
    task.accountId = std::move(accountId);
    task.dueDate = due;
    task.location.folderId = QStringLiteral("f-") + id;
    task.location.folderName = QStringLiteral("Cliente ") + id;
    return task;
}

// Every service the panel reads, on a manual clock at 10:00 in Madrid, with what the panel asks for counted
// (see count).
struct PanelRig {
    // Members are built in the order they are declared below, not the order written here, so a
    // service must be declared after whatever it is given.
    explicit PanelRig(QDateTime start = madrid(2026, 3, 2, 10, 0), QList<TimeEntry> entries = {})
        : clock(start)
        , scheduler(clock)
        , store(std::move(entries))
        , tracker(store, clock, scheduler, &madridCalendar)
        , defaults(folder.filePath(QStringLiteral("defaults.json")))
        , settings(defaults)
        , accounts(defaults, keychain)
        , hidden(tracker, folder.path(), clock, &madridCalendar)
        , model(clock) {}

    PanelContext context() {
        return PanelContext{tracker, repo, settings, model, hidden, accounts, clock, &madridCalendar};
    }

    // Counts what a presenter asks of the panel's owner.
    void count(MainPanelPresenter& panel) {
        // The connections have no receiver object and last as long as the presenter. The lambdas
        // write into this rig, so the rig must outlive it, and counting the same presenter twice
        // doubles the numbers.
        QObject::connect(&panel, &MainPanelPresenter::closeRequested, [this] { ++closes; });
        QObject::connect(&panel, &MainPanelPresenter::reportsRequested, [this] { ++reportsOpened; });
        QObject::connect(&panel, &MainPanelPresenter::settingsRequested, [this] { ++settingsOpened; });
        QObject::connect(&panel, &MainPanelPresenter::openTaskRequested,
                         [this](const TaskRef& task) { opened.append(task.id); });
        QObject::connect(&panel, &MainPanelPresenter::completeCurrentRequested, [this] { ++completes; });
        QObject::connect(&panel, &MainPanelPresenter::discardCurrentRequested, [this] { ++discards; });
    }
    void count(CurrentTaskHeaderPresenter& header) {
        QObject::connect(&header, &CurrentTaskHeaderPresenter::openTaskRequested,
                         [this](const TaskRef& task) { opened.append(task.id); });
        QObject::connect(&header, &CurrentTaskHeaderPresenter::completeCurrentRequested,
                         [this] { ++completes; });
        QObject::connect(&header, &CurrentTaskHeaderPresenter::discardCurrentRequested,
                         [this] { ++discards; });
    }
    void count(PanelFooterPresenter& footer) {
        QObject::connect(&footer, &PanelFooterPresenter::reportsRequested, [this] { ++reportsOpened; });
        QObject::connect(&footer, &PanelFooterPresenter::settingsRequested, [this] { ++settingsOpened; });
    }

    // The start is passed explicitly and may lie before the clock's time, which gives a task that
    // has already been running for a while.
    void run(const TaskRef& task, const QDateTime& start) {
        tracker.start(task, EntryOrigin::menuBar, ChangeCause::local, start);
    }
    // An entry that ran and ended, stored directly.
    void worked(const TaskRef& task, const QDateTime& start, const QDateTime& end) {
        TimeEntry entry;
        entry.id = QUuid::createUuid();
        entry.task = task;
        entry.start = start;
        entry.end = end;
        // Goes to the store without passing through the tracker, so no start or stop takes place
        // there.
        store.upsert(entry);
    }
    void tick(std::chrono::milliseconds by) { scheduler.advance(by); }

    // Declared first and so destroyed last: the folder outlasts the services that were given paths
    // in it.
    QTemporaryDir folder;
    ManualClock clock;
    ManualScheduler scheduler;
    RecordingStore store;
    TimeTracker tracker;
    UserDefaults defaults;
    InMemoryKeychain keychain;
    AppSettings settings;
    AccountStore accounts;
    HiddenTasksService hidden;
    FakeTaskSource repo;
    PanelState model;

    int closes = 0;
    int reportsOpened = 0;
    int settingsOpened = 0;
    QStringList opened;
    int completes = 0;
    int discards = 0;
};

} // namespace tavril::testing
