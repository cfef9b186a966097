/*
 * These tests check which requests the sync service sends to ClickUp when the local tracker
 * changes, and what it does with the answers. A change made in the tracker is pushed later, when
 * the scheduler runs its posted work, which is why nearly every operation is followed by
 * runPosted(). The fakes of environments A and B write each request to one shared log, so the
 * order across environments can be compared as a list. Outcomes show up in the entry's remote id,
 * the service's last error, the failure and notice lists, and the quiet period that keeps polls
 * away for 8 s. Starts, stops and discards made locally open that period, while corrections of
 * times do not.
 */
#include "SyncTestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

using PushTest = SyncTest;

const QString kA = QStringLiteral("A");
const QString kB = QStringLiteral("B");

// A running entry with a stored ClickUp id, as a start pushed earlier leaves it.
void runPushed(TimeTracker& tracker, ManualScheduler& scheduler, const TaskRef& task,
               const QString& remoteId) {
    tracker.start(task, EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    // Set after the start was pushed: the answer to that push stores an id of its own, R-new by
    // default, and would overwrite one set earlier.
    tracker.setRemoteId(remoteId);
}

TEST_F(PushTest, NothingIsPushedWhilePushingIsOffOrNothingIsConnected) {
    // Each round leaves one reason to send nothing: first pushing is on with no environment
    // connected, then A is connected with pushing off. In the second round the fake is set to
    // fail, so a request that slipped out would also show up as an error.
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "pushing off" : "no environment connected");
        log->clear();
        if (connected) {
            connect();
            a->failure = ClickUpError::unauthorized();
        }
        settings.setPushTimersToClickUp(!connected);
        build();
        tracker.start(clickUpTask(QStringLiteral("t1"), kA), EntryOrigin::menuBar, ChangeCause::local);
        scheduler.runPosted();
        // The end is given as 60 s ahead, so the entry is long enough to be kept without moving
        // the clock.
        tracker.stop(clock.now().addSecs(60), ChangeCause::local);
        scheduler.runPosted();
        tracker.start(clickUpTask(QStringLiteral("t2"), kA), EntryOrigin::menuBar, ChangeCause::local);
        scheduler.runPosted();
        tracker.discard(ChangeCause::local);
        scheduler.runPosted();

        EXPECT_TRUE(log->isEmpty());
        EXPECT_FALSE(service->quietUntil().has_value());
        EXPECT_FALSE(service->lastError().has_value());
    }
}

TEST_F(PushTest, ALocalTaskStartedWhileNothingRanOnlyOpensAQuietPeriodAndClearsTheError) {
    connect();
    build();
    // An earlier failure, to see it cleared.
    a->failure = ClickUpError::unauthorized();
    tracker.start(clickUpTask(QStringLiteral("t1"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    tracker.discard(ChangeCause::local);
    scheduler.runPosted();
    ASSERT_TRUE(service->lastError().has_value());
    log->clear();

    // Separates the two quiet periods: the one asserted below has to run from this moment, 30 s
    // later, and cannot be left over from the failed push.
    clock.advance(30s);
    tracker.start(localTask(QStringLiteral("l1")), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();

    EXPECT_TRUE(log->isEmpty());
    EXPECT_EQ(service->quietUntil(), clock.now().addSecs(8));
    EXPECT_EQ(service->lastError(), std::nullopt);
}

// What a local start sends, by what ran before and what starts now.
TEST_F(PushTest, ALocalStartStartsTheNewTimerAndStopsThePreviousEnvironmentsOnly) {
    struct Case {
        const char* name;
        std::optional<TaskRef> previous;
        TaskRef next;
        QStringList requests;
        std::optional<QString> recordedId;
    };
    const QString unknownEnv = QStringLiteral("Z");
    // The new timer is requested before the old one is stopped, and the stop is sent only when the
    // previous task belongs to a different connected environment. Starting within the same
    // environment needs no stop. A task without an environment id counts as A's, so going from a1
    // to such a task is also a change within A.
    const QList<Case> cases{
        {"ClickUp task while nothing ran",
         std::nullopt,
         clickUpTask(QStringLiteral("a2"), kA),
         {"A start a2"},
         QStringLiteral("R-new")},
        {"same environment: no stop",
         clickUpTask(QStringLiteral("a1"), kA),
         clickUpTask(QStringLiteral("a2"), kA),
         {"A start a2"},
         QStringLiteral("R-new")},
        {"a task without environment id is the first environment's",
         clickUpTask(QStringLiteral("a1"), kA),
         clickUpTask(QStringLiteral("a2"), std::nullopt),
         {"A start a2"},
         QStringLiteral("R-new")},
        {"another environment: start there, then stop here",
         clickUpTask(QStringLiteral("a1"), kA),
         clickUpTask(QStringLiteral("b1"), kB),
         {"B start b1", "A stop"},
         QStringLiteral("R-new")},
        {"a local task after a ClickUp task: stop only",
         clickUpTask(QStringLiteral("a1"), kA),
         localTask(QStringLiteral("l1")),
         {"A stop"},
         std::nullopt},
        {"a ClickUp task after a local task: start only",
         localTask(QStringLiteral("l1")),
         clickUpTask(QStringLiteral("b1"), kB),
         {"B start b1"},
         QStringLiteral("R-new")},
        {"an environment that no longer exists is neither started nor stopped",
         clickUpTask(QStringLiteral("z1"), unknownEnv),
         clickUpTask(QStringLiteral("z2"), unknownEnv),
         {},
         std::nullopt},
        {"from a vanished environment to a known one: the new timer only",
         clickUpTask(QStringLiteral("z1"), unknownEnv),
         clickUpTask(QStringLiteral("a2"), kA),
         {"A start a2"},
         QStringLiteral("R-new")},
    };
    connect(true);
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracker.discard(ChangeCause::local);
        scheduler.runPosted();
        if (c.previous) {
            tracker.start(*c.previous, EntryOrigin::menuBar, ChangeCause::local);
            scheduler.runPosted();
        }
        clock.advance(60s);
        // Drops the requests that setting up the previous entry caused, so the comparison sees
        // just the switch.
        log->clear();

        tracker.start(c.next, EntryOrigin::menuBar, ChangeCause::local);
        scheduler.runPosted();

        EXPECT_EQ(*log, c.requests);
        ASSERT_TRUE(tracker.current().has_value());
        EXPECT_EQ(tracker.current()->remoteId, c.recordedId);
        EXPECT_EQ(store.runningEntry(), tracker.current());
        // This holds even for the switch between two tasks of the vanished environment Z, which
        // sends no request at all.
        EXPECT_EQ(service->quietUntil(), clock.now().addSecs(8));
        EXPECT_EQ(service->lastError(), std::nullopt);
    }
}

TEST_F(PushTest, AnEditedPreviousEntryGetsItsTimesCorrectedAfterTheStopOrTheStart) {
    connect(true);
    build();
    for (const bool otherEnvironment : {true, false}) {
        SCOPED_TRACE(otherEnvironment ? "stop sent" : "no stop");
        tracker.discard(ChangeCause::local);
        scheduler.runPosted();
        runPushed(tracker, scheduler, clickUpTask(QStringLiteral("a1"), kA), QStringLiteral("R0"));
        const QDateTime originalStart = clock.now();
        clock.advance(30min);
        // The entry now begins 10 minutes before its timer did in ClickUp. It ends 35 minutes
        // after that timer's start, so the correction has to carry a span of 45 minutes.
        tracker.adjustStart(originalStart.addSecs(-600));
        scheduler.runPosted();
        const QDateTime editedStart = tracker.current()->start;
        ASSERT_EQ(editedStart, originalStart.addSecs(-600));
        clock.advance(5min);
        // Cleared after the edit as well: in the second round the moved start reaches back into
        // the entry kept from the first round, and cutting that one sends a correction of its own.
        log->clear();

        const TaskRef next =
            otherEnvironment ? clickUpTask(QStringLiteral("b1"), kB) : clickUpTask(QStringLiteral("a2"), kA);
        tracker.start(next, EntryOrigin::menuBar, ChangeCause::local);
        scheduler.runPosted();

        QStringList expected{otherEnvironment ? QStringLiteral("B start b1") : QStringLiteral("A start a2")};
        if (otherEnvironment) {
            expected.append(QStringLiteral("A stop"));
        }
        // The correction comes last, after the stop if one is sent and otherwise after the new
        // start, and it is addressed by the previous entry's id.
        expected.append(QStringLiteral("A update R0 %1 %2")
                            .arg(editedStart.toString(Qt::ISODate), clock.now().toString(Qt::ISODate)));
        EXPECT_EQ(*log, expected);
    }
}

TEST_F(PushTest, ALateStartAnswerIsNotRecordedOnANewerEntry) {
    connect(false, true);
    build();
    tracker.start(clickUpTask(QStringLiteral("a1"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    const QUuid first = tracker.current()->id;
    // Long enough for the first entry to be kept when the second start closes it; the test of late
    // answers shows that one of 5 s is dropped.
    clock.advance(20s);
    tracker.start(clickUpTask(QStringLiteral("a2"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    const QUuid second = tracker.current()->id;
    // Both starts are pending together, and the fake answers the oldest first.
    ASSERT_EQ(a->waiting(), 2);

    a->startedId = QStringLiteral("R-first");
    a->answer();
    EXPECT_EQ(tracker.current()->id, second);
    // The answer belongs to the entry that asked for the timer, not to whichever runs when it
    // arrives. Were R-first recorded here, a later stop or correction of a2 would address the
    // wrong entry in ClickUp.
    EXPECT_EQ(tracker.current()->remoteId, std::nullopt);
    for (const TimeEntry& entry : store.entries()) {
        EXPECT_NE(entry.remoteId, QStringLiteral("R-first"))
            << "entry " << (entry.id == first ? "first" : "other");
    }

    a->startedId = QStringLiteral("R-second");
    a->answer();
    EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("R-second"));
    EXPECT_EQ(store.runningEntry()->remoteId, QStringLiteral("R-second"));

    // The first answer's timer gets the first entry's times in ClickUp, and its id lands on that entry.
    while (a->waiting() > 0) {
        a->answer();
    }
    EXPECT_EQ(log->last(), QStringLiteral("A update R-first 2026-03-02T09:00:00Z 2026-03-02T09:00:20Z"));
    for (const TimeEntry& entry : store.entries()) {
        EXPECT_EQ(entry.remoteId, entry.id == first ? QStringLiteral("R-first") : QStringLiteral("R-second"));
    }
    EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("R-second"));
}

// ClickUp answers a start only after its entry ended here: the timer it started is stopped there and given
// the entry's times (or deleted when the entry is gone), unless a ClickUp task of the same environment runs
// now, whose own timer a stop would end instead.
TEST_F(PushTest, AStartAnsweredAfterItsEntryEndedIsWoundUpInClickUp) {
    const struct {
        const char* name;
        // Ends the entry while its start is still unanswered; a null function stands for a plain
        // stop after 5 s instead of 12 s.
        std::function<void(TimeTracker&, const QDateTime& now)> end;
        // The first "A stop" in the first case is the push of the local stop, the second is sent
        // once the late answer shows that a timer was started after all. The update then gives
        // that timer the entry's 12 s, from 09:00:00 to 09:00:12. A discard goes out with "-"
        // because no id is known yet, so R-new is deleted once it arrives.
        QStringList requests;
        bool kept;
    } cases[] = {
        {"stopped, nothing runs",
         [](TimeTracker& t, const QDateTime& now) { t.stop(now, ChangeCause::local); },
         {"A start a1", "A stop", "A stop", "A update R-new 2026-03-02T09:00:00Z 2026-03-02T09:00:12Z"},
         true},
        {"stopped after 5 s", nullptr, {"A start a1", "A stop", "A stop", "A delete R-new"}, false},
        {"discarded",
         [](TimeTracker& t, const QDateTime&) { t.discard(ChangeCause::local); },
         {"A start a1", "A discard -", "A stop", "A delete R-new"},
         false},
        {"a local task runs",
         [](TimeTracker& t, const QDateTime&) {
             t.start(localTask(QStringLiteral("l1")), EntryOrigin::menuBar, ChangeCause::local);
         },
         {"A start a1", "A stop", "A stop", "A update R-new 2026-03-02T09:00:00Z 2026-03-02T09:00:12Z"},
         true},
        {"a task of another environment runs",
         [](TimeTracker& t, const QDateTime&) {
             t.start(clickUpTask(QStringLiteral("b1"), kB), EntryOrigin::menuBar, ChangeCause::local);
         },
         {"A start a1", "B start b1", "A stop", "A update R-new 2026-03-02T09:00:00Z 2026-03-02T09:00:12Z",
          "A stop"},
         true},
        {"a task of the same environment runs",
         [](TimeTracker& t, const QDateTime&) {
             t.start(clickUpTask(QStringLiteral("a2"), kA), EntryOrigin::menuBar, ChangeCause::local);
         },
         {"A start a1", "A start a2", "A update R-new 2026-03-02T09:00:00Z 2026-03-02T09:00:12Z"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected requests contain absolute times, so each round has to begin at 09:00.
        clock.set(at(9, 0));
        for (const TimeEntry& entry : store.entries()) {
            store.remove(entry.id);
        }
        if (tracker.current()) {
            tracker.deleteEntry(*tracker.current());
        }
        log->clear();
        connect(true, true);
        build();
        tracker.start(clickUpTask(QStringLiteral("a1"), kA), EntryOrigin::menuBar, ChangeCause::local);
        // Taken at once, because the entry may be closed, replaced or gone by the time it is
        // looked up.
        const QUuid first = tracker.current()->id;
        scheduler.runPosted();
        if (c.end) {
            clock.advance(12s);
            c.end(tracker, clock.now());
        } else {
            // After 5 s the stop drops the entry, while the 12 s of the other branch are enough to
            // keep it. That decides whether the late timer is deleted or corrected.
            clock.advance(5s);
            tracker.stop(clock.now(), ChangeCause::local);
        }
        scheduler.runPosted();
        while (a->waiting() > 0 || b->waiting() > 0) {
            // A is answered as long as it has anything pending. This fixes the order in the case
            // with b1: A's late start is wound up completely before B's start is confirmed, and
            // only then does the usual stop of the previous environment follow as the last "A
            // stop".
            a->waiting() > 0 ? a->answer() : b->answer();
        }

        EXPECT_EQ(*log, c.requests);
        const QList<TimeEntry> entries = store.entries();
        const auto firstEntry = std::find_if(entries.begin(), entries.end(),
                                             [&](const TimeEntry& entry) { return entry.id == first; });
        if (c.kept) {
            ASSERT_NE(firstEntry, entries.end());
            // The id is written even though the entry is already closed, so later corrections can
            // still find its counterpart.
            EXPECT_EQ(firstEntry->remoteId, QStringLiteral("R-new"));
        } else {
            EXPECT_EQ(firstEntry, entries.end());
        }
        EXPECT_EQ(service->lastError(), std::nullopt);
        EXPECT_TRUE(failures.isEmpty());
    }
}

TEST_F(PushTest, AFailedStartKeepsItsMessageStopsNothingAndStillKeepsPollsAwayForEightSeconds) {
    connect(true, true);
    build();
    tracker.start(clickUpTask(QStringLiteral("a1"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    a->answer();
    clock.advance(60s);
    log->clear();

    tracker.start(clickUpTask(QStringLiteral("b1"), kB), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    const QDateTime pushedAt = clock.now();
    b->fail(ClickUpError::unauthorized());

    // The stop of A waits for B's start to succeed. As that start failed, a1's timer is left
    // running in ClickUp and no "A stop" appears.
    EXPECT_EQ(*log, QStringList{QStringLiteral("B start b1")});
    const QString told = QStringLiteral("No se pudo iniciar el contador en ClickUp: ") +
                         ClickUpError::unauthorized().message();
    EXPECT_EQ(service->lastError(), told);
    EXPECT_EQ(failures, QStringList{told});
    EXPECT_EQ(tracker.current()->remoteId, std::nullopt);

    // Polls keep away until strictly after the eight seconds.
    clock.set(pushedAt.addSecs(8));
    startPoll();
    EXPECT_EQ(a->waiting() + b->waiting(), 0);
    EXPECT_FALSE(service->lastPoll().has_value());
    clock.advance(1ms);
    startPoll();
    EXPECT_EQ(a->waiting(), 1);
    EXPECT_EQ(b->waiting(), 1);
}

// A stop with the remote cause came from ClickUp, so sending it back would be pointless. What
// ClickUp may lack is a start edited here, and that alone is sent.
TEST_F(PushTest, AStopFollowedFromClickUpOnlyCorrectsAnEditedEntry) {
    connect();
    build();
    // Never edited: nothing is sent, and the error of the poll before stays.
    runPushed(tracker, scheduler, clickUpTask(QStringLiteral("a1"), kA), QStringLiteral("R1"));
    clock.advance(10min);
    a->failure = ClickUpError::rateLimited();
    startPoll();
    const std::optional<QString> earlier = service->lastError();
    ASSERT_EQ(earlier, QStringLiteral("Acme: ") + ClickUpError::rateLimited().message());
    a->failure.reset();
    log->clear();
    // A push that went through would clear the error, so finding the earlier text unchanged also
    // shows that no push took place.
    tracker.stop(clock.now(), ChangeCause::remote);
    scheduler.runPosted();
    EXPECT_TRUE(log->isEmpty());
    EXPECT_EQ(service->lastError(), earlier);

    // Edited: its times go to ClickUp, still without a quiet period; a failure is reported.
    runPushed(tracker, scheduler, clickUpTask(QStringLiteral("a2"), kA), QStringLiteral("R2"));
    const QDateTime quiet = *service->quietUntil();
    clock.advance(10min);
    // The entry began 10 minutes ago and now starts 15 minutes ago, so it also overlaps the end of
    // a1's entry. Correcting that one sends a request too, which is why the log is cleared and the
    // failure set only afterwards.
    tracker.adjustStart(clock.now().addSecs(-900));
    scheduler.runPosted();
    const QDateTime start = tracker.current()->start;
    log->clear();
    a->failure = ClickUpError::network(QStringLiteral("sin red"));
    tracker.stop(clock.now(), ChangeCause::remote);
    scheduler.runPosted();
    EXPECT_EQ(*log, QStringList{QStringLiteral("A update R2 %1 %2")
                                    .arg(start.toString(Qt::ISODate), clock.now().toString(Qt::ISODate))});
    const QString told = QStringLiteral("No se pudieron corregir las horas en ClickUp: ") +
                         ClickUpError::network(QStringLiteral("sin red")).message();
    EXPECT_EQ(service->lastError(), told);
    EXPECT_EQ(failures, QStringList{told});
    // The period is still the one opened when a2 was started, since neither the correction nor its
    // failure opens a new one.
    EXPECT_EQ(service->quietUntil(), quiet);
}

TEST_F(PushTest, LocalStopsAndDiscardsOfClickUpTasksReachTheirEnvironment) {
    connect(true);
    build();

    // A stop after 5 s deletes the entry here, stops the timer there and deletes the entry it recorded.
    tracker.start(clickUpTask(QStringLiteral("b1"), kB), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    clock.advance(5s);
    log->clear();
    tracker.stop(clock.now(), ChangeCause::local);
    scheduler.runPosted();
    // Stopping the timer leaves a recorded entry in ClickUp, so a second request deletes it by id
    // to match the entry dropped here.
    EXPECT_EQ(*log, (QStringList{QStringLiteral("B stop"), QStringLiteral("B delete R-new")}));
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(service->quietUntil(), clock.now().addSecs(8));

    // A discard sends the entry's ClickUp id, or none when it never got one.
    runPushed(tracker, scheduler, clickUpTask(QStringLiteral("a1"), kA), QStringLiteral("R7"));
    clock.advance(1min);
    log->clear();
    a->failure = ClickUpError::unauthorized();
    tracker.discard(ChangeCause::local);
    scheduler.runPosted();
    EXPECT_EQ(*log, QStringList{QStringLiteral("A discard R7")});
    const QString told = QStringLiteral("No se pudo descartar el contador en ClickUp: ") +
                         ClickUpError::unauthorized().message();
    EXPECT_EQ(service->lastError(), told);
    EXPECT_EQ(failures, QStringList{told});
    a->failure.reset();

    tracker.start(clickUpTask(QStringLiteral("a2"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    // Removes the id that the pushed start stored, to imitate an entry whose id never arrived; the
    // fake logs a missing id as "-".
    tracker.setRemoteId(std::nullopt);
    log->clear();
    tracker.discard(ChangeCause::local);
    scheduler.runPosted();
    EXPECT_EQ(*log, QStringList{QStringLiteral("A discard -")});
    EXPECT_EQ(service->lastError(), std::nullopt);

    // Local tasks, and ClickUp tasks of an environment without a provider, send nothing and open no quiet
    // period.
    connections.accountList.append(makeAccount(QStringLiteral("C"), QStringLiteral("Sin token")));
    for (const TaskRef& task :
         {localTask(QStringLiteral("l1")), clickUpTask(QStringLiteral("c1"), QStringLiteral("C"))}) {
        SCOPED_TRACE(task.id.toStdString());
        tracker.start(task, EntryOrigin::menuBar, ChangeCause::local);
        scheduler.runPosted();
        clock.advance(1min);
        // Read again before each operation, because the start just before may have opened a period
        // itself. With a minute in between, a period opened by the stop or the discard would have
        // a different end.
        std::optional<QDateTime> quiet = service->quietUntil();
        log->clear();
        tracker.stop(clock.now(), ChangeCause::local);
        scheduler.runPosted();
        EXPECT_TRUE(log->isEmpty());
        EXPECT_EQ(service->quietUntil(), quiet);

        tracker.start(task, EntryOrigin::menuBar, ChangeCause::local);
        scheduler.runPosted();
        clock.advance(1min);
        quiet = service->quietUntil();
        log->clear();
        tracker.discard(ChangeCause::local);
        scheduler.runPosted();
        EXPECT_TRUE(log->isEmpty());
        EXPECT_EQ(service->quietUntil(), quiet);
    }
}

TEST_F(PushTest, AStopThatFailsTellsTheUserAndKeepsTheLocalEntriesAsTheyAre) {
    connect(true);
    build();
    const QString told = QStringLiteral("No se pudo parar el contador en ClickUp: ") +
                         ClickUpError::http(500, QStringLiteral("oops")).message();

    // A local stop.
    runPushed(tracker, scheduler, clickUpTask(QStringLiteral("a1"), kA), QStringLiteral("R1"));
    clock.advance(10min);
    // Set after the start went through, so the stop is the only request that fails.
    a->failure = ClickUpError::http(500, QStringLiteral("oops"));
    tracker.stop(clock.now(), ChangeCause::local);
    scheduler.runPosted();
    EXPECT_EQ(service->lastError(), told);
    EXPECT_EQ(failures, QStringList{told});
    EXPECT_FALSE(tracker.current().has_value());
    ASSERT_EQ(store.entries().size(), 1);
    // The local stop stands whatever ClickUp answers: the entry is closed at the time of the stop
    // and is not reopened.
    EXPECT_EQ(store.entries().first().end, clock.now());

    // The stop of the previous environment's timer when a task of another one starts: the new timer runs.
    a->failure.reset();
    runPushed(tracker, scheduler, clickUpTask(QStringLiteral("a2"), kA), QStringLiteral("R2"));
    clock.advance(10min);
    // Only A fails. B accepts the new start, so the message has to come from the stop that follows
    // it.
    a->failure = ClickUpError::http(500, QStringLiteral("oops"));
    failures.clear();
    log->clear();
    tracker.start(clickUpTask(QStringLiteral("b1"), kB), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    EXPECT_EQ(*log, (QStringList{QStringLiteral("B start b1"), QStringLiteral("A stop")}));
    EXPECT_EQ(service->lastError(), told);
    EXPECT_EQ(failures, QStringList{told});
    EXPECT_EQ(tracker.current()->task.id, QStringLiteral("b1"));
    // The failed stop comes after the start was confirmed and must not cost the new entry its id.
    EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("R-new"));

    // The next push that goes through clears the warning, and says nothing.
    a->failure.reset();
    failures.clear();
    tracker.stop(clock.now().addSecs(60), ChangeCause::local);
    scheduler.runPosted();
    EXPECT_EQ(service->lastError(), std::nullopt);
    EXPECT_TRUE(failures.isEmpty());
}

// A start or stop whose outcome ClickUp did not confirm is no failure, but the user learns of it where
// notices appear, once; the next poll settles it without telling it again.
TEST_F(PushTest, AStartOrStopThatClickUpDidNotConfirmIsToldOnceAsANotice) {
    connect();
    build();
    const QString startUnconfirmed = QStringLiteral(
        "ClickUp no confirmó si inició el contador; Tavrilon lo sabrá en la próxima comprobación.");
    const QString stopUnconfirmed = QStringLiteral(
        "ClickUp no confirmó si paró el contador; Tavrilon lo sabrá en la próxima comprobación.");
    // A network error leaves open whether the request took effect, unlike a refusal such as
    // unauthorized or HTTP 500. For a start or stop it therefore becomes a notice; for a
    // correction of times the same error is reported as a failure.
    a->failure = ClickUpError::network(QStringLiteral("Se ha agotado el tiempo de espera."));

    tracker.start(clickUpTask(QStringLiteral("t1"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    EXPECT_EQ(notices, QStringList{startUnconfirmed});
    EXPECT_EQ(service->lastError(), startUnconfirmed);

    // The unconfirmed start returned no id, so one is set by hand before the stop is pushed.
    tracker.setRemoteId(QStringLiteral("R1"));
    clock.advance(1min);
    tracker.stop(clock.now(), ChangeCause::local);
    scheduler.runPosted();
    EXPECT_EQ(notices, (QStringList{startUnconfirmed, stopUnconfirmed}));
    EXPECT_EQ(service->lastError(), stopUnconfirmed);
    EXPECT_TRUE(failures.isEmpty()) << "an unknown outcome is no failure";

    // ClickUp shows no timer: both are settled, and nothing is told again.
    a->failure.reset();
    // Gets past the 8 s quiet period of the stop, without which the settling poll would be
    // refused.
    clock.advance(20s);
    startPoll();
    EXPECT_TRUE(service->unsettledStarts().empty());
    EXPECT_TRUE(service->unsettledStops().empty());
    EXPECT_EQ(notices, (QStringList{startUnconfirmed, stopUnconfirmed}));
}

TEST_F(PushTest, AStartCorrectionUpdatesCutEntriesThenDeletesSwallowedOnesUntilTheFirstFailure) {
    // Writes a finished entry straight into the store, with times in minutes after 08:00. Going
    // round the tracker lets the entries overlap one another and carry ids without sending
    // anything; without an environment the task is a local one.
    auto closed = [&](const QString& taskId, std::optional<QString> env, int fromMinute, int toMinute,
                      std::optional<QString> remoteId) {
        TimeEntry entry;
        entry.id = QUuid::createUuid();
        entry.task = env ? clickUpTask(taskId, env) : localTask(taskId);
        entry.start = at(8, fromMinute);
        entry.end = at(8, toMinute);
        entry.remoteId = std::move(remoteId);
        store.upsert(entry);
    };
    closed(QStringLiteral("a1"), kA, 0, 35, QStringLiteral("R1"));            // cut
    closed(QStringLiteral("a2"), kA, 10, 40, std::nullopt);                   // cut, never mirrored
    closed(QStringLiteral("b1"), kB, 20, 45, QStringLiteral("R3"));           // cut
    closed(QStringLiteral("a3"), kA, 40, 50, QStringLiteral("R4"));           // swallowed
    closed(QStringLiteral("l1"), std::nullopt, 50, 55, QStringLiteral("R5")); // swallowed, local
    connect(true);
    build();
    tracker.start(clickUpTask(QStringLiteral("a9"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    // Remembers the period opened by the start. A minute passes before the edit, so a period
    // opened by the correction would show up as a different time.
    const std::optional<QDateTime> quiet = service->quietUntil();
    clock.advance(1min);
    log->clear();

    // Moving the start from 09:00 to 08:30 cuts a1, a2 and b1 to end at 08:30 and swallows a3 and
    // l1 whole. a2 has no id and l1 is a local task, so neither leads to a request, although l1
    // does carry an id.
    tracker.adjustStart(at(8, 30));
    scheduler.runPosted();

    EXPECT_EQ(*log, (QStringList{QStringLiteral("A update R1 2026-03-02T08:00:00Z 2026-03-02T08:30:00Z"),
                                 QStringLiteral("B update R3 2026-03-02T08:20:00Z 2026-03-02T08:30:00Z"),
                                 QStringLiteral("A delete R4")}));
    EXPECT_EQ(service->quietUntil(), quiet);
    EXPECT_EQ(service->lastError(), std::nullopt);

    // The first failing request leaves the rest unsent, and its message is kept.
    log->clear();
    a->failure = ClickUpError::http(500, QStringLiteral("fallo"));
    // At 08:15 a1 is cut again, and b1, which now runs from 08:20 to 08:30, is swallowed. The
    // deletion of R3 would follow a1's update, but that update fails and ends the sequence.
    tracker.adjustStart(at(8, 15));
    scheduler.runPosted();
    EXPECT_EQ(*log, QStringList{QStringLiteral("A update R1 2026-03-02T08:00:00Z 2026-03-02T08:15:00Z")});
    const QString told = QStringLiteral("No se pudieron corregir las horas en ClickUp: ") +
                         ClickUpError::http(500, QStringLiteral("fallo")).message();
    EXPECT_EQ(service->lastError(), told);
    EXPECT_EQ(failures, QStringList{told});
}

TEST_F(PushTest, APushStillWaitingWhenTheServiceGoesAwayEndsWithoutTouchingIt) {
    connect(true, true);
    build();
    tracker.start(clickUpTask(QStringLiteral("a1"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    a->answer();
    tracker.start(clickUpTask(QStringLiteral("b1"), kB), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    tracker.discard(ChangeCause::local);
    scheduler.runPosted();
    // B holds the start of b1 and the discard; the discard was sent without waiting for the start
    // to be answered.
    ASSERT_EQ(b->waiting(), 2);

    service.reset();
    // With the service alive, this successful start would be followed by a stop of a1's timer in
    // A. That A has nothing pending at the end shows the push went no further.
    b->answer();
    b->fail(ClickUpError::unauthorized());

    // The tracker is left as the local changes made it.
    EXPECT_FALSE(tracker.current().has_value());
    EXPECT_EQ(a->waiting(), 0);

    // A push not yet begun when the service went away is never sent.
    build();
    tracker.start(clickUpTask(QStringLiteral("a2"), kA), EntryOrigin::menuBar, ChangeCause::local);
    service->pollNow();
    log->clear();
    // The push of a2 is still queued in the scheduler at this point, so running the queue
    // afterwards must find that its service is gone and send nothing.
    service.reset();
    scheduler.runPosted();
    EXPECT_TRUE(log->isEmpty());
}

TEST_F(PushTest, RequestsGoOutOnlyAfterTheTrackersOperationHasEnded) {
    connect();
    build();
    QStringList seen;
    // Copies the log at the moment the tracker reports its change, which shows whether a request
    // was already out while the operation was still in progress.
    QObject::connect(&tracker, &TimeTracker::events, [&] { seen.append(log->join(QLatin1Char('|'))); });
    tracker.start(clickUpTask(QStringLiteral("a1"), kA), EntryOrigin::menuBar, ChangeCause::local);
    // A single event arrived, and the log was still empty at that moment. The start request
    // appears only after the scheduler has run the posted work.
    EXPECT_EQ(seen, QStringList{QString()});
    EXPECT_TRUE(log->isEmpty());
    scheduler.runPosted();
    EXPECT_EQ(*log, QStringList{QStringLiteral("A start a1")});
}

} // namespace
} // namespace tavril::testing
