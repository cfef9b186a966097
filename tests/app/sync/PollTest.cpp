/*
 * These tests run the ClickUp sync service's polls against fake environments A and B, with a
 * hand-driven clock and scheduler. A test sets the fixture up with connect(), settings and
 * build(), puts a timer on an environment's fake, polls, and then checks the tracker, the store,
 * the notices and the request log. The fixture's clock and tracker outlive a service, so tests
 * that loop over cases clear the running entry and the remote timer, or rebuild the service,
 * between rounds. Several depend on the quiet period that a pushed local change opens: polls are
 * refused until it has passed, so they advance the clock first or switch pushing off.
 */
#include "SyncTestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

using PollTest = SyncTest;

// Ids under which the environments are keyed; messages to the user carry the display names
// instead, Acme for A and Beta for B.
const QString kA = QStringLiteral("A");
const QString kB = QStringLiteral("B");

// Checks the floor twice for each setting: in the interval the service reports and in when the
// timer really fires. A setting of 3, 0 or -4 must give 5 s, while 7 stays 7. The setting is
// stored before build(), so this covers the interval a new service starts with, not a later
// change.
TEST_F(PollTest, ThePollIntervalIsTheSettingButNeverBelowFiveSeconds) {
    connect();
    struct Case {
        int setting;
        int interval;
    };
    for (const Case c : {Case{3, 5}, Case{0, 5}, Case{-4, 5}, Case{5, 5}, Case{7, 7}, Case{20, 20}}) {
        SCOPED_TRACE(c.setting);
        settings.setPollSeconds(c.setting);
        build();
        EXPECT_EQ(service->pollInterval(), c.interval);
        EXPECT_EQ(scheduler.repeatingIntervals().back(), std::chrono::seconds(c.interval));
        log->clear();
        // One millisecond short of the interval nothing may be sent, and the last millisecond
        // brings exactly one read. Together they pin the period from both sides, so a timer that
        // fires too early fails as well as one that fires too late.
        scheduler.advance(std::chrono::seconds(c.interval) - 1ms);
        EXPECT_TRUE(log->isEmpty());
        scheduler.advance(1ms);
        EXPECT_EQ(*log, QStringList{QStringLiteral("A current")});
        // Ends this round's service together with its poll timer; otherwise its reads could land
        // in the log of the next case.
        service.reset();
    }
}

TEST_F(PollTest, OnlyANewSettingRearmsThePollTimer) {
    connect();
    settings.setPollSeconds(20);
    build();
    scheduler.advance(10s);
    // Had this rearmed the timer, the poll would come at 30 s and the log would still be empty
    // after the next 10 s.
    settings.setPollSeconds(20); // stored again, unchanged: the next poll stays 10 s away
    scheduler.advance(10s);
    EXPECT_EQ(*log, QStringList{QStringLiteral("A current")});

    log->clear();
    // Half of the 20 s period is used up here. With the old timer the next poll would be 10 s
    // away, so a read after 5 s + 1 s can only come from a timer rearmed with the new value.
    scheduler.advance(10s);
    settings.setPollSeconds(6); // a new value: the next poll comes 6 s from now
    scheduler.advance(5s);
    EXPECT_TRUE(log->isEmpty());
    scheduler.advance(1s);
    EXPECT_EQ(*log, QStringList{QStringLiteral("A current")});
    EXPECT_EQ(service->pollInterval(), 6);
}

TEST_F(PollTest, APollWithFollowingOffOrNothingConnectedChangesNothing) {
    // Each round leaves a single reason not to poll: first following is on but nothing is
    // connected, then A is connected but following is off. A poll that is turned away must not
    // even record its time, so lastPoll() stays empty.
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "following off" : "nothing connected");
        if (connected) {
            connect();
        }
        settings.setFollowClickUpTimers(!connected);
        build();
        startPoll();
        // Besides the poll asked for directly, a minute of scheduler time passes, so polls started
        // by the timer are held to the same rule.
        scheduler.advance(60s);
        EXPECT_TRUE(log->isEmpty());
        EXPECT_FALSE(service->lastPoll().has_value());
        EXPECT_FALSE(service->isPolling());
        EXPECT_TRUE(service->lastSeen().empty());
    }
}

TEST_F(PollTest, APollWithoutTimersRecordsItsTimeAndThatBothEnvironmentsShowNone) {
    // The argument connects B beside A; without it A is the sole environment.
    connect(true);
    build();
    startPoll();
    EXPECT_EQ(service->lastPoll(), clock.now());
    EXPECT_EQ(service->lastError(), std::nullopt);
    // A key without a value means the environment was read and showed no timer. An environment
    // that has not been read yet has no key at all, which is how a first reading can be told from
    // a later one.
    const std::map<QString, std::optional<QString>> expected{{kA, std::nullopt}, {kB, std::nullopt}};
    EXPECT_EQ(service->lastSeen(), expected);
    EXPECT_FALSE(tracker.current().has_value());
    EXPECT_TRUE(notices.isEmpty());
}

// A slow environment holds up no other: each answer is carried out as it arrives, and a poll asked for
// meanwhile reads every environment but the one whose read is still under way.
TEST_F(PollTest, APollAskedForWhileAReadIsUnderWayReadsOnlyTheOtherEnvironments) {
    // With the second argument requests stay pending until the test calls answer() or fail(), so
    // it decides the order in which the environments respond.
    connect(true, true);
    build();
    startPoll();
    ASSERT_TRUE(service->isPolling());
    b->answer();
    EXPECT_TRUE(service->isPolling());
    // The poll's time is recorded with the first answer, although A is still outstanding. B alone
    // has a key now, since A has not been read.
    EXPECT_EQ(service->lastPoll(), clock.now());
    EXPECT_EQ(service->lastSeen(), (std::map<QString, std::optional<QString>>{{kB, std::nullopt}}));

    // Moves the clock so that the time recorded by B's second answer differs from the one recorded
    // by its first.
    clock.advance(10s);
    service->pollNow();
    scheduler.runPosted();
    EXPECT_EQ(a->waiting(), 1) << "A's read under way is not sent again";
    EXPECT_EQ(b->waiting(), 1);
    b->answer();
    EXPECT_EQ(service->lastPoll(), clock.now());
    EXPECT_TRUE(service->isPolling());
    // A single answer ends A's part of both polls, because the second poll did not send another
    // read to it.
    a->answer();
    EXPECT_FALSE(service->isPolling());
    const std::map<QString, std::optional<QString>> both{{kA, std::nullopt}, {kB, std::nullopt}};
    EXPECT_EQ(service->lastSeen(), both);

    // Once every read ended, the next poll reads both.
    startPoll();
    EXPECT_EQ(a->waiting(), 1);
    EXPECT_EQ(b->waiting(), 1);
}

// The push of a local start opens a quiet period while A's read is pending. The answer then still
// counts for the poll's time and error, but the timer it shows is ignored, since the read was
// requested before the local change.
TEST_F(PollTest, AQuietPeriodThatBeginsDuringAPollDropsItsReadings) {
    connect(false, true);
    build();
    startPoll();
    clock.advance(2s);
    tracker.start(localTask(QStringLiteral("l1")), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    const QUuid local = tracker.current()->id;
    clock.advance(1s);

    // This timer would be a candidate for a take-over. It stays set on the fake, so the second
    // half of the test answers with it.
    a->timer = remoteTimer(QStringLiteral("R1"), clickUpTask(QStringLiteral("t1"), kA), clock.now());
    a->fail(ClickUpError::rateLimited());
    EXPECT_EQ(service->lastPoll(), clock.now());
    EXPECT_EQ(service->lastError(), QStringLiteral("Acme: ") + ClickUpError::rateLimited().message());
    EXPECT_FALSE(service->isPolling());

    // The same with a reading: nothing applied, nothing remembered as seen.
    clock.advance(10s);
    startPoll();
    tracker.start(localTask(QStringLiteral("l2")), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    const QUuid second = tracker.current()->id;
    a->answer();
    EXPECT_EQ(service->lastPoll(), clock.now());
    EXPECT_EQ(service->lastError(), std::nullopt);
    // R1 must not be remembered from a dropped reading: a timer that counts as seen is not taken
    // over by later polls.
    EXPECT_TRUE(service->lastSeen().empty());
    EXPECT_EQ(tracker.current()->id, second);
    EXPECT_NE(second, local);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(connections.activated.isEmpty());
}

TEST_F(PollTest, TheErrorNamesEveryEnvironmentWhoseLastReadFailedInTheUsersOrder) {
    connect(true, true);
    build();
    const QString refused = ClickUpError::unauthorized().message();
    // Both rounds expect the same text, with Acme's line before Beta's, so the message must be
    // built in the environments' order and not in the order in which the failures arrived.
    for (const bool bFirst : {true, false}) {
        SCOPED_TRACE(bFirst ? "B answered first" : "A answered first");
        startPoll();
        (bFirst ? b : a)->fail(ClickUpError::unauthorized());
        (bFirst ? a : b)->fail(ClickUpError::unauthorized());
        EXPECT_EQ(service->lastError(),
                  QStringLiteral("Acme: ") + refused + QStringLiteral("\nBeta: ") + refused);
    }
    // A failure followed by a success names the failure alone; a poll without failures clears it.
    startPoll();
    a->fail(ClickUpError::network(QStringLiteral("sin red")));
    // B failed in the poll before, so its success has to remove its own line while A's new failure
    // replaces A's old one.
    b->answer();
    EXPECT_EQ(service->lastError(),
              QStringLiteral("Acme: ") + ClickUpError::network(QStringLiteral("sin red")).message());
    startPoll();
    b->answer();
    a->answer();
    EXPECT_EQ(service->lastError(), std::nullopt);
}

TEST_F(PollTest, ATimerStartedInClickUpIsTakenOverWhenNothingRuns) {
    connect();
    build();
    // The task comes without an environment id, so the entry and the remembered task must get A
    // from the environment that was read.
    const TaskRef task = clickUpTask(QStringLiteral("t1"), std::nullopt);
    a->timer = remoteTimer(QStringLiteral("R1"), task, clock.now().addSecs(-12 * 60));

    startPoll();

    ASSERT_TRUE(tracker.current().has_value());
    const TimeEntry& entry = *tracker.current();
    EXPECT_EQ(entry.origin, EntryOrigin::clickup);
    EXPECT_EQ(entry.remoteId, QStringLiteral("R1"));
    // The entry begins at the remote start, 12 minutes before the poll, and not at the moment the
    // poll noticed it.
    EXPECT_EQ(entry.start, clock.now().addSecs(-12 * 60));
    EXPECT_EQ(entry.task.id, task.id);
    EXPECT_EQ(entry.task.accountId, kA);
    EXPECT_EQ(store.runningEntry(), entry);
    EXPECT_EQ(connections.activated, QStringList{kA});
    ASSERT_EQ(connections.remembered.size(), 1);
    EXPECT_EQ(connections.remembered.front().accountId, kA);
    // With one environment connected the notice leaves out its name; with two it reads "Desde
    // ClickUp · Acme: …", as the test of several new timers shows.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Desde ClickUp: Tarea t1")});
    // The remote start is not pushed back.
    EXPECT_EQ(*log, QStringList{QStringLiteral("A current")});
    EXPECT_FALSE(service->quietUntil().has_value());

    // Later polls still showing it take nothing over again.
    startPoll();
    EXPECT_EQ(notices.size(), 1);
    // The take-over counts as one revision, and the second poll adds none because R1 has already
    // been seen.
    EXPECT_EQ(tracker.revision(), 1);
}

TEST_F(PollTest, TheFirstReadingOfAnEnvironmentTakesOverOnlyWhenNothingRuns) {
    connect();
    build();
    tracker.start(localTask(QStringLiteral("l1")), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    // Lets the 8 s quiet period of the local start pass, so that the polls below are not refused.
    clock.advance(1min);
    const QUuid local = tracker.current()->id;
    a->timer = remoteTimer(QStringLiteral("R1"), clickUpTask(QStringLiteral("t1"), kA), clock.now());

    // The two rounds leave the local entry alone for different reasons. The first is A's first
    // reading, which merely records R1 while something runs; in the second R1 is already known and
    // therefore not new.
    for (int poll = 0; poll < 2; ++poll) {
        startPoll();
        EXPECT_EQ(tracker.current()->id, local);
    }
    EXPECT_EQ(service->lastSeen().at(kA), QStringLiteral("R1"));

    // After a reset the timer counts as never seen: still not taken over while something runs.
    service->resetLastSeen();
    EXPECT_TRUE(service->lastSeen().empty());
    startPoll();
    EXPECT_EQ(tracker.current()->id, local);

    // A new timer (another id) is taken over.
    clock.advance(1min);
    // R1 is what was last seen, so the different id R2 marks a timer begun since then, and that
    // replaces even a running entry.
    a->timer = remoteTimer(QStringLiteral("R2"), clickUpTask(QStringLiteral("t2"), kA), clock.now());
    startPoll();
    EXPECT_EQ(tracker.current()->task.id, QStringLiteral("t2"));
    EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("R2"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Desde ClickUp: Tarea t2")});

    // With nothing running, a reset makes the timer seen before count as new again.
    clock.advance(1min);
    tracker.stop(clock.now(), ChangeCause::local);
    scheduler.runPosted();
    clock.advance(20s); // past the quiet period of the pushed stop
    // The fake still shows R2, which was seen before. Without the reset the poll would treat it as
    // known and leave the tracker empty.
    service->resetLastSeen();
    startPoll();
    EXPECT_EQ(tracker.current()->task.id, QStringLiteral("t2"));
}

// The new entry begins at the remote start, but no earlier than the local start and no later than
// now. With a local start 20 minutes ago, a remote start 5 minutes ago is used as it is, one 30
// minutes ago becomes the local start, and one 60 s ahead becomes now.
TEST_F(PollTest, ATakeOverClosesTheLocalEntryAtTheRemoteStartBoundedByNowAndTheLocalStart) {
    enum class Expected { remoteStart, localStart, now };
    struct Case {
        const char* name;
        std::optional<int> remoteStartSeconds; // relative to now; the local entry began 20 min ago
        Expected start;
    };
    const QList<Case> cases{
        {"remote start after the local one", -5 * 60, Expected::remoteStart},
        {"remote start before the local one", -30 * 60, Expected::localStart},
        {"remote start in the future", 60, Expected::now},
        {"no remote start", std::nullopt, Expected::now},
    };
    connect();
    // With pushing on, the local start in each round would open a quiet period and the poll right
    // after it would be refused.
    settings.setPushTimersToClickUp(false);
    build();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracker.discard(ChangeCause::local);
        scheduler.runPosted();
        a->timer.reset();
        startPoll(); // the environment has been read: a new timer there is taken over
        // The local entry is dated 20 minutes back. Advancing 30 minutes first keeps it clear of
        // the entries that the preceding round left in the store.
        clock.advance(30min);
        const QDateTime localStart = clock.now().addSecs(-20 * 60);
        tracker.start(localTask(QStringLiteral("l1")), EntryOrigin::menuBar, ChangeCause::local, localStart);
        scheduler.runPosted();
        const QUuid local = tracker.current()->id;
        const QDateTime now = clock.now();
        const std::optional<QDateTime> remoteStart =
            c.remoteStartSeconds ? std::optional(now.addSecs(*c.remoteStartSeconds)) : std::nullopt;
        // A fresh id in each round keeps the timer from being mistaken for one seen in an earlier
        // round.
        a->timer = remoteTimer(QStringLiteral("R%1").arg(++round), clickUpTask(QStringLiteral("t1"), kA),
                               remoteStart);

        startPoll();

        const QDateTime expected = c.start == Expected::remoteStart  ? *remoteStart
                                   : c.start == Expected::localStart ? localStart
                                                                     : now;
        ASSERT_EQ(tracker.current()->task.id, QStringLiteral("t1"));
        EXPECT_EQ(tracker.current()->start, expected);
        EXPECT_EQ(tracker.current()->lastConfirmedAt, expected);
        std::optional<TimeEntry> closed;
        for (const TimeEntry& entry : store.entries()) {
            if (entry.id == local) {
                closed = entry;
            }
        }
        // Closed at its own start it lasted 0 s and is gone.
        EXPECT_EQ(closed.has_value(), c.start != Expected::localStart);
        if (closed) {
            // The closed entry ends exactly where the new one begins, so the two neither overlap
            // nor leave a gap.
            EXPECT_EQ(closed->end, expected);
        }
    }
}

TEST_F(PollTest, OfSeveralNewTimersTheLatestStartWinsAndTiesGoToTheFirstAnswer) {
    struct Case {
        const char* name;
        std::optional<QTime> startA;
        std::optional<QTime> startB;
        bool bAnswersFirst;
        QString winner;
    };
    // In the first case A's timer from 10:00 answers first, yet B's from 10:05 wins; with equal
    // starts the second answer changes nothing. In the fifth case A reports no start, so B's 9:00
    // wins. An entry taken over without a remote start begins at the time of the poll, 10:30 here,
    // so the comparison has to use the reported starts and not the start of the running entry.
    const QList<Case> cases{
        {"later start wins whatever the order", QTime(10, 0), QTime(10, 5), false, kB},
        {"later start wins, answered first", QTime(10, 5), QTime(10, 0), true, kA},
        {"equal starts: first answer (A)", QTime(10, 0), QTime(10, 0), false, kA},
        {"equal starts: first answer (B)", QTime(10, 0), QTime(10, 0), true, kB},
        {"no start counts as the earliest", std::nullopt, QTime(9, 0), false, kB},
        {"both without start: first answer", std::nullopt, std::nullopt, true, kB},
    };
    int round = 0;
    settings.setPushTimersToClickUp(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connect(true, true);
        // Puts the clock after every start in the table, so that limiting a start to now plays no
        // part in who wins.
        clock.set(at(10, 30));
        build();
        // Both environments read once with nothing running there.
        startPoll();
        a->answer();
        b->answer();
        ++round;
        // Builds ids such as RA-1 and tasks such as tA; the round number makes the timers of each
        // case new.
        const auto timerAt = [&](const QString& env, std::optional<QTime> time) {
            return remoteTimer(
                QStringLiteral("R%1-%2").arg(env).arg(round), clickUpTask(QStringLiteral("t") + env, env),
                time ? std::optional(QDateTime(QDate(2026, 3, 2), *time, QTimeZone::utc())) : std::nullopt);
        };
        a->timer = timerAt(kA, c.startA);
        b->timer = timerAt(kB, c.startB);

        startPoll();
        if (c.bAnswersFirst) {
            b->answer();
            a->answer();
        } else {
            a->answer();
            b->answer();
        }

        ASSERT_TRUE(tracker.current().has_value());
        EXPECT_EQ(tracker.current()->task.id, QStringLiteral("t") + c.winner);
        EXPECT_EQ(connections.activated.back(), c.winner);
        const QString name = c.winner == kA ? QStringLiteral("Acme") : QStringLiteral("Beta");
        EXPECT_EQ(notices.back(),
                  QStringLiteral("Desde ClickUp · ") + name + QStringLiteral(": Tarea t") + c.winner);
        // Clears the winner while pushing is off, so nothing is sent, and then drops the service
        // before the next round connects new environments.
        tracker.discard(ChangeCause::local);
        scheduler.runPosted();
        service.reset();
    }
}

TEST_F(PollTest, AStopMadeInClickUpIsFollowedWithANotice) {
    connect();
    build();
    tracker.start(clickUpTask(QStringLiteral("t1"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    // The pushed start gave the entry ClickUp's id. That matters below, because a missing timer
    // stops an entry that was mirrored and not one that ClickUp never knew.
    ASSERT_EQ(tracker.current()->remoteId, QStringLiteral("R-new"));
    clock.advance(10min);

    // A failed read stops nothing.
    a->failure = ClickUpError::network(QStringLiteral("sin red"));
    startPoll();
    EXPECT_TRUE(tracker.isRunning());
    a->failure.reset();

    // No timer there any more: stopped at the time of the poll.
    log->clear();
    startPoll();
    EXPECT_FALSE(tracker.isRunning());
    ASSERT_EQ(store.entries().size(), 1);
    EXPECT_EQ(store.entries().front().end, clock.now());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Parado en ClickUp: Tarea t1")});
    // The followed stop is not pushed back.
    EXPECT_EQ(*log, QStringList{QStringLiteral("A current")});
}

// An entry is stopped when its environment was read, ClickUp is known to have had it, and no timer
// for its task is shown there. Known means that it has a remote id or came from ClickUp. A local
// task, an entry never mirrored and one whose environment Z is not connected keep running, since
// the reading proves nothing about them.
TEST_F(PollTest, WhichRunningEntriesAPollStops) {
    struct Case {
        const char* name;
        TaskRef task;
        EntryOrigin origin;
        std::optional<QString> remoteId;
        // What ClickUp shows in the entry's environment (none: no timer), and whether it was seen before.
        std::optional<RemoteTimer> timer;
        bool stopped;
    };
    const TaskRef t1 = clickUpTask(QStringLiteral("t1"), kA);
    // Neither timer carries a task record, so there is nothing to take over and the outcome is a
    // plain stop.
    RemoteTimer noTask{QStringLiteral("R9"), std::nullopt, std::nullopt, std::nullopt};
    RemoteTimer otherTaskWithoutRecord{QStringLiteral("R9"), QStringLiteral("t9"), std::nullopt,
                                       std::nullopt};
    const QList<Case> cases{
        {"local task", localTask(QStringLiteral("l1")), EntryOrigin::menuBar, QStringLiteral("R1"),
         std::nullopt, false},
        {"never mirrored", t1, EntryOrigin::menuBar, std::nullopt, std::nullopt, false},
        {"begun in ClickUp without id", t1, EntryOrigin::clickup, std::nullopt, std::nullopt, true},
        {"mirrored, no timer", t1, EntryOrigin::menuBar, QStringLiteral("R1"), std::nullopt, true},
        {"mirrored, timer on no task", t1, EntryOrigin::menuBar, QStringLiteral("R1"), noTask, true},
        {"mirrored, timer on another task without record", t1, EntryOrigin::menuBar, QStringLiteral("R1"),
         otherTaskWithoutRecord, true},
        {"mirrored, same task", t1, EntryOrigin::menuBar, QStringLiteral("R1"),
         remoteTimer(QStringLiteral("R1"), t1, std::nullopt), false},
        {"environment gone", clickUpTask(QStringLiteral("t1"), QStringLiteral("Z")), EntryOrigin::menuBar,
         QStringLiteral("R1"), std::nullopt, false},
    };
    connect();
    settings.setPushTimersToClickUp(false);
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracker.discard(ChangeCause::local);
        scheduler.runPosted();
        notices.clear();
        a->timer.reset();
        // Reads the environment once without a timer, so that the poll under test is not A's first
        // reading.
        startPoll();
        // The id is handed over directly, because with pushing off no start request would supply
        // one.
        tracker.start(c.task, c.origin, ChangeCause::local, std::nullopt, c.remoteId);
        scheduler.runPosted();
        clock.advance(1min);
        a->timer = c.timer;
        startPoll();
        EXPECT_EQ(!tracker.isRunning(), c.stopped);
        EXPECT_EQ(notices.isEmpty(), !c.stopped);
    }
}

TEST_F(PollTest, ARemoteStopOfTheRunningTaskIsFollowedButTheTimerThereIsNotTakenOver) {
    connect();
    build();
    // Pushed earlier: the entry carries ClickUp's id.
    tracker.start(clickUpTask(QStringLiteral("b1"), kA), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    clock.advance(1min);
    // ClickUp now runs another task (started there when the first poll after launch has not yet run).
    a->timer =
        remoteTimer(QStringLiteral("R5"), clickUpTask(QStringLiteral("t5"), kA), clock.now().addSecs(-30));

    startPoll();
    EXPECT_FALSE(tracker.isRunning());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Parado en ClickUp: Tarea b1")});

    clock.advance(1min);
    startPoll();
    // Nothing runs now, but R5 already counts as seen, so repeated polls must not start t5.
    // Otherwise a stop would be followed by a take-over one poll later.
    startPoll();
    EXPECT_FALSE(tracker.isRunning());
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(PollTest, TheRunningEntryFollowsClickUpsRecordOfItsTaskAndTimerWithoutAnEvent) {
    connect();
    // Keeps the entry without an id and opens no quiet period, so the id found below can only come
    // from the poll.
    settings.setPushTimersToClickUp(false);
    build();
    const TaskRef task = clickUpTask(QStringLiteral("t1"), kA);
    tracker.start(task, EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    const qint64 revision = tracker.revision();
    int events = 0;
    QObject::connect(&tracker, &TimeTracker::events, [&events] { ++events; });
    clock.advance(1min);

    TaskRef renamed = task;
    renamed.name = QStringLiteral("Tarea renombrada");
    renamed.status = QStringLiteral("en curso");
    renamed.accountId.reset(); // the service files it under the environment it was read from
    a->timer = remoteTimer(QStringLiteral("R3"), renamed, clock.now().addSecs(-60));
    startPoll();

    renamed.accountId = kA;
    ASSERT_TRUE(tracker.current().has_value());
    EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("R3"));
    EXPECT_EQ(tracker.current()->task, renamed);
    EXPECT_EQ(store.runningEntry(), tracker.current());
    // Id, name and status are updated in the tracker and in the store, yet the revision stays the
    // same and no event goes out: following ClickUp's record does not count as a change of the
    // timer.
    EXPECT_EQ(tracker.revision(), revision);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(connections.remembered, QList<TaskRef>{renamed});
    EXPECT_TRUE(notices.isEmpty());

    // Nothing changes while ClickUp shows the same.
    startPoll();
    EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("R3"));
    EXPECT_EQ(tracker.current()->task, renamed);
    EXPECT_EQ(events, 0);
}

TEST_F(PollTest, ThePollTimerPollsAndAPollOutlivingTheServiceLeavesItAlone) {
    connect(false, true);
    settings.setPollSeconds(5);
    build();
    scheduler.advance(5s);
    EXPECT_EQ(a->waiting(), 1);
    scheduler.advance(5s); // still polling: refused
    EXPECT_EQ(a->waiting(), 1);

    // A timer that would be taken over if the late answer were still handled, which makes the idle
    // tracker below a real check.
    a->timer = remoteTimer(QStringLiteral("R1"), clickUpTask(QStringLiteral("t1"), kA), clock.now());
    service.reset();
    a->answer();
    EXPECT_FALSE(tracker.isRunning());
    // Covers four periods of 5 s; a poll timer that survived its service would send a read in this
    // time.
    scheduler.advance(20s);
    EXPECT_EQ(a->waiting(), 0);
}

} // namespace
} // namespace tavril::testing
