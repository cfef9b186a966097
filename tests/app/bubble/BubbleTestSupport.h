/*
 * Builds the inputs that bubble and page tests share: tasks, the two kinds of reminder prompt, and
 * a tracker whose time the test moves by hand. The prompts carry their own times, unconnected to
 * the tracker, so a test can make the two disagree and see which one is used.
 */
#pragma once

#include "BubbleFakes.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "TestEnvironment.h"
#include "features/reminders/ReminderPresentation.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/EntryStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace tavril::testing {

inline TaskRef bubbleTask(const QString& id) {
    TaskRef task;
    task.id = id;
    task.name = QStringLiteral("Tarea ") + id;
    task.source = TaskSource::local;
    return task;
}

inline ReminderPrompt activePrompt(double elapsed = 1800, double sinceConfirmation = 1800) {
    ReminderPrompt prompt;
    prompt.kind = ReminderPrompt::Kind::active;
    prompt.message = QStringLiteral("¿Sigues con Tarea a?");
    prompt.taskName = QStringLiteral("Tarea a");
    prompt.elapsed = elapsed;
    prompt.sinceConfirmation = sinceConfirmation;
    return prompt;
}

inline ReminderPrompt idlePrompt() {
    ReminderPrompt prompt;
    prompt.kind = ReminderPrompt::Kind::idle;
    prompt.message = QStringLiteral("¿En qué estás trabajando?");
    return prompt;
}

// A clock, a manual scheduler, a tracker over an in-memory store and the settings in a temporary file.
struct TrackerWorld {
    TrackerWorld()
        : scheduler(clock)
        , defaults(dir.path() + QStringLiteral("/defaults.json"))
        , settings(defaults)
        , tracker(store, clock, scheduler, [] { return Calendar::fixed("Europe/Madrid"); }) {}

    // Starts a task `minutes` ago, confirmed `confirmedMinutesAgo` ago.
    void startRunning(const QString& id, int minutes, int confirmedMinutesAgo) {
        // With 40 and 6 the clock goes to 40 minutes ago for the start, to 6 minutes ago for the
        // confirmation, then back. `confirmedMinutesAgo` should not exceed `minutes`, or the
        // confirmation would come before the start.
        const QDateTime now = clock.now();
        clock.set(now.addSecs(-60 * minutes));
        tracker.start(bubbleTask(id), EntryOrigin::menuBar, ChangeCause::local);
        clock.set(now.addSecs(-60 * confirmedMinutesAgo));
        tracker.confirm();
        clock.set(now);
        scheduler.advance(std::chrono::milliseconds(1000));
    }

    // Members are built in this order: the path of `defaults` comes from `dir`, `settings` takes
    // `defaults`, and `tracker` takes the store, clock and scheduler.
    QTemporaryDir dir{TestEnvironment::instance()->root() + QStringLiteral("/bubble-XXXXXX")};
    ManualClock clock;
    ManualScheduler scheduler;
    InMemoryEntryStore store;
    UserDefaults defaults;
    AppSettings settings;
    TimeTracker tracker;
};

} // namespace tavril::testing
