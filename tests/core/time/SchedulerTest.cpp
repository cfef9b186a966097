/*
 * Drives timers by hand and checks what fires, when and in which order, without waiting on real
 * time. A ManualScheduler moves the ManualClock it was built on, and the timed callbacks read that
 * same clock to record when they ran. The later tests need no scheduler: they check how an
 * interval becomes a timer's int, and where days and weeks begin in fixed zones.
 */
#include "time/Scheduler.h"
#include "ManualScheduler.h"
#include "time/Calendar.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace std::chrono_literals;
using tavril::Calendar;
using tavril::testing::ManualClock;
using tavril::testing::ManualScheduler;

TEST(ManualSchedulerTest, FiresRepeatingAndSingleShotsInTimeOrderAtTheirDueTimes) {
    ManualClock clock;
    const QDateTime start = clock.now();
    ManualScheduler scheduler(clock);
    std::vector<std::pair<QString, qint64>> fired;
    // The returned handle has to be held, since a dropped one no longer fires.
    auto tick =
        scheduler.repeat(1000ms, 100ms, [&] { fired.emplace_back("tick", start.msecsTo(clock.now())); });
    auto once = scheduler.after(1500ms, [&] { fired.emplace_back("once", start.msecsTo(clock.now())); });

    // Ticks fall due at 1000 and 2000 and the single shot at 1500; the next tick, at 3000, lies
    // past the end. The clock still finishes at 2500, not at the last firing.
    scheduler.advance(2500ms);

    const std::vector<std::pair<QString, qint64>> expected{{"tick", 1000}, {"once", 1500}, {"tick", 2000}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(start.msecsTo(clock.now()), 2500);
    EXPECT_FALSE(once->isActive());
    EXPECT_TRUE(tick->isActive());
}

TEST(ManualSchedulerTest, DestroyedOrCancelledHandlesNeverFire) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    int count = 0;
    auto kept = scheduler.repeat(1000ms, 0ms, [&] { ++count; });
    {
        // Adding 100 makes a stray firing stand out: the final count would be 101 or more instead
        // of 1.
        auto dropped = scheduler.repeat(1000ms, 0ms, [&] { count += 100; });
    }
    scheduler.advance(1000ms);
    kept->cancel();
    scheduler.advance(5000ms);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(scheduler.activeTimers(), 0);
}

TEST(ManualSchedulerTest, PostedActionsRunOnTheNextTurnOnly) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    QStringList order;
    scheduler.post([&] {
        order << "first";
        scheduler.post([&] { order << "nested"; });
    });
    EXPECT_TRUE(order.isEmpty());
    // One call also drains what a running action posts, so the nested one needs no second call.
    scheduler.runPosted();
    EXPECT_EQ(order, (QStringList{"first", "nested"}));
}

TEST(QtSchedulerTest, IntervalsBeyondWhatATimerHoldsAreCappedNeverWrapped) {
    using tavril::Milliseconds;
    using tavril::QtScheduler;
    const std::pair<Milliseconds, int> cases[] = {
        {1000ms, 1000},
        {0ms, 0},
        {Milliseconds(-5), 0},
        {Milliseconds(2147483647), 2147483647},
        // 4,294,968 s wrapped into a timer of 704 ms.
        {Milliseconds(4294968000), 2147483647},
        {Milliseconds(std::numeric_limits<Milliseconds::rep>::max()), 2147483647},
    };
    for (const auto& [interval, expected] : cases) {
        EXPECT_EQ(QtScheduler::timerInterval(interval), expected) << interval.count();
    }
}

TEST(CalendarTest, DaysFollowTheZonesMidnightsAcrossDaylightSavingChanges) {
    const Calendar madrid = Calendar::fixed("Europe/Madrid");
    // 29 March 2026: clocks go from 02:00 to 03:00 in Madrid, so that day lasts 23 hours.
    const QDateTime noon(QDate(2026, 3, 29), QTime(12, 0), QTimeZone("Europe/Madrid"));
    // Midnight on the 29th is 23:00 UTC the day before, at UTC+1; the next is 22:00 UTC, at UTC+2.
    EXPECT_EQ(madrid.startOfDay(noon).secsTo(madrid.startOfNextDay(noon)), 23 * 3600);
    EXPECT_EQ(madrid.startOfDay(noon), QDateTime(QDate(2026, 3, 28), QTime(23, 0), QTimeZone::utc()));

    // Santiago moves its clocks at midnight: on 6 September 2026 the day starts at 01:00.
    const Calendar santiago = Calendar::fixed("America/Santiago");
    const QDateTime morning(QDate(2026, 9, 6), QTime(10, 0), QTimeZone("America/Santiago"));
    EXPECT_EQ(santiago.startOfDay(morning).toTimeZone(QTimeZone("America/Santiago")).time(), QTime(1, 0));
}

TEST(CalendarTest, WeeksStartOnTheCalendarsFirstDay) {
    const QDate wednesday(2026, 12, 16);
    EXPECT_EQ(Calendar::fixed("UTC", std::nullopt, Qt::Monday).startOfWeek(wednesday), QDate(2026, 12, 14));
    EXPECT_EQ(Calendar::fixed("UTC", std::nullopt, Qt::Sunday).startOfWeek(wednesday), QDate(2026, 12, 13));
    // A day that already opens its week maps to itself, not to the 6th.
    EXPECT_EQ(Calendar::fixed("UTC", std::nullopt, Qt::Sunday).startOfWeek(QDate(2026, 12, 13)),
              QDate(2026, 12, 13));
}
