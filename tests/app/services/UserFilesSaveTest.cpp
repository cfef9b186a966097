/*
 * Runs one failure story against four files of the user's: history, settings, local tasks and
 * hidden tasks. Services builds the real owners over a temporary folder and registers them with
 * one SaveMonitor, whose notices it collects. For each file, a first change is saved, a second
 * fails under a cap on file size, and the manual scheduler then drives the retries. What is on
 * disk is read back through fresh objects, so values held in memory by the owners cannot hide a
 * missing write.
 */
#include "AsyncTest.h"
#include "FileSizeLimit.h"
#include "InMemoryKeychain.h"
#include "LogCapture.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "models/DailyHiddenTasks.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/HiddenTasksService.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/CodableFile.h"
#include "storage/JSONEntryStore.h"
#include "storage/SaveMonitor.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// What a full disk says here: root writes into read-only folders, but not past a cap on file sizes.
const QString tooLarge = QStringLiteral("el archivo supera el tamaño máximo permitido");

// Every owner of a file of the user's, as the application builds them, each watched by one monitor.
struct Services {
    explicit Services(const QString& folder)
        : support(folder + QStringLiteral("/support"))
        , defaultsPath(folder + QStringLiteral("/config/defaults.json")) {
        // Both folders exist before any owner is built, so the size cap is the only thing meant to
        // make a save fail.
        QDir().mkpath(support);
        QDir().mkpath(folder + QStringLiteral("/config"));
        defaults = std::make_unique<UserDefaults>(defaultsPath, &clock);
        settings = std::make_unique<AppSettings>(*defaults);
        accounts = std::make_unique<AccountStore>(*defaults, keychain);
        // The factory returns no client for any account, so nothing here talks to a remote
        // service.
        repo = std::make_unique<TaskRepository>(
            *settings, *accounts, keychain, clock, scheduler,
            [](const ClickUpAccount&, const QString&) { return nullptr; }, support);
        store = std::make_unique<JSONEntryStore>(support + QStringLiteral("/entries.json"), clock);
        tracker =
            std::make_unique<TimeTracker>(*store, clock, scheduler, [] { return Calendar::fixed("UTC"); });
        hidden = std::make_unique<HiddenTasksService>(*tracker, support, clock,
                                                      [] { return Calendar::fixed("UTC"); });
        // Registration comes before any change is made, so that the monitor hears of the first
        // failure.
        defaults->watchSaves(monitor);
        repo->watchSaves(monitor);
        store->watchSaves(monitor);
        hidden->watchSaves(monitor);
        QObject::connect(&monitor, &SaveMonitor::notice,
                         [this](const QString& text, bool) { notices.append(text); });
    }

    static TaskRef task(int n) {
        TaskRef task;
        task.id = QStringLiteral("t%1").arg(n);
        task.name = QStringLiteral("Tarea %1").arg(n);
        task.source = TaskSource::clickup;
        return task;
    }

    // Members are destroyed in reverse order, so the owners below go before the clock, scheduler,
    // keychain and monitor they were given. Keep these four above them, and each owner below those
    // it is built from.
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
    ManualScheduler scheduler{clock};
    InMemoryKeychain keychain;
    SaveMonitor monitor{scheduler};
    QString support;
    QString defaultsPath;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AccountStore> accounts;
    std::unique_ptr<TaskRepository> repo;
    std::unique_ptr<JSONEntryStore> store;
    std::unique_ptr<TimeTracker> tracker;
    std::unique_ptr<HiddenTasksService> hidden;
    QStringList notices;
};

} // namespace

// A change whose save fails stays in memory, is written again 30 s later once there is room, and the user is
// told once that it failed and once that it landed; the same for each file the user's work lives in.
TEST(UserFilesSaveTest, EveryFileOfTheUsersIsToldAndWrittenAgainUntilItLands) {
    struct Case {
        const char* name;
        UserFile file;
        // The n-th change (n from 1), made as the application makes it.
        std::function<void(Services&, int n)> change;
        // Which change the file on disk holds now: the last one written whole.
        std::function<int(Services&)> stored;
    };
    const Case cases[] = {
        {"the history", UserFile::history,
         [](Services& s, int n) {
             // Moves time on before each start, so the entries begin a minute apart. It also comes
             // before the failing save, so it uses up none of the 30 s wait for the retry.
             s.scheduler.advance(1min);
             s.tracker->start(Services::task(n), EntryOrigin::menuBar, ChangeCause::local);
         },
         [](Services& s) {
             return static_cast<int>(
                 JSONEntryStore(s.support + QStringLiteral("/entries.json"), s.clock).entries().size());
         }},
        {"the settings", UserFile::settings, [](Services& s, int n) { s.settings->setReminderMinutes(n); },
         [](Services& s) {
             // Here the number of the change is itself the stored value; the other three cases
             // count items, one added by each change. Absent reads as 0, which no change writes.
             return static_cast<int>(
                 UserDefaults(s.defaultsPath).integer(QStringLiteral("reminderMinutes")).value_or(0));
         }},
        {"the local tasks", UserFile::localTasks,
         [](Services& s, int n) {
             EXPECT_TRUE(
                 settle(s.repo->createTask(QStringLiteral("Local %1").arg(n), std::nullopt)).succeeded());
         },
         [](Services& s) {
             // A file that does not load counts as zero tasks, so the check fails on the number
             // and does not read an empty optional.
             const auto tasks =
                 CodableFile<QList<TaskRef>>::cache(s.support + QStringLiteral("/local-tasks.json")).load();
             return static_cast<int>(tasks.value_or(QList<TaskRef>()).size());
         }},
        {"the hidden tasks", UserFile::hiddenTasks,
         [](Services& s, int n) { s.hidden->hide(Services::task(n)); },
         [](Services& s) {
             const auto hidden =
                 CodableFile<DailyHiddenTasks>::cache(s.support + QStringLiteral("/hidden-today.json"))
                     .load();
             return static_cast<int>(hidden.value_or(DailyHiddenTasks()).entries.size());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        LogCapture log;
        Services services(folder.path());
        c.change(services, 1);
        // The starting point: without a whole first version on disk, the later check that it
        // survived would mean nothing.
        ASSERT_EQ(c.stored(services), 1);

        {
            // The cap lasts until the end of this block. The first retry, at 30 s, is run inside
            // it and has to fail as well.
            FileSizeLimit limit(8);
            c.change(services, 2);
            EXPECT_EQ(services.notices, QStringList{SaveNotices::failed(c.file, tooLarge)});
            EXPECT_EQ(services.monitor.pendingSummary(), SaveNotices::pending({{c.file, tooLarge}}));
            services.scheduler.advance(30s);
        }
        // The failed writes left the earlier file whole: it still holds change 1, neither cut
        // short nor emptied. The repeated failure added no second notice.
        EXPECT_EQ(c.stored(services), 1) << "the cap held at the first retry";
        EXPECT_EQ(services.notices.size(), 1);

        // The second retry, 60 s after the change, is the first without the cap. No new change is
        // made, so version 2 can only come from what was kept in memory.
        services.scheduler.advance(30s);
        EXPECT_EQ(c.stored(services), 2);
        EXPECT_EQ(services.notices,
                  (QStringList{SaveNotices::failed(c.file, tooLarge), SaveNotices::savedAgain(c.file)}));
        EXPECT_FALSE(services.monitor.hasPending());
    }
}
