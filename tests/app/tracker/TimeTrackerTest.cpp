/*
 * Tests the time tracker on hand-driven clocks: which entry is current, what reaches the store,
 * which event is sent and how the revision counts. A test typically builds a rig, starts a task,
 * moves the time through the scheduler or the clock alone, performs one action and then checks
 * these results side by side. Starts, stops, discards and start corrections send an event and
 * raise the revision; edits from the reports raise the revision without an event; confirmations
 * and remote ids do neither. Tests that need a real file or a second launch build their parts by
 * hand instead of using the rig.
 */
#include "services/TimeTracker.h"
#include "FileReplacements.h"
#include "ManualScheduler.h"
#include "TrackerTestSupport.h"
#include "storage/JSONEntryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// One tracker on a recording store, with the events it sent. Members are destroyed in reverse order, so the
// tracker goes before the scheduler that holds its ticker.
struct Rig {
    // The tracker is given references to the store, the clock and the scheduler, so these must be
    // declared before it. Entries passed in are in the store before the tracker is built, which is
    // how a test begins with history or with an entry already running.
    explicit Rig(QDateTime start = madrid(2026, 3, 2, 9, 0), QList<TimeEntry> entries = {})
        : clock(start)
        , scheduler(clock)
        , store(std::move(entries))
        , tracker(std::make_unique<TimeTracker>(store, clock, scheduler, &madridCalendar)) {
        // The direct connection runs the lambda inside the tracker's call, so an event is in the
        // list as soon as the action returns. The lambda holds the rig's address, so a rig must
        // stay where it was built.
        QObject::connect(
            tracker.get(), &TimeTracker::events, tracker.get(),
            [this](const TrackerEvent& event) { events.push_back(event); }, Qt::DirectConnection);
    }

    // With these two operators `tracker->` reaches the tracker itself, while `tracker.` reaches
    // the rig's clock, scheduler, store and events.
    TimeTracker& operator*() { return *tracker; }
    TimeTracker* operator->() { return tracker.get(); }
    // Starts a task from the panel and forgets the writes and events of the start.
    TimeEntry startFresh(const QString& taskId) {
        // The revision is not reset: it stands at 1 after this start on a new rig, so a test that
        // then makes one counted change expects 2.
        tracker->start(makeTask(taskId), EntryOrigin::menuBar, ChangeCause::local);
        store.writes.clear();
        store.saves = 0;
        events.clear();
        return *tracker->current();
    }

    ManualClock clock;
    ManualScheduler scheduler;
    RecordingStore store;
    std::vector<TrackerEvent> events;
    std::unique_ptr<TimeTracker> tracker;
};

TEST(TimeTrackerTest, StartingWhileIdleStoresAConfirmedRunningEntryAndAnnouncesIt) {
    Rig tracker;
    const QDateTime startedAt = tracker.clock.now();

    tracker->start(makeTask("A"), EntryOrigin::menuBar, ChangeCause::local);

    ASSERT_TRUE(tracker->current());
    const TimeEntry entry = *tracker->current();
    EXPECT_FALSE(entry.id.isNull());
    EXPECT_EQ(entry.task, makeTask("A"));
    EXPECT_EQ(entry.start, startedAt);
    EXPECT_EQ(entry.end, std::nullopt);
    EXPECT_EQ(entry.origin, EntryOrigin::menuBar);
    EXPECT_EQ(entry.remoteId, std::nullopt);
    EXPECT_EQ(entry.note, std::nullopt);
    // A start counts as a confirmation, so the time since the last one has a beginning even if the
    // user never confirms.
    EXPECT_EQ(entry.lastConfirmedAt, startedAt);
    EXPECT_EQ(entry.startEdited, std::nullopt);
    EXPECT_EQ(tracker.store.entries(), QList<TimeEntry>{entry});
    // The revision begins at 0 and the start is the first counted change.
    EXPECT_EQ(tracker->revision(), 1);
    EXPECT_TRUE(tracker->isRunning());

    ASSERT_EQ(tracker.events.size(), 1u);
    const auto* started = tracker.events[0].started();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->entry, entry);
    EXPECT_EQ(started->previous, std::nullopt);
    EXPECT_EQ(started->cause, ChangeCause::local);

    // Until the first confirmation both clocks of the bubble count the same.
    tracker.scheduler.advance(5s);
    EXPECT_DOUBLE_EQ(tracker->elapsed(), 5.0);
    EXPECT_DOUBLE_EQ(tracker->sinceLastConfirmation(), 5.0);
}

TEST(TimeTrackerTest, StartingTheTaskThatRunsChangesNothing) {
    Rig tracker;
    const TimeEntry running = tracker.startFresh("A");
    tracker.scheduler.advance(30s);

    // The same id makes it the same task. The new name, origin, cause and remote id are all
    // dropped; a newer record of the running task comes in through refreshTask instead.
    TaskRef sameTask = makeTask("A");
    sameTask.name = QStringLiteral("Otro nombre");
    tracker->start(sameTask, EntryOrigin::clickup, ChangeCause::remote, tracker.clock.now(),
                   QStringLiteral("R"));

    EXPECT_EQ(tracker->current(), running);
    EXPECT_EQ(tracker->revision(), 1);
    EXPECT_TRUE(tracker.store.writes.isEmpty());
    EXPECT_TRUE(tracker.events.empty());
}

TEST(TimeTrackerTest, StartingAnotherTaskClosesTheRunningOneAtTheNewStart) {
    struct Case {
        const char* name;
        std::chrono::milliseconds ran;
        bool previousKept;
    };
    // The two lengths lie on either side of the ten-second limit: 9.9 s is thrown away and ten
    // minutes are kept.
    for (const Case& c : {Case{"too short, deleted", 9900ms, false}, Case{"kept", 10min, true}}) {
        SCOPED_TRACE(c.name);
        Rig tracker;
        const TimeEntry first = tracker.startFresh("A");
        tracker.scheduler.advance(c.ran);
        const QDateTime takeOverAt = tracker.clock.now();

        tracker->start(makeTask("B"), EntryOrigin::clickup, ChangeCause::remote, takeOverAt,
                       QStringLiteral("remote-7"));

        const TimeEntry second = *tracker->current();
        EXPECT_EQ(second.start, takeOverAt);
        EXPECT_EQ(second.origin, EntryOrigin::clickup);
        EXPECT_EQ(second.remoteId, QStringLiteral("remote-7"));
        // Closing A and starting B are one change for the revision, from 1 to 2, although two
        // entries are touched.
        EXPECT_EQ(tracker->revision(), 2);

        ASSERT_EQ(tracker.events.size(), 1u);
        const auto* started = tracker.events[0].started();
        ASSERT_TRUE(started);
        EXPECT_EQ(started->entry, second);
        EXPECT_EQ(started->cause, ChangeCause::remote);
        // The event carries the closed entry even when it was too short to keep, so a listener
        // still learns what ended and cannot expect to find it in the store.
        ASSERT_TRUE(started->previous);
        EXPECT_EQ(started->previous->id, first.id);
        EXPECT_EQ(started->previous->end, takeOverAt);

        // The old entry is dealt with before the new one is written, whether it is kept or
        // removed.
        const QStringList expectedWrites{c.previousKept ? "upsert A" : "remove A", "upsert B"};
        EXPECT_EQ(tracker.store.writes, expectedWrites);
        EXPECT_EQ(tracker.store.find(first.id),
                  c.previousKept ? started->previous : std::optional<TimeEntry>());
    }
}

TEST(TimeTrackerTest, StoppingKeepsOnlyEntriesOfAtLeastTenSeconds) {
    struct Case {
        const char* name;
        qint64 stopAfterMs;
        qint64 expectedLengthMs;
        bool kept;
    };
    // The limit includes its edge: 10000 ms stays and 9900 ms goes. A stop 60 s before the start
    // would give a negative length, so the end is held at the start and the length is 0.
    const Case cases[] = {
        {"9.9 s is deleted", 9900, 9900, false},
        {"exactly 10 s is kept", 10000, 10000, true},
        {"a stop before the start ends at the start and is deleted", -60000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig tracker;
        const TimeEntry running = tracker.startFresh("A");

        // The clock has not moved since the start; the length comes from the time handed to
        // stop(), not from how long the test ran.
        tracker->stop(running.start.addMSecs(c.stopAfterMs), ChangeCause::local);

        EXPECT_EQ(tracker->current(), std::nullopt);
        EXPECT_EQ(tracker->revision(), 2);
        ASSERT_EQ(tracker.events.size(), 1u);
        const auto* stopped = tracker.events[0].stopped();
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->cause, ChangeCause::local);
        EXPECT_EQ(stopped->entry.id, running.id);
        // The event has the end in each case, also where the entry is deleted, so the held end of
        // the third case can be checked here.
        EXPECT_EQ(stopped->entry.end, running.start.addMSecs(c.expectedLengthMs));
        EXPECT_EQ(tracker.store.find(running.id), c.kept ? std::optional(stopped->entry) : std::nullopt);
    }
}

// The wall clock set while an entry runs: back (NTP correcting a clock that ran ahead) the entry keeps the
// time it ran, and every figure of it (elapsed, since the last confirmation, today's total) counts that
// time while the clock stands back; forward (or a suspend) it keeps what the clock says, as it always did;
// short runs still go.
TEST(TimeTrackerTest, AWallClockSetBackWhileAnEntryRunsKeepsTheTimeItRan) {
    // A move of the clocks: time that passes (both clocks, with the tracker's ticks), a step of the wall
    // clock alone, or the user confirming that work goes on.
    struct Move {
        // `run` goes through the scheduler, which moves the time and fires the ticker; `step` goes
        // to the clock alone, so the tracker gets no tick from it. That difference is how it can
        // tell a changed clock from time that passed.
        enum Kind { run, step, confirm } kind;
        std::chrono::milliseconds by;
    };
    const auto run = [](std::chrono::milliseconds by) { return Move{Move::run, by}; };
    const auto step = [](std::chrono::milliseconds by) { return Move{Move::step, by}; };
    const Move confirm{Move::confirm, 0ms};
    // The three ways an entry can close here. They take their end from different places: the time
    // handed over, the start of the next task, or the last confirmation.
    enum class Ending { stop, switchTask, lastConfirmation };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        // What the tracker tells after the moves: elapsed and today's total, and the time since the last
        // confirmation.
        std::chrono::milliseconds shown;
        std::chrono::milliseconds sinceConfirmed;
        Ending ending;
        // No value means that the entry came out shorter than ten seconds and must be gone from
        // the store.
        std::optional<std::chrono::milliseconds> kept; // its length when kept
    };
    // clang-format off
    const Case cases[] = {
        // name, moves, shown, since confirmed, ending, kept
        {"set back an hour after 40 s", {run(40s), step(-1h)}, 40s, 40s, Ending::stop, 40s},
        {"set back an hour after 20 s, stopped 20 s later", {run(20s), step(-1h), run(20s)}, 40s, 40s,
         Ending::stop, 40s},
        {"set back an hour after 40 s, stopped 5 s later", {run(40s), step(-1h), run(5s)}, 45s, 45s,
         Ending::stop, 45s},
        {"set back 5 s after 40 s", {run(40s), step(-5s)}, 40s, 40s, Ending::stop, 40s},
        {"set back 5 s after 40 s, stopped 5 s later", {run(40s), step(-5s), run(5s)}, 45s, 45s, Ending::stop,
         45s},
        {"set back while switching to another task", {run(40s), step(-1h)}, 40s, 40s, Ending::switchTask, 40s},
        {"set back, switching to another task 2 s later", {run(40s), step(-1h), run(2s)}, 42s, 42s,
         Ending::switchTask, 42s},
        {"set forward an hour", {run(20s), step(1h), run(20s)}, 1h + 40s, 1h + 40s, Ending::stop, 1h + 40s},
        {"set forward two hours, then back one", {run(20s), step(2h), run(1s), step(-1h), run(20s)}, 2h + 41s,
         2h + 41s, Ending::stop, 2h + 41s},
        {"set back an hour after 5 s", {run(5s), step(-1h)}, 5s, 5s, Ending::stop, std::nullopt},
        {"set back an hour after 5 s, stopped 2 s later", {run(5s), step(-1h), run(2s)}, 7s, 7s, Ending::stop,
         std::nullopt},
        {"not set, 9 s", {run(9s)}, 9s, 9s, Ending::stop, std::nullopt},
        {"set back, stopped at the last confirmation (the start)", {run(40s), step(-1h), run(5s)}, 45s, 45s,
         Ending::lastConfirmation, std::nullopt},
        {"set back, confirmed 5 s later, stopped at that confirmation 10 s after",
         {run(40s), step(-1h), run(5s), confirm, run(10s)}, 55s, 10s, Ending::lastConfirmation, 45s},
        {"confirmed, then set forward an hour", {run(20s), confirm, run(10s), step(1h), run(10s)}, 1h + 40s,
         1h + 20s, Ending::stop, 1h + 40s},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig tracker;
        const TimeEntry running = tracker.startFresh("A");
        // In the case set forward two hours and then back one, the entry stands at 2 h 21 s before
        // the step back. That step takes nothing away, and the last 20 s bring it to 2 h 41 s. A
        // step forward counts, a step back does not.
        for (const Move& move : c.moves) {
            switch (move.kind) {
            case Move::step:
                tracker.clock.step(move.by);
                break;
            case Move::run:
                tracker.scheduler.advance(move.by);
                break;
            case Move::confirm:
                tracker->confirm();
                break;
            }
        }

        // Every figure of the running entry, as the title, the panel and the reminder show them.
        const double shown = std::chrono::duration<double>(c.shown).count();
        // The cases use whole seconds, which a double holds exactly, so plain equality is enough.
        EXPECT_EQ(tracker->elapsed(), shown);
        // The store holds nothing but this entry, and it stays within 2 March, so today's total
        // must equal the elapsed time.
        EXPECT_EQ(tracker->todayTotal(), shown);
        EXPECT_EQ(tracker->sinceLastConfirmation(), std::chrono::duration<double>(c.sinceConfirmed).count());
        // This is the present on the entry's own line of time, which can differ from the clock:
        // after 40 s and a step back of an hour it is 9:00:40 while the clock reads 8:00:40.
        EXPECT_EQ(tracker->runningNow(), running.start.addMSecs(c.shown.count()));

        switch (c.ending) {
        case Ending::stop:
            // The time passed in can lie before the entry's start, such as 8:00:40 for a start at
            // 9:00. The entry must still end at 9:00:40 and not be cut to nothing.
            tracker->stop(tracker.clock.now(), ChangeCause::local);
            break;
        case Ending::switchTask:
            tracker->start(makeTask("B"), EntryOrigin::menuBar, ChangeCause::local);
            // The next one starts where the clock, now right, stands.
            ASSERT_TRUE(tracker->current());
            // After a step back the new entry can begin before the old one ends: B at 8:00:40,
            // with A ending at 9:00:40. The usual rule that one ends where the next begins does
            // not hold here.
            EXPECT_EQ(tracker->current()->start, tracker.clock.now());
            break;
        case Ending::lastConfirmation:
            // The end comes from the confirmation, not from the time shown. Confirmed at 45 s and
            // stopped at 55 s, the entry keeps 45 s; never confirmed, it ends at its own start and
            // is deleted.
            tracker->stopAtLastConfirmation();
            break;
        }

        ASSERT_EQ(tracker.events.size(), 1u);
        // A stop sends its own event, while a switch reports the closed entry as `previous` of the
        // start. The pointer is null for the other kind of event, which is what picks the branch.
        const std::optional<TimeEntry> closed = tracker.events[0].stopped()
                                                    ? std::optional(tracker.events[0].stopped()->entry)
                                                    : tracker.events[0].started()->previous;
        ASSERT_TRUE(closed);
        ASSERT_TRUE(closed->end);
        if (c.kept) {
            EXPECT_EQ(closed->end, running.start.addMSecs(c.kept->count()));
            EXPECT_EQ(tracker.store.find(running.id), closed);
        } else {
            EXPECT_EQ(tracker.store.find(running.id), std::nullopt);
        }
    }
}

TEST(TimeTrackerTest, ListenersSeeTheChangeAlreadyMade) {
    Rig tracker;
    std::vector<std::tuple<bool, qint64, qsizetype>> seen; // running?, revision, stored entries
    QObject::connect(
        tracker.tracker.get(), &TimeTracker::events, tracker.tracker.get(),
        [&](const TrackerEvent&) {
            // Read from inside the listener, so the values show the state at the moment the event
            // is sent: current entry, revision and store must all be up to date by then.
            seen.emplace_back(tracker->isRunning(), tracker->revision(), tracker.store.entries().size());
        },
        Qt::DirectConnection);

    tracker->start(makeTask("A"), EntryOrigin::menuBar, ChangeCause::local);
    // Long enough for the stop to keep the entry; under ten seconds the second tuple would count
    // no stored entry.
    tracker.scheduler.advance(1min);
    tracker->stop(tracker.clock.now(), ChangeCause::local);
    tracker->start(makeTask("B"), EntryOrigin::menuBar, ChangeCause::local);
    tracker->discard(ChangeCause::local);

    // Start A gives one running entry; its stop keeps it; start B makes two; discarding B leaves A
    // alone. The revision grows by one at each step.
    const std::vector<std::tuple<bool, qint64, qsizetype>> expected{
        {true, 1, 1}, {false, 2, 1}, {true, 3, 2}, {false, 4, 1}};
    EXPECT_EQ(seen, expected);
}

TEST(TimeTrackerTest, DiscardingRemovesTheRunningEntryAndAnnouncesItWithoutEnd) {
    Rig tracker;
    const TimeEntry running = tracker.startFresh("A");
    // Five minutes is far above the limit for keeping an entry, so its removal is due to the
    // discard and not to its length.
    tracker.scheduler.advance(5min);

    tracker->discard(ChangeCause::local);

    EXPECT_EQ(tracker->current(), std::nullopt);
    EXPECT_TRUE(tracker.store.entries().isEmpty());
    EXPECT_EQ(tracker->revision(), 2);
    ASSERT_EQ(tracker.events.size(), 1u);
    ASSERT_TRUE(tracker.events[0].discarded());
    // The entry is sent just as it was while running. Having no end is what sets it apart from a
    // stopped one.
    EXPECT_EQ(tracker.events[0].discarded()->entry, running);
    EXPECT_EQ(tracker.events[0].discarded()->cause, ChangeCause::local);
}

TEST(TimeTrackerTest, ConfirmingRecordsAFreshTimeAndStoppingThereDropsTheRest) {
    struct Case {
        const char* name;
        std::chrono::milliseconds confirmedAfter;
        bool kept;
    };
    for (const Case& c : {Case{"confirmed after 5 s", 5s, false}, Case{"confirmed after 30 s", 30s, true}}) {
        SCOPED_TRACE(c.name);
        Rig tracker;
        const TimeEntry running = tracker.startFresh("A");
        // The clock moves without a tick: the confirmation reads the time afresh, not the published `now`.
        tracker.clock.advance(c.confirmedAfter);
        tracker->confirm();

        const QDateTime confirmedAt = running.start.addMSecs(c.confirmedAfter.count());
        EXPECT_EQ(tracker->current()->lastConfirmedAt, confirmedAt);
        EXPECT_EQ(tracker.store.find(running.id), tracker->current());
        // A confirmation is stored at once, but it is neither a revision nor an event: the work
        // goes on unchanged, and only the time it can be cut back to has moved.
        EXPECT_EQ(tracker.store.writes, QStringList{"upsert A"});
        EXPECT_EQ(tracker->revision(), 1);
        EXPECT_TRUE(tracker.events.empty());
        // `now` lags until the next tick, so this is negative for a moment.
        EXPECT_DOUBLE_EQ(tracker->sinceLastConfirmation(), -c.confirmedAfter.count() / 1000.0);

        // Ten more minutes pass, and the ticks bring the published time up to date. None of that
        // time may count, since the stop goes back to the confirmation.
        tracker.scheduler.advance(10min);
        tracker->stopAtLastConfirmation();

        ASSERT_EQ(tracker.events.size(), 1u);
        ASSERT_TRUE(tracker.events[0].stopped());
        EXPECT_EQ(tracker.events[0].stopped()->entry.end, confirmedAt);
        EXPECT_EQ(tracker.events[0].stopped()->cause, ChangeCause::local);
        // The ten-second limit applies to the shortened entry: confirmed after 5 s it is deleted
        // although it ran for over ten minutes, and confirmed after 30 s it stays.
        EXPECT_EQ(tracker.store.find(running.id).has_value(), c.kept);
        EXPECT_EQ(tracker->revision(), 2);
    }
}

TEST(TimeTrackerTest, OperationsOnTheRunningEntryDoNothingWhenIdle) {
    // The stored entry has an end, so the tracker does not take it up as current and begins idle
    // with revision 0.
    Rig tracker(madrid(2026, 3, 2, 9, 0),
                {makeEntry("old", madrid(2026, 3, 2, 7, 0), madrid(2026, 3, 2, 8, 0))});

    tracker->stop(tracker.clock.now(), ChangeCause::local);
    tracker->stopAtLastConfirmation();
    tracker->discard(ChangeCause::remote);
    tracker->confirm();
    // 7:30 lies inside the stored entry from 7:00 to 8:00. If this call acted while idle, it would
    // cut that entry and show up among the writes.
    tracker->adjustStart(madrid(2026, 3, 2, 7, 30));
    tracker->setRemoteId(QStringLiteral("R"));

    EXPECT_TRUE(tracker.store.writes.isEmpty());
    EXPECT_TRUE(tracker.events.empty());
    EXPECT_EQ(tracker->revision(), 0);
    EXPECT_EQ(tracker->current(), std::nullopt);
    EXPECT_EQ(tracker->elapsed(), 0.0);
    EXPECT_EQ(tracker->sinceLastConfirmation(), 0.0);
    EXPECT_EQ(tracker->earliestAdjustableStart(), std::nullopt);
}

TEST(TimeTrackerTest, AdjustingTheStartToItsOwnStartWritesAndSendsNothing) {
    Rig tracker;
    const TimeEntry running = tracker.startFresh("A");
    tracker.scheduler.advance(1min);

    tracker->adjustStart(running.start);

    // Comparing the whole entry also shows that it was not marked as having an edited start.
    EXPECT_EQ(tracker->current(), running);
    EXPECT_TRUE(tracker.store.writes.isEmpty());
    EXPECT_TRUE(tracker.events.empty());
    EXPECT_EQ(tracker->revision(), 1);
}

TEST(TimeTrackerTest, AdjustingTheStartTrimsAndRemovesCoveredEntriesInOrder) {
    // With the new start at 8:45, `cut` straddles it and loses its last five minutes, `covered`
    // begins at 8:46 and goes entirely, and `before` ended at 7:30 and is left alone.
    const TimeEntry cut = makeEntry("cut", madrid(2026, 3, 2, 8, 0), madrid(2026, 3, 2, 8, 50));
    const TimeEntry covered = makeEntry("covered", madrid(2026, 3, 2, 8, 46), madrid(2026, 3, 2, 8, 55));
    const TimeEntry before = makeEntry("before", madrid(2026, 3, 2, 7, 0), madrid(2026, 3, 2, 7, 30));
    Rig tracker(madrid(2026, 3, 2, 9, 0), {before, cut, covered});
    const TimeEntry running = tracker.startFresh("A");
    tracker.scheduler.advance(30min);

    tracker->adjustStart(madrid(2026, 3, 2, 8, 45));

    TimeEntry moved = running;
    moved.start = madrid(2026, 3, 2, 8, 45);
    moved.startEdited = true;
    TimeEntry trimmed = cut;
    trimmed.end = moved.start;
    EXPECT_EQ(tracker->current(), moved);
    // Earlier entries make room first and the running one is written last.
    EXPECT_EQ(tracker.store.writes, (QStringList{"upsert cut", "remove covered", "upsert A"}));
    EXPECT_EQ(tracker.store.entries(), (QList<TimeEntry>{before, trimmed, moved}));
    EXPECT_EQ(tracker->revision(), 2);
    ASSERT_EQ(tracker.events.size(), 1u);
    const auto* adjusted = tracker.events[0].startAdjusted();
    ASSERT_TRUE(adjusted);
    EXPECT_EQ(adjusted->entry, moved);
    // The event gives trimmed entries in their new form, with the end at 8:45, and removed ones as
    // they were, so a listener can carry both over without asking the store.
    EXPECT_EQ(adjusted->trimmed, QList<TimeEntry>{trimmed});
    EXPECT_EQ(adjusted->removed, QList<TimeEntry>{covered});
}

// What one action changes reaches the store in one save: a process killed between two saves would leave a
// file with no timer running (the old entry closed, the new one missing), and each save writes the whole
// history.
TEST(TimeTrackerTest, EachActionIsSavedInOneWrite) {
    const TimeEntry cut = makeEntry("cut", madrid(2026, 3, 2, 8, 0), madrid(2026, 3, 2, 8, 50));
    const TimeEntry covered = makeEntry("covered", madrid(2026, 3, 2, 8, 46), madrid(2026, 3, 2, 8, 55));
    struct Case {
        const char* name;
        std::chrono::milliseconds ran;
        // `now` is the clock's time after the entry has run, for actions that need a time relative
        // to it.
        std::function<void(TimeTracker&, const QDateTime& now)> action;
        QStringList writes;
    };
    const Case cases[] = {
        {"switching to another task",
         10min,
         [](TimeTracker& t, const QDateTime&) {
             t.start(makeTask("B"), EntryOrigin::menuBar, ChangeCause::local);
         },
         {"upsert A", "upsert B"}},
        {"starting another task drops a running one too short to keep",
         5s,
         [](TimeTracker& t, const QDateTime&) {
             t.start(makeTask("B"), EntryOrigin::menuBar, ChangeCause::local);
         },
         {"remove A", "upsert B"}},
        {"taking over a ClickUp timer",
         10min,
         [](TimeTracker& t, const QDateTime& now) {
             // The remote timer began 20 s ago, after A had already run for over nine minutes, so
             // A is still long enough to be kept.
             t.start(makeTask("B"), EntryOrigin::clickup, ChangeCause::remote, now.addSecs(-20),
                     QStringLiteral("R-1"));
         },
         {"upsert A", "upsert B"}},
        {"moving the start back over earlier entries",
         30min,
         [](TimeTracker& t, const QDateTime&) { t.adjustStart(madrid(2026, 3, 2, 8, 45)); },
         {"upsert cut", "remove covered", "upsert A"}},
        {"following ClickUp's record of the running task and its timer",
         1min,
         [](TimeTracker& t, const QDateTime&) {
             TaskRef renamed = makeTask("A");
             renamed.name = QStringLiteral("Tarea A renombrada");
             // The new name and the new remote id go out together: one written entry and one save,
             // not one for each.
             t.refreshTask(renamed, QStringLiteral("R-2"));
         },
         {"upsert A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig tracker(madrid(2026, 3, 2, 9, 0), {cut, covered});
        tracker.startFresh("A");
        tracker.scheduler.advance(c.ran);

        c.action(*tracker, tracker.clock.now());

        // `writes` names the entries touched and `saves` counts how often the store was saved. Two
        // or three entries may change, but the save must be one. startFresh has set both back, so
        // they cover the action alone.
        EXPECT_EQ(tracker.store.writes, c.writes);
        EXPECT_EQ(tracker.store.saves, 1);
    }
}

// The same on disk: one replacement of "entries.json" per action, holding the action's whole result.
TEST(TimeTrackerTest, ASwitchAndAStartCorrectionReplaceTheHistoryFileOnce) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("entries.json"));
    ManualClock clock(madrid(2026, 3, 2, 9, 0));
    ManualScheduler scheduler(clock);
    JSONEntryStore store(path, clock);
    TimeTracker tracker(store, clock, scheduler, &madridCalendar);
    // Watching begins before the first start, so the write that creates the history counts too.
    FileReplacements replacements(path);
    ASSERT_TRUE(replacements.watching());

    tracker.start(makeTask("A"), EntryOrigin::menuBar, ChangeCause::local);
    EXPECT_EQ(replacements.take(), 1);
    scheduler.advance(10min);
    tracker.start(makeTask("B"), EntryOrigin::menuBar, ChangeCause::local);
    // take() hands over the replacements since the previous take(), so each check covers a single
    // action.
    EXPECT_EQ(replacements.take(), 1);
    // Opens a new store on the same path at each call, so the checks see what is on disk and not
    // what the tracker's own store holds in memory.
    const auto stored = [&] { return JSONEntryStore(path, clock).entries(); };
    ASSERT_EQ(stored().size(), 2);
    EXPECT_EQ(stored().at(0).end, stored().at(1).start);
    EXPECT_EQ(stored().at(1), tracker.current());

    scheduler.advance(5min);
    // B began at 9:10 and A ran from 9:00 to 9:10. Moving B to 9:05 also trims A, so two entries
    // change in this one replacement.
    tracker.adjustStart(madrid(2026, 3, 2, 9, 5));
    EXPECT_EQ(replacements.take(), 1);
    EXPECT_EQ(stored(), store.entries());
}

TEST(TimeTrackerTest, RecordingARemoteIdWritesTheRunningEntryQuietly) {
    Rig tracker;
    tracker.startFresh("A");

    tracker->setRemoteId(QStringLiteral("9001"));
    EXPECT_EQ(tracker->current()->remoteId, QStringLiteral("9001"));
    EXPECT_EQ(tracker.store.entries(), QList<TimeEntry>{*tracker->current()});

    // Clearing the id is a write like setting it, so the store does not keep an id that the
    // running entry no longer has.
    tracker->setRemoteId(std::nullopt);
    EXPECT_EQ(tracker->current()->remoteId, std::nullopt);
    EXPECT_EQ(tracker.store.entries(), QList<TimeEntry>{*tracker->current()});

    EXPECT_EQ(tracker.store.writes, (QStringList{"upsert A", "upsert A"}));
    EXPECT_EQ(tracker->revision(), 1);
    EXPECT_TRUE(tracker.events.empty());
}

// What the ClickUp sync changes through the tracker besides starts and stops: ClickUp's newer record of the
// running task, and the id of a start that ClickUp answered after its entry had ended.
TEST(TimeTrackerTest, TheSyncsQuietWritesChangeOnlyTheEntryTheyName) {
    Rig tracker;
    const TimeEntry running = tracker.startFresh("A");
    TaskRef renamed = running.task;
    renamed.name = QStringLiteral("Tarea A renombrada");
    renamed.accountId = QStringLiteral("env");

    // The first call names a task that is not running, the second brings the record already held.
    // Neither may cost a save of the history.
    tracker->refreshTask(makeTask("B"));
    tracker->refreshTask(running.task);
    EXPECT_TRUE(tracker.store.writes.isEmpty()) << "another task, or the same record: nothing to write";

    // The record is taken over whole, here a new name and an environment, while the entry keeps
    // its id, start and confirmation.
    tracker->refreshTask(renamed);
    TimeEntry refreshed = running;
    refreshed.task = renamed;
    EXPECT_EQ(tracker->current(), refreshed);
    EXPECT_EQ(tracker.store.find(running.id), refreshed);
    EXPECT_EQ(tracker.store.writes, QStringList{"upsert A"});

    tracker->setLateRemoteId(running.id, QStringLiteral("R-late"));
    EXPECT_EQ(tracker->current(), refreshed) << "a running entry gets its id from setRemoteId only";

    tracker.scheduler.advance(1min);
    tracker->stop(tracker.clock.now(), ChangeCause::local);
    // Cleared after the stop, so what is counted from here on comes from the late ids.
    tracker.store.writes.clear();
    tracker->setLateRemoteId(QUuid::createUuid(), QStringLiteral("R-late"));
    EXPECT_TRUE(tracker.store.writes.isEmpty()) << "an entry that is not stored";
    // The entry has ended and has no remote id yet, the one situation in this test where a late id
    // is written. The next call finds an id in place and changes nothing, so the three calls leave
    // a single write.
    tracker->setLateRemoteId(running.id, QStringLiteral("R-late"));
    EXPECT_EQ(tracker.store.find(running.id)->remoteId, QStringLiteral("R-late"));
    tracker->setLateRemoteId(running.id, QStringLiteral("R-later"));
    EXPECT_EQ(tracker.store.find(running.id)->remoteId, QStringLiteral("R-late"))
        << "an id already there stays";
    EXPECT_EQ(tracker.store.writes, QStringList{"upsert A"});

    EXPECT_EQ(tracker->revision(), 2) << "the start and the stop only";
    ASSERT_EQ(tracker.events.size(), 1u);
    EXPECT_TRUE(tracker.events[0].stopped());
}

TEST(TimeTrackerTest, DeletingOrEndingTheRunningEntryFromTheReportsSendsNoEvent) {
    enum class Edit { deleteIt, giveItAnEnd };
    for (const Edit edit : {Edit::deleteIt, Edit::giveItAnEnd}) {
        SCOPED_TRACE(edit == Edit::deleteIt ? "delete" : "update with an end");
        Rig tracker;
        const TimeEntry running = tracker.startFresh("A");
        tracker.scheduler.advance(20min);
        TimeEntry ended = running;
        // The same entry with an end: saving it from the reports closes the timer without going
        // through stop().
        ended.end = tracker.clock.now();

        if (edit == Edit::deleteIt) {
            tracker->deleteEntry(running);
        } else {
            tracker->update(ended);
        }

        EXPECT_EQ(tracker->current(), std::nullopt);
        // The revision still grows, so whoever compares revisions notices that the timer is gone
        // although no event tells of it.
        EXPECT_EQ(tracker->revision(), 2);
        EXPECT_TRUE(tracker.events.empty());
        // A deleted entry leaves nothing behind, while the one given an end stays in the store
        // exactly as it was handed in.
        EXPECT_EQ(tracker.store.find(running.id),
                  edit == Edit::deleteIt ? std::nullopt : std::optional<TimeEntry>(ended));
    }
}

TEST(TimeTrackerTest, EditingEntriesKeepsTheRunningOneCurrentWhileItHasNoEnd) {
    const TimeEntry other = makeEntry("other", madrid(2026, 3, 2, 7, 0), madrid(2026, 3, 2, 8, 0));
    Rig tracker(madrid(2026, 3, 2, 9, 0), {other});
    TimeEntry running = tracker.startFresh("A");

    running.note = QStringLiteral("revisión");
    // The entry is current and still has no end, so the tracker must take over the edited copy;
    // otherwise its next write would bring back the entry without the note.
    tracker->update(running);
    EXPECT_EQ(tracker->current(), running);

    TimeEntry edited = other;
    edited.note = QStringLiteral("");
    tracker->update(edited);
    tracker->deleteEntry(edited);

    EXPECT_EQ(tracker->current(), running);
    EXPECT_EQ(tracker.store.entries(), QList<TimeEntry>{running});
    // The start, the two updates and the deletion each count once, also where the edited entry is
    // not the running one.
    EXPECT_EQ(tracker->revision(), 4);
    EXPECT_TRUE(tracker.events.empty());
}

TEST(TimeTrackerTest, RecentWorkListsTasksNewestFirstWithTheirEarliestDueDate) {
    const QDateTime earlierDue = madrid(2026, 3, 5, 0, 0);
    const QDateTime laterDue = madrid(2026, 3, 9, 0, 0);
    const QDateTime dueOfC = madrid(2026, 3, 4, 0, 0);
    const auto at = [](int hour, int minute) { return madrid(2026, 3, 2, hour, minute); };
    // The latest entry of A has a new name but no due date; the older ones have 9 and 5 March.
    // This shows which part of the result comes from which entry.
    TimeEntry newestA = makeEntry("A", at(12, 0), at(12, 30));
    newestA.task.name = QStringLiteral("A renombrada");
    const QList<TimeEntry> entries{
        makeEntry("A", at(8, 0), at(8, 30), laterDue),
        makeEntry("A", at(9, 0), at(9, 30), earlierDue),
        makeEntry("B", at(10, 0), at(10, 30)),
        makeEntry("C", at(11, 0), at(11, 30), dueOfC),
        newestA,
        makeEntry("B", at(13, 0), std::nullopt),
    };
    Rig tracker(at(13, 10), entries);

    // Recent work joins the entries of a task: the name from the newest and the earliest due date
    // of any of them, here 5 March.
    TaskRef mergedA = newestA.task;
    mergedA.dueDate = earlierDue;
    using Work = TimeTracker::RecentWork;
    // B runs, so it was last worked on at the present, 13:10, and comes first. A follows with
    // 12:30 and C with 11:30, and B's earlier entry does not appear separately.
    EXPECT_EQ(tracker->recentWork(20),
              (QList<Work>{
                  {makeTask("B"), at(13, 10)}, {mergedA, at(12, 30)}, {makeTask("C", dueOfC), at(11, 30)}}));
    // The limit counts tasks, not entries: A still gets the due date found in its older entries.
    EXPECT_EQ(tracker->recentWork(2), (QList<Work>{{makeTask("B"), at(13, 10)}, {mergedA, at(12, 30)}}));
    EXPECT_TRUE(tracker->recentWork(0).isEmpty());

    // recentTasks uses the same order but gives the newest record as it is, without the joined due
    // date.
    EXPECT_EQ(tracker->recentTasks(2), (QList<TaskRef>{makeTask("B"), newestA.task}));
    EXPECT_EQ(tracker->recentTasks(20), (QList<TaskRef>{makeTask("B"), newestA.task, makeTask("C", dueOfC)}));
}

TEST(TimeTrackerTest, TodayTotalCountsOnlyThePartsInsideTodaysCalendarDay) {
    struct Case {
        const char* name;
        QDateTime now;
        QList<TimeEntry> entries;
        double expected;
    };
    // In March the clock jumps from 2:00 to 3:00: x adds 1.5 h after midnight, and y from 1:45 to
    // 4:15 adds 1.5 h, not 2.5, making 3 h. In October an hour repeats, so midnight to 23:30 is
    // 24.5 h.
    const Case cases[] = {
        {"just after midnight only the part after midnight counts",
         madrid(2026, 3, 3, 0, 30),
         {makeEntry("x", madrid(2026, 3, 2, 20, 0), madrid(2026, 3, 2, 21, 0)),
          makeEntry("y", madrid(2026, 3, 2, 23, 0), std::nullopt)},
         1800},
        {"an entry ending exactly at midnight adds nothing",
         madrid(2026, 3, 3, 9, 0),
         {makeEntry("x", madrid(2026, 3, 2, 23, 0), madrid(2026, 3, 3, 0, 0)),
          makeEntry("y", madrid(2026, 3, 3, 8, 0), madrid(2026, 3, 3, 8, 0, 10))},
         10},
        {"the 23-hour day of March",
         madrid(2026, 3, 29, 4, 15),
         {makeEntry("x", madrid(2026, 3, 28, 22, 0), madrid(2026, 3, 29, 1, 30)),
          makeEntry("y", madrid(2026, 3, 29, 1, 45), std::nullopt)},
         3 * 3600},
        {"the 25-hour day of October",
         madrid(2026, 10, 25, 23, 45),
         {makeEntry("x", madrid(2026, 10, 24, 23, 0), madrid(2026, 10, 25, 23, 30))},
         24.5 * 3600},
        {"nothing tracked", madrid(2026, 3, 3, 9, 0), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An entry without an end is taken up as the running one and counts up to the case's
        // `now`.
        Rig tracker(c.now, c.entries);
        EXPECT_DOUBLE_EQ(tracker->todayTotal(), c.expected);
    }
}

TEST(TimeTrackerTest, TodayTotalFollowsThePublishedTime) {
    Rig tracker(madrid(2026, 3, 2, 23, 59, 50));
    tracker.startFresh("A");

    tracker.scheduler.advance(5s);
    EXPECT_DOUBLE_EQ(tracker->todayTotal(), 5);
    // Past midnight the running entry counts from the start of the new day.
    tracker.scheduler.advance(20s);
    // The entry has run for 25 s by now, 10 s of them before midnight, so 15 s belong to the new
    // day.
    EXPECT_DOUBLE_EQ(tracker->todayTotal(), 15);
}

TEST(TimeTrackerTest, TotalsAndRecentWorkFollowEveryChangeOfTheStoreAndTheTime) {
    // The sync writes the running entry to the store itself, past the tracker: what the tracker worked out
    // from the entries must still follow.
    const auto at = [](int hour, int minute) { return madrid(2026, 3, 2, hour, minute); };
    Rig tracker(at(12, 0), {makeEntry("A", at(9, 0), at(10, 0)), makeEntry("B", at(11, 0), std::nullopt)});
    using Work = TimeTracker::RecentWork;
    // At 12:00, A has its hour from 9:00 and the running B has one from 11:00.
    EXPECT_DOUBLE_EQ(tracker->todayTotal(), 2 * 3600);
    EXPECT_EQ(tracker->recentWork(5), (QList<Work>{{makeTask("B"), at(12, 0)}, {makeTask("A"), at(10, 0)}}));
    // B has no end yet, so the last activity to have ended is A's, although B was worked on later.
    EXPECT_EQ(tracker->lastActivityEnd(), at(10, 0));

    // Time alone moves what the running entry adds, and when it was last worked on.
    tracker.scheduler.advance(60s);
    EXPECT_DOUBLE_EQ(tracker->todayTotal(), 2 * 3600 + 60);
    EXPECT_EQ(tracker->recentWork(5).value(0), (Work{makeTask("B"), at(12, 1)}));

    const TimeEntry closedB = makeEntry("B", at(11, 0), at(11, 30));
    TimeEntry renamedB = closedB;
    // With the id of the stored B the upsert replaces that entry; under its own id it would add a
    // second one.
    renamedB.id = tracker.store.entries().at(1).id;
    renamedB.task.name = QStringLiteral("B renombrada");
    tracker.store.upsert(renamedB);
    tracker.store.upsert(makeEntry("C", at(7, 0), at(8, 0)));
    // A gives 1 h, B now half an hour and C, added at 7:00, another hour. A sum remembered from
    // before these writes would still say 2 h and a minute.
    EXPECT_DOUBLE_EQ(tracker->todayTotal(), 2.5 * 3600);
    EXPECT_EQ(
        tracker->recentWork(5),
        (QList<Work>{{renamedB.task, at(11, 30)}, {makeTask("A"), at(10, 0)}, {makeTask("C"), at(8, 0)}}));
    EXPECT_EQ(tracker->recentWork(1), (QList<Work>{{renamedB.task, at(11, 30)}}));
    EXPECT_EQ(tracker->lastActivityEnd(), at(11, 30));

    tracker.store.remove(renamedB.id);
    // Without B, the hours of A and C remain. Removal has to reach the figures just as an added or
    // changed entry does.
    EXPECT_DOUBLE_EQ(tracker->todayTotal(), 2 * 3600);
    EXPECT_EQ(tracker->recentWork(5), (QList<Work>{{makeTask("A"), at(10, 0)}, {makeTask("C"), at(8, 0)}}));
    EXPECT_EQ(tracker->lastActivityEnd(), at(10, 0));
}

TEST(TimeTrackerTest, EarliestAdjustableStartIsTodaysStartOrAnEarlierOwnStart) {
    struct Case {
        const char* name;
        QDateTime start;
        QDateTime expected;
    };
    // The limit is midnight today, unless the entry itself began earlier: one from 23:00 yesterday
    // may keep that start but go no further back.
    const Case cases[] = {
        {"begun today", madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 0, 0)},
        {"begun yesterday", madrid(2026, 3, 1, 23, 0), madrid(2026, 3, 1, 23, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig tracker(madrid(2026, 3, 2, 10, 0), {makeEntry("A", c.start, std::nullopt)});
        EXPECT_EQ(tracker->earliestAdjustableStart(), c.expected);
    }
}

TEST(TimeTrackerTest, LastActivityEndIsTheLatestEndOfAnyStoredEntry) {
    EXPECT_EQ(Rig()->lastActivityEnd(), std::nullopt);
    Rig onlyRunning(madrid(2026, 3, 2, 9, 0), {makeEntry("A", madrid(2026, 3, 2, 8, 0), std::nullopt)});
    EXPECT_EQ(onlyRunning->lastActivityEnd(), std::nullopt);

    // The entry that started later, `short`, ended at 10:00, so the answer cannot be taken from
    // the last entry to start: `long` ended at 12:00. The running one has no end and does not
    // count.
    Rig tracker(madrid(2026, 3, 2, 13, 0),
                {makeEntry("long", madrid(2026, 3, 2, 8, 0), madrid(2026, 3, 2, 12, 0)),
                 makeEntry("short", madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0)),
                 makeEntry("running", madrid(2026, 3, 2, 12, 30), std::nullopt)});
    EXPECT_EQ(tracker->lastActivityEnd(), madrid(2026, 3, 2, 12, 0));
}

TEST(TimeTrackerTest, TicksOnceASecondAndStopsTickingWhenGone) {
    ManualClock clock(madrid(2026, 3, 2, 9, 0));
    ManualScheduler scheduler(clock);
    // The clock, the scheduler and the store live outside the block, so the scheduler can still be
    // asked about its timers once the tracker is gone.
    InMemoryEntryStore store;
    {
        TimeTracker tracker(store, clock, scheduler, &madridCalendar);
        int published = 0;
        QObject::connect(&tracker, &TimeTracker::nowChanged, [&] { ++published; });
        EXPECT_EQ(scheduler.repeatingIntervals(), std::vector<Milliseconds>{1000ms});

        scheduler.advance(2500ms);
        // In 2.5 s the ticker fires at 1 s and at 2 s. The published time is that of the last
        // tick, 9:00:02, and not the clock's present.
        EXPECT_EQ(published, 2);
        EXPECT_EQ(tracker.now(), madrid(2026, 3, 2, 9, 0, 2));
    }
    // A timer left behind would call into a tracker that no longer exists at the next advance.
    EXPECT_EQ(scheduler.activeTimers(), 0);
}

TEST(TimeTrackerTest, ResumesTheEntryLeftRunningAtTheLastLaunchWithoutAnEvent) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("entries.json"));
    ManualClock clock(madrid(2026, 3, 2, 9, 0));
    ManualScheduler scheduler(clock);
    TimeEntry leftRunning;
    {
        // The block plays the first run of the application: at its end the tracker and its store
        // are destroyed, and the file is what remains.
        JSONEntryStore store(path, clock);
        TimeTracker tracker(store, clock, scheduler, &madridCalendar);
        tracker.start(makeTask("A"), EntryOrigin::menuBar, ChangeCause::local);
        scheduler.advance(20min);
        tracker.start(makeTask("B"), EntryOrigin::menuBar, ChangeCause::local);
        leftRunning = *tracker.current();
    }
    // The process was gone for two hours.
    clock.advance(2h);

    // A new store reads the history from the file, and the new tracker finds in it the entry
    // without an end.
    JSONEntryStore store(path, clock);
    TimeTracker tracker(store, clock, scheduler, &madridCalendar);
    int events = 0;
    QObject::connect(&tracker, &TimeTracker::events, [&] { ++events; });

    EXPECT_EQ(tracker.current(), leftRunning);
    // The revision is not stored. It counts the changes of this tracker, and taking up a stored
    // entry is not one.
    EXPECT_EQ(tracker.revision(), 0);
    // B began at 9:20 and it is now 11:20. The time while no process ran counts, as the length is
    // taken from the stored start.
    EXPECT_DOUBLE_EQ(tracker.elapsed(), 2 * 3600);
    scheduler.advance(3s);
    EXPECT_DOUBLE_EQ(tracker.elapsed(), 2 * 3600 + 3);
    EXPECT_EQ(events, 0);
    // Resuming adds nothing: A with its end and B still running are the two entries from the first
    // run.
    EXPECT_EQ(store.entries().size(), 2);
}

} // namespace
