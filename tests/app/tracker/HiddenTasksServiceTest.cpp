/*
 * Tests that the tasks hidden for the day agree in memory and on disk, and that starting a hidden
 * task through the tracker shows it again. A test launches a service on a rig, acts through the
 * service, the tracker or the clock, and compares the service's state with the file read back. The
 * tracker, the clock and the folder outlive a launched service, so a second launch learns what was
 * hidden through the file.
 */
#include "services/HiddenTasksService.h"
#include "ManualScheduler.h"
#include "TrackerTestSupport.h"
#include "services/TimeTracker.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// A tracker and a support folder; each launch() builds the service anew, as the application does at start.
struct HiddenRig {
    explicit HiddenRig(QDateTime start = madrid(2026, 3, 2, 9, 0))
        : clock(start)
        , scheduler(clock)
        , tracker(store, clock, scheduler, &madridCalendar) {}

    // The caller owns the service and must let it go before the rig, whose tracker and clock it is
    // given.
    std::unique_ptr<HiddenTasksService> launch() {
        return std::make_unique<HiddenTasksService>(tracker, folder.path(), clock, &madridCalendar);
    }
    QString path() const { return folder.filePath(QStringLiteral("hidden-today.json")); }
    bool fileExists() const { return QFile::exists(path()); }
    // Reads the file anew on each call, so comparing it with state() shows that a change has
    // reached the disk.
    std::optional<DailyHiddenTasks> stored() const {
        return CodableFile<DailyHiddenTasks>::cache(path()).load();
    }

    QTemporaryDir folder;
    ManualClock clock;
    ManualScheduler scheduler;
    InMemoryEntryStore store;
    TimeTracker tracker;
};

TEST(HiddenTasksServiceTest, AMissingFileMeansNothingHiddenAndNoFileUntilTheFirstChange) {
    HiddenRig rig;
    auto service = rig.launch();
    EXPECT_EQ(service->count(), 0);
    EXPECT_EQ(service->state(), DailyHiddenTasks{});

    // Neither starting a task that is not hidden nor unhiding an unknown one writes anything.
    rig.tracker.start(makeTask("visible"), EntryOrigin::menuBar, ChangeCause::local);
    service->unhide(QStringLiteral("unknown"));
    EXPECT_FALSE(rig.fileExists());

    service->hide(makeTask("A"));
    EXPECT_EQ(service->count(), 1);
    EXPECT_EQ(rig.stored(), service->state());
}

TEST(HiddenTasksServiceTest, AStartedTaskIsShownAgainWhateverStartedIt) {
    struct Case {
        const char* name;
        EntryOrigin origin;
        ChangeCause cause;
    };
    for (const Case& c : {Case{"from the panel", EntryOrigin::menuBar, ChangeCause::local},
                          Case{"taken over from ClickUp", EntryOrigin::clickup, ChangeCause::remote}}) {
        SCOPED_TRACE(c.name);
        HiddenRig rig;
        auto service = rig.launch();
        service->hide(makeTask("A"));
        service->hide(makeTask("B"));
        int published = 0;
        // Connected after both hidings, so the count holds just what the start sends. B stays
        // hidden to show that the start takes out A alone.
        QObject::connect(service.get(), &HiddenTasksService::stateChanged, [&] { ++published; });

        rig.tracker.start(makeTask("A"), c.origin, c.cause);

        EXPECT_EQ(published, 1);
        EXPECT_EQ(service->count(), 1);
        EXPECT_EQ(service->state().entries.keys(), QStringList{"B"});
        EXPECT_EQ(rig.stored(), service->state());
    }
}

TEST(HiddenTasksServiceTest, TheTrackerOutlivingTheServiceIsHarmless) {
    HiddenRig rig;
    // The temporary service is destroyed at the end of this statement, so nobody hears the start
    // below and A stays in the file.
    rig.launch()->hide(makeTask("A"));
    rig.tracker.start(makeTask("A"), EntryOrigin::menuBar, ChangeCause::local);
    EXPECT_EQ(rig.stored()->entries.keys(), QStringList{"A"});
}

TEST(HiddenTasksServiceTest, HidingTheSameTaskTwiceKeepsTheLaterHiding) {
    HiddenRig rig;
    auto service = rig.launch();
    service->hide(makeTask("A"));
    rig.clock.advance(1h);
    TaskRef renamed = makeTask("A");
    renamed.name = QStringLiteral("A renombrada");

    service->hide(renamed);

    ASSERT_EQ(service->state().entries.size(), 1);
    // The first hiding was at 9:00 and the second an hour later, so the kept entry must say 10:00
    // and carry the new name.
    EXPECT_EQ(service->state().entries.value("A").hiddenAt, madrid(2026, 3, 2, 10, 0));
    EXPECT_EQ(service->state().hiddenTasks(rig.clock.now(), madridCalendar()), QList<TaskRef>{renamed});
    EXPECT_EQ(rig.stored(), service->state());
}

TEST(HiddenTasksServiceTest, ATaskCountsAsHiddenOnlyOnTheDayItWasHiddenAndGoesAtTheNextLaunch) {
    struct Case {
        const char* name;
        QDateTime hiddenAt;
        QDateTime askedAt;
        bool stillHidden;
    };
    // The calendar day decides, not the hours passed: two minutes across midnight end a hiding,
    // while 0:30 to 23:30 on 25 October is 24 real hours and still the same day. Midnight itself
    // already belongs to the next day.
    const Case cases[] = {
        {"23:59 then 00:01", madrid(2026, 3, 2, 23, 59), madrid(2026, 3, 3, 0, 1), false},
        {"through the 23-hour day", madrid(2026, 3, 29, 0, 30), madrid(2026, 3, 29, 23, 30), true},
        {"through the 25-hour day", madrid(2026, 10, 25, 0, 30), madrid(2026, 10, 25, 23, 30), true},
        {"after the 25-hour day", madrid(2026, 10, 25, 23, 30), madrid(2026, 10, 26, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HiddenRig rig(c.hiddenAt);
        auto service = rig.launch();
        service->hide(makeTask("A"));

        rig.clock.set(c.askedAt);
        EXPECT_EQ(service->count(), c.stillHidden ? 1 : 0);
        // While the application runs, an entry of an earlier day stays, but no longer counts.
        EXPECT_EQ(service->state().entries.size(), 1);
        EXPECT_EQ(rig.stored()->entries.size(), 1);

        // The old service goes first; assigning the new one directly would build it while the old
        // one still listened to the tracker.
        service.reset();
        service = rig.launch();
        EXPECT_EQ(service->count(), c.stillHidden ? 1 : 0);
        EXPECT_EQ(service->state().entries.size(), c.stillHidden ? 1 : 0);
        // In the cases that expired, this also shows that the launch itself wrote the shortened
        // list, as nothing else changed it.
        EXPECT_EQ(rig.stored(), service->state());
    }
}

TEST(HiddenTasksServiceTest, UnhidingEverythingWritesTheFileEvenWhenNothingWasHidden) {
    HiddenRig rig;
    auto service = rig.launch();
    service->unhideAll();
    EXPECT_EQ(rig.stored(), DailyHiddenTasks{});

    service->hide(makeTask("A"));
    service->hide(makeTask("B"));
    service->unhideAll();
    EXPECT_EQ(service->count(), 0);
    EXPECT_EQ(rig.stored(), DailyHiddenTasks{});
}

TEST(HiddenTasksServiceTest, AnUnreadableFileStartsEmptyAndIsReplacedByTheNextChange) {
    HiddenRig rig;
    {
        // The inner block closes the file, which flushes the text before the service reads it.
        QFile file(rig.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text is valid JSON, and its day is midnight of 2 March in Madrid, the rig's own day,
        // so the entry is not dropped for its age but because it cannot be read as a hidden task.
        file.write(R"({"entries":{"A":{"day":"2026-03-01T23:00:00Z","task":{"id":"A"}}}})");
    }
    auto service = rig.launch();
    EXPECT_EQ(service->state(), DailyHiddenTasks{});

    service->hide(makeTask("B"));
    EXPECT_EQ(rig.stored(), service->state());
}

} // namespace
