/*
 * Pins how a report period maps to a raw value, a Spanish label and a time interval. The first
 * test pairs the list of periods with a table by position and turns each raw value back into its
 * period. The second hands interval() a period, a moment and a calendar with a fixed zone and
 * first weekday, then compares both ends with UTC instants, mainly around clock changes and unit
 * boundaries. The last covers inputs that have no interval. The moment is an argument, so the
 * expected values do not depend on the day the tests run.
 */
#include "reports/ReportPeriod.h"
#include "EntryFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

TEST(ReportPeriodTest, CasesRawValuesAndLabels) {
    const std::pair<const char*, const char*> expected[] = {
        {"today", "Hoy"},
        {"yesterday", "Ayer"},
        {"thisWeek", "Esta semana"},
        {"lastWeek", "Semana pasada"},
        {"thisMonth", "Este mes"},
        {"lastMonth", "Mes pasado"},
        {"custom", "Personalizado"},
    };
    // Rows pair with periods by index, so their order matters. ASSERT ends the test on a size
    // mismatch, before the loop could read past the end of the table.
    ASSERT_EQ(allReportPeriods.size(), std::size(expected));
    for (size_t i = 0; i < allReportPeriods.size(); ++i) {
        EXPECT_EQ(rawValue(allReportPeriods[i]), expected[i].first);
        EXPECT_EQ(label(allReportPeriods[i]), expected[i].second);
        // The way back must give the same period, which also means that no two periods can share a
        // raw value.
        EXPECT_EQ(reportPeriodFromRawValue(QString::fromUtf8(expected[i].first)), allReportPeriods[i]);
    }
    // Matching is case-sensitive, and unknown or empty text gives nullopt rather than a default
    // period.
    EXPECT_EQ(reportPeriodFromRawValue(u"Today"), std::nullopt);
    EXPECT_EQ(reportPeriodFromRawValue(u"ThisWeek"), std::nullopt);
    EXPECT_EQ(reportPeriodFromRawValue(u""), std::nullopt);
}

TEST(ReportPeriodTest, IntervalsAreWholeCalendarUnitsOfTheZone) {
    const Calendar mondayFirst = Calendar::fixed("Europe/Madrid", std::nullopt, Qt::Monday);
    const Calendar sundayFirst = Calendar::fixed("Europe/Madrid", std::nullopt, Qt::Sunday);
    const Calendar chile = Calendar::fixed("America/Santiago", std::nullopt, Qt::Monday);
    // Expected ends are in UTC to make the offset visible. Madrid's midnight is 23:00 UTC of the
    // day before in winter (UTC+1) and 22:00 in summer (UTC+2). So 30 March 2025 runs from the
    // 29th at 23:00 to the 30th at 22:00, which is 23 hours; adding a flat 24 hours to the start
    // would miss the end by one.
    const struct {
        const char* what;
        Calendar calendar;
        QDateTime now;
        ReportPeriod period;
        QDateTime start;
        // Exclusive: the instant the next unit starts. The first "yesterday" row ends at 22:00 UTC
        // on 30 March, exactly where the "today" row begins.
        QDateTime end;
    } cases[] = {
        // Monday 31 March 2025, the day after Madrid's clocks went forward.
        {"today after the change", mondayFirst, local(madrid, 2025, 3, 31, 10), ReportPeriod::today,
         utc(2025, 3, 30, 22), utc(2025, 3, 31, 22)},
        {"yesterday is 23 hours", mondayFirst, local(madrid, 2025, 3, 31, 10), ReportPeriod::yesterday,
         utc(2025, 3, 29, 23), utc(2025, 3, 30, 22)},
        {"week from Monday", mondayFirst, local(madrid, 2025, 3, 31, 10), ReportPeriod::thisWeek,
         utc(2025, 3, 30, 22), utc(2025, 4, 6, 22)},
        {"last week holds the short day", mondayFirst, local(madrid, 2025, 3, 31, 10), ReportPeriod::lastWeek,
         utc(2025, 3, 23, 23), utc(2025, 3, 30, 22)},
        {"week from Sunday", sundayFirst, local(madrid, 2025, 3, 31, 10), ReportPeriod::thisWeek,
         utc(2025, 3, 29, 23), utc(2025, 4, 5, 22)},
        {"last week from Sunday", sundayFirst, local(madrid, 2025, 3, 31, 10), ReportPeriod::lastWeek,
         utc(2025, 3, 22, 23), utc(2025, 3, 29, 23)},
        {"Sunday-first week on a Sunday", sundayFirst, local(madrid, 2025, 3, 30, 12), ReportPeriod::thisWeek,
         utc(2025, 3, 29, 23), utc(2025, 4, 5, 22)},
        {"Monday-first week on a Sunday", mondayFirst, local(madrid, 2025, 3, 30, 12), ReportPeriod::thisWeek,
         utc(2025, 3, 23, 23), utc(2025, 3, 30, 22)},
        {"month across the change", mondayFirst, local(madrid, 2025, 3, 31, 10), ReportPeriod::thisMonth,
         utc(2025, 2, 28, 23), utc(2025, 3, 31, 22)},
        {"31 March: last month is February", mondayFirst, local(madrid, 2025, 3, 31, 23, 59),
         ReportPeriod::lastMonth, utc(2025, 1, 31, 23), utc(2025, 2, 28, 23)},
        {"31 January: last month is December", mondayFirst, local(madrid, 2025, 1, 31, 12),
         ReportPeriod::lastMonth, utc(2024, 11, 30, 23), utc(2024, 12, 31, 23)},
        {"leap February", mondayFirst, local(madrid, 2024, 3, 31, 12), ReportPeriod::lastMonth,
         utc(2024, 1, 31, 23), utc(2024, 2, 29, 23)},
        {"autumn day is 25 hours", mondayFirst, local(madrid, 2025, 10, 26, 12), ReportPeriod::today,
         utc(2025, 10, 25, 22), utc(2025, 10, 26, 23)},
        // Santiago moves its clocks at midnight: 7 September 2025 begins at 01:00 and lasts 23 hours.
        {"day starting at one", chile, local(santiago, 2025, 9, 7, 12), ReportPeriod::today,
         utc(2025, 9, 7, 4), utc(2025, 9, 8, 3)},
        {"day before it", chile, local(santiago, 2025, 9, 7, 12), ReportPeriod::yesterday, utc(2025, 9, 6, 4),
         utc(2025, 9, 7, 4)},
        {"week holding it", chile, local(santiago, 2025, 9, 7, 12), ReportPeriod::thisWeek,
         utc(2025, 9, 1, 4), utc(2025, 9, 8, 3)},
        // Exact boundaries: the first instant of a day belongs to it, the one before to the day before.
        {"first instant of the day", mondayFirst, utc(2025, 3, 30, 22), ReportPeriod::today,
         utc(2025, 3, 30, 22), utc(2025, 3, 31, 22)},
        {"last millisecond of the day before", mondayFirst, utc(2025, 3, 30, 22).addMSecs(-1),
         ReportPeriod::today, utc(2025, 3, 29, 23), utc(2025, 3, 30, 22)},
        {"first instant of a month", mondayFirst, utc(2025, 2, 28, 23), ReportPeriod::thisMonth,
         utc(2025, 2, 28, 23), utc(2025, 3, 31, 22)},
        {"first instant of a month, last month", mondayFirst, utc(2025, 2, 28, 23), ReportPeriod::lastMonth,
         utc(2025, 1, 31, 23), utc(2025, 2, 28, 23)},
        {"year end", mondayFirst, local(madrid, 2026, 1, 1, 0, 30), ReportPeriod::yesterday,
         utc(2025, 12, 30, 23), utc(2025, 12, 31, 23)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = interval(c.period, c.now, c.calendar);
        // ASSERT because the checks below dereference the optional; a failure here also skips the
        // remaining rows.
        ASSERT_TRUE(result.has_value());
        // QDateTime equality compares instants, so a result expressed in the calendar's zone can
        // equal a UTC value.
        EXPECT_EQ(result->start, c.start) << result->start.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(result->end, c.end) << result->end.toString(Qt::ISODate).toStdString();
    }
}

TEST(ReportPeriodTest, CustomAndUnplaceableDatesGiveNoInterval) {
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    // Moment and calendar are valid here, so the period alone must cause the nullopt.
    EXPECT_EQ(interval(ReportPeriod::custom, utc(2025, 3, 31, 10), calendar), std::nullopt);
    EXPECT_EQ(interval(ReportPeriod::today, QDateTime(), calendar), std::nullopt);
    Calendar broken = calendar;
    // An id unknown to the system gives an invalid QTimeZone; the expected answer is nullopt, not
    // a fallback to another zone.
    broken.timeZone = QTimeZone("Nowhere/Atlantis");
    EXPECT_EQ(interval(ReportPeriod::thisWeek, utc(2025, 3, 31, 10), broken), std::nullopt);
}
