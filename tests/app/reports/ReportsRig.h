/*
 * Gives tests of the reports window their tasks, time entries and a wired set of services.
 * Starting entries go into an in-memory store, the tracker works over that store with a manual
 * clock and scheduler, and the settings are kept in a file in a temporary folder. A test hands
 * context() to a presenter, moves time with tick(), and reads from opened which tasks the
 * presenter asked for.
 */
#pragma once

#include "../tracker/TrackerTestSupport.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "features/reports/ReportsPresenter.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"

#include <QTemporaryDir>

namespace tavril::testing {

// A task of a client: the folder stands for the client at the default level.
inline TaskRef clientTask(const QString& id, const QString& client, TaskSource source = TaskSource::clickup) {
    // Space and folder ids derive from the client alone: two tasks of "Acme" share s-Acme and
    // f-Acme, so they count as one client.
    TaskRef task;
    task.id = id;
    task.name = QStringLiteral("Tarea ") + id;
    task.source = source;
    task.location.spaceId = QStringLiteral("s-") + client;
    task.location.spaceName = QStringLiteral("Espacio ") + client;
    task.location.folderId = QStringLiteral("f-") + client;
    task.location.folderName = client;
    return task;
}

inline TimeEntry entryOf(const TaskRef& task, const QDateTime& start, std::optional<QDateTime> end,
                         std::optional<QString> note = std::nullopt) {
    TimeEntry entry;
    // A fresh id per call keeps two entries with equal arguments distinct.
    entry.id = QUuid::createUuid();
    entry.task = task;
    entry.start = start;
    entry.end = end;
    entry.note = std::move(note);
    return entry;
}

// The services the reports window reads, on a manual clock in Madrid (Wednesday 4 March 2026, 10:00).
struct ReportsRig {
    explicit ReportsRig(QList<TimeEntry> entries = {}, QDateTime start = madrid(2026, 3, 4, 10, 0))
        : clock(start)
        , scheduler(clock)
        , store(std::move(entries))
        , tracker(store, clock, scheduler, &madridCalendar)
        , defaults(folder.filePath(QStringLiteral("defaults.json")))
        , settings(defaults) {}

    ReportsContext context() {
        ReportsContext context{tracker, settings, {}, &madridCalendar, folder.path()};
        // Reads repoTasks when called, so tasks set after context() still show. It captures this:
        // the rig must outlive the context and stay in place.
        context.repositoryTasks = [this] { return repoTasks; };
        return context;
    }
    // Records the tasks a presenter asks to open.
    void follow(const ReportsPresenter& presenter) {
        QObject::connect(&presenter, &ReportsPresenter::openTaskRequested,
                         [this](const TaskRef& task) { opened.append(task.id); });
    }

    void add(const TimeEntry& entry) { tracker.update(entry); }
    void tick(int seconds = 1) { scheduler.advance(std::chrono::seconds(seconds)); }

    // Members are built in this order: the folder must exist before defaults takes a path in it,
    // and the clock before the scheduler and tracker.
    QTemporaryDir folder;
    ManualClock clock;
    ManualScheduler scheduler;
    InMemoryEntryStore store;
    TimeTracker tracker;
    UserDefaults defaults;
    AppSettings settings;
    QList<TaskRef> repoTasks;
    QStringList opened;
};

} // namespace tavril::testing
