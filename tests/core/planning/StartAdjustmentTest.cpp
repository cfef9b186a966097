/*
 * Checks what follows when a running entry is given a new start. StartAdjustment::plan limits the
 * wished time, updates the entry and sorts out the entries that the moved one now covers. The
 * tests look at the three parts of its result: the running entry, the entries cut short and the
 * entries to remove. The first tests settle the limits and the confirmation time, the later ones
 * the neighbours and their order. Most times lie around the fixture's now, 11:00 on 6 May 2025 in
 * Madrid.
 */
#include "models/StartAdjustment.h"
#include "EntryFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

// GoogleTest builds a new fixture object for each test, so nothing set up here carries over from
// one test to the next.
class StartAdjustmentTest : public ::testing::Test {
protected:
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    const TaskRef task = makeTask("t1", "Informe");
    const QDateTime now = local(madrid, 2025, 5, 6, 11);
    const QDateTime startOfToday = local(madrid, 2025, 5, 6, 0);

    // Confirmed at its own start, so lastConfirmedAt is present unless a test changes it.
    TimeEntry runningSince(const QDateTime& start) const {
        TimeEntry running = makeEntry(task, start, std::nullopt);
        running.lastConfirmedAt = start;
        return running;
    }

    // Keeps the list's order, so comparing ids checks membership and order at once.
    static QList<QUuid> ids(const QList<TimeEntry>& entries) {
        QList<QUuid> result;
        for (const TimeEntry& entry : entries) {
            result.append(entry.id);
        }
        return result;
    }
};

} // namespace

// The wish is held between earliestStart and now. Begun today at 09:00 and wished for yesterday at
// 22:00, the entry starts at 00:00 today. Begun yesterday at 23:00 with the same wish, it stays at
// 23:00, because its own start is then the limit.
TEST_F(StartAdjustmentTest, NewStartIsKeptBetweenTheEarliestStartAndNow) {
    const struct {
        const char* what;
        QDateTime runningStart;
        QDateTime wish;
        QDateTime expected;
    } cases[] = {
        {"a wish after now gives now", local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 12), now},
        {"begun today, wished yesterday: start of today", local(madrid, 2025, 5, 6, 9),
         local(madrid, 2025, 5, 5, 22), startOfToday},
        {"begun yesterday, wished earlier: its own start", local(madrid, 2025, 5, 5, 23),
         local(madrid, 2025, 5, 5, 22), local(madrid, 2025, 5, 5, 23)},
        {"a later wish moves it forward", local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 10),
         local(madrid, 2025, 5, 6, 10)},
        {"an unchanged start still comes back", local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 9),
         local(madrid, 2025, 5, 6, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeEntry running = runningSince(c.runningStart);
        // The running entry is in the list as well, and its own move must neither cut nor remove
        // it, hence the two empty lists below.
        const auto result = StartAdjustment::plan(c.wish, running, {running}, now, calendar);
        EXPECT_EQ(result.running.start, c.expected);
        // Set even if the start ends up where it was, so the flag does not tell whether the time
        // really changed.
        EXPECT_EQ(result.running.startEdited, true);
        EXPECT_EQ(result.running.id, running.id);
        EXPECT_FALSE(result.running.end.has_value());
        EXPECT_TRUE(result.trimmed.isEmpty());
        EXPECT_TRUE(result.removed.isEmpty());
    }
}

TEST_F(StartAdjustmentTest, EarliestStartFollowsTheCalendarDay) {
    // The limit is the earlier of the entry's own start and the start of now's day. Begun today,
    // an entry can go back to midnight; begun on an earlier day, it cannot go back at all.
    EXPECT_EQ(StartAdjustment::earliestStart(runningSince(local(madrid, 2025, 5, 6, 9)), calendar, now),
              startOfToday);
    EXPECT_EQ(StartAdjustment::earliestStart(runningSince(local(madrid, 2025, 5, 4, 9)), calendar, now),
              local(madrid, 2025, 5, 4, 9));
    // On the day the clocks go forward, the day still starts at midnight; in Santiago it starts at 01:00.
    EXPECT_EQ(StartAdjustment::earliestStart(runningSince(local(madrid, 2025, 3, 30, 9)), calendar,
                                             local(madrid, 2025, 3, 30, 10)),
              utc(2025, 3, 29, 23));
    // 01:00 in Santiago is at UTC-3 after the jump, which makes 04:00 UTC. Midnight in Madrid, in
    // the case above, is still at UTC+1, which makes 23:00 UTC on the day before.
    EXPECT_EQ(StartAdjustment::earliestStart(runningSince(local(santiago, 2025, 9, 7, 9)),
                                             Calendar::fixed("America/Santiago"),
                                             local(santiago, 2025, 9, 7, 10)),
              utc(2025, 9, 7, 4));
}

// The later of the old confirmation and the new start wins. With 09:30 confirmed, a start at 10:00
// raises it to 10:00, since an entry cannot be confirmed before it begins; a start at 08:00 leaves
// it at 09:30.
TEST_F(StartAdjustmentTest, ConfirmationIsRaisedToTheNewStartButNeverLowered) {
    TimeEntry running = runningSince(local(madrid, 2025, 5, 6, 9));
    running.lastConfirmedAt = local(madrid, 2025, 5, 6, 9, 30);
    EXPECT_EQ(StartAdjustment::plan(local(madrid, 2025, 5, 6, 10), running, {}, now, calendar)
                  .running.lastConfirmedAt,
              local(madrid, 2025, 5, 6, 10));
    EXPECT_EQ(StartAdjustment::plan(local(madrid, 2025, 5, 6, 8), running, {}, now, calendar)
                  .running.lastConfirmedAt,
              local(madrid, 2025, 5, 6, 9, 30));
    // An absent confirmation stays absent and is not filled in from the new start.
    running.lastConfirmedAt.reset();
    EXPECT_EQ(StartAdjustment::plan(local(madrid, 2025, 5, 6, 10), running, {}, now, calendar)
                  .running.lastConfirmedAt,
              std::nullopt);
}

// The moved entry covers 09:00 up to now, 11:00. A closed entry that began earlier and reaches
// into that range is cut to end at 09:00; one that begins at 09:00 or later but before 11:00 is
// removed. Merely touching 09:00 with its end does not count as covered.
TEST_F(StartAdjustmentTest, CoveredEntriesAreTrimmedOrRemovedAndTheRestLeftAlone) {
    const TimeEntry running = runningSince(local(madrid, 2025, 5, 6, 10, 30));
    const QDateTime s = local(madrid, 2025, 5, 6, 9);
    const TaskRef other = makeTask("t2", "Otra");

    TimeEntry crossing = makeEntry(other, local(madrid, 2025, 5, 6, 8), local(madrid, 2025, 5, 6, 9, 30));
    // Gives the flag a value that would show a change if plan marked trimmed entries as edited,
    // the way it marks the running one.
    crossing.startEdited = false;
    const TimeEntry endsAtS = makeEntry(other, local(madrid, 2025, 5, 6, 8), s);
    const TimeEntry startsAtS = makeEntry(other, s, local(madrid, 2025, 5, 6, 9, 45));
    const TimeEntry inside =
        makeEntry(other, local(madrid, 2025, 5, 6, 9, 50), local(madrid, 2025, 5, 6, 10, 20));
    const TimeEntry beforeS =
        makeEntry(other, local(madrid, 2025, 5, 6, 7), local(madrid, 2025, 5, 6, 8, 30));
    // Begins inside the covered range but has no end, and is left out of both lists.
    const TimeEntry otherRunning = makeEntry(other, local(madrid, 2025, 5, 6, 9, 15), std::nullopt);
    // Begins at or after now: the moved entry never reaches it (an entry added by hand for later, or a
    // clock that went back).
    const TimeEntry atNow = makeEntry(other, now, local(madrid, 2025, 5, 6, 12));
    const TimeEntry afterNow = makeEntry(other, local(madrid, 2025, 5, 6, 13), local(madrid, 2025, 5, 6, 14));
    // Removed whole although it ends after now and began after the running entry's old start of
    // 10:30: only its start, 10:45, decides, and the part beyond 11:00 is not kept.
    const TimeEntry acrossNow =
        makeEntry(other, local(madrid, 2025, 5, 6, 10, 45), local(madrid, 2025, 5, 6, 11, 30));

    // Not in time order, so plan cannot count on sorted input.
    const QList<TimeEntry> entries{afterNow, crossing, endsAtS,      running, startsAtS,
                                   inside,   beforeS,  otherRunning, atNow,   acrossNow};
    const auto result = StartAdjustment::plan(s, running, entries, now, calendar);

    EXPECT_EQ(result.running.start, s);
    ASSERT_EQ(result.trimmed.size(), 1);
    // A copy with only the end changed, so the comparison also shows that no other field was
    // touched.
    TimeEntry expectedCut = crossing;
    expectedCut.end = s;
    EXPECT_EQ(result.trimmed[0], expectedCut); // its own startEdited untouched
    EXPECT_EQ(ids(result.removed), (QList<QUuid>{startsAtS.id, inside.id, acrossNow.id}));
    // Compared in full: a removed entry comes back with its original times.
    EXPECT_EQ(result.removed[0], startsAtS);
}

TEST_F(StartAdjustmentTest, ListsKeepTheOrderOfTheEntriesGiven) {
    const TimeEntry running = runningSince(local(madrid, 2025, 5, 6, 10, 30));
    const TaskRef other = makeTask("t2", "Otra");
    // laterA at 10:00 is passed before earlierB at 09:30, and cutC at 08:00 before cutD at 07:00,
    // so sorting by start would swap both pairs.
    const TimeEntry laterA =
        makeEntry(other, local(madrid, 2025, 5, 6, 10), local(madrid, 2025, 5, 6, 10, 10));
    const TimeEntry earlierB =
        makeEntry(other, local(madrid, 2025, 5, 6, 9, 30), local(madrid, 2025, 5, 6, 9, 40));
    const TimeEntry cutC = makeEntry(other, local(madrid, 2025, 5, 6, 8), local(madrid, 2025, 5, 6, 9, 10));
    const TimeEntry cutD = makeEntry(other, local(madrid, 2025, 5, 6, 7), local(madrid, 2025, 5, 6, 9, 5));
    // The running entry is not in this list; plan takes it from its own argument. Removed and
    // trimmed entries alternate in the input, and each result list keeps its own part of that
    // order.
    const auto result = StartAdjustment::plan(local(madrid, 2025, 5, 6, 9), running,
                                              {laterA, cutC, earlierB, cutD}, now, calendar);
    EXPECT_EQ(ids(result.removed), (QList<QUuid>{laterA.id, earlierB.id}));
    EXPECT_EQ(ids(result.trimmed), (QList<QUuid>{cutC.id, cutD.id}));
}
