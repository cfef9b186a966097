/*
 * Checks the short text and the urgency that DueLabel::make derives from a task's due date, a
 * given now and a calendar. Table rows carry the inputs and the expected pair; expectLabels builds
 * a task from each row through dueAt and compares both results. Since now is an argument and not
 * the system clock, the outcome does not depend on the day of the run. The large Spanish table
 * fixes the rules by distance in days, and the tests after it vary the zone and the locale.
 */
#include "models/DueLabel.h"
#include "EntryFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;
using Urgency = DueLabel::Urgency;

namespace {

// Only true makes the hour count. False and unset both give a whole-day due date, whatever hour
// due holds.
TaskRef dueAt(const QDateTime& due, std::optional<bool> timed) {
    TaskRef task = makeTask("t1", "Tarea");
    task.dueDate = due;
    task.dueHasTime = timed;
    return task;
}

struct LabelCase {
    const char* what;
    QDateTime now;
    QDateTime due;
    std::optional<bool> timed;
    // Decoded as UTF-8 by expectLabels, which the accented names depend on.
    const char* text;
    Urgency urgency;
};

void expectLabels(const Calendar& calendar, const std::vector<LabelCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto label = DueLabel::make(dueAt(c.due, c.timed), c.now, calendar);
        // A failed ASSERT leaves only this helper: the remaining rows are skipped but the calling
        // test goes on, so the locale test still gets to restore the default.
        ASSERT_TRUE(label.has_value());
        EXPECT_EQ(label->text, QString::fromUtf8(c.text));
        EXPECT_EQ(label->urgency, c.urgency);
    }
}

// Wednesday 4 March 2026, 10:00 in Madrid.
const QDateTime wednesday = local(madrid, 2026, 3, 4, 10);

// The year comes last so that rows can leave it out. Without an hour the result is midnight in
// Madrid.
QDateTime onDay(int month, int day, int hour = 0, int minute = 0, int year = 2026) {
    return local(madrid, year, month, day, hour, minute);
}

} // namespace

// A missing due date gives an absent label, not an empty text, so the optional has to be tested
// before use.
TEST(DueLabelTest, NoDueDateGivesNoLabel) {
    EXPECT_EQ(DueLabel::make(makeTask("t", "T"), wednesday, Calendar::fixed("Europe/Madrid")), std::nullopt);
}

// Calendar days from now to due pick the form: 0 gives Hoy, with the time if timed; 1 gives
// Mañana, without a time even if timed; 2 to 6 give weekday and day; 7 or more give day and month,
// plus a two-digit year when the year differs. A timed date is overdue once its moment has passed,
// an untimed one not before the next day.
TEST(DueLabelTest, SpanishTextsAndUrgencies) {
    const Calendar spain = Calendar::fixed("Europe/Madrid", QLocale(QLocale::Spanish, QLocale::Spain));
    // Seen from Wednesday the 4th, the next Wednesday is 7 days off and would show as a date. From
    // Monday the 2nd, Wednesday is 2 days off and gets the weekday form.
    const QDateTime monday = local(madrid, 2026, 3, 2, 10);
    // In the clock-change row, noon on the 28th to 01:00 on the 30th is 12 + 23 + 1 = 36 hours.
    // Dividing by 24 would give one day and Mañana; counting calendar days gives two, hence Lun
    // 30.
    expectLabels(
        spain, {
                   {"yesterday, untimed", wednesday, onDay(3, 3), std::nullopt, "Vencida", Urgency::Overdue},
                   {"yesterday, timed", wednesday, onDay(3, 3, 23, 59), true, "Vencida", Urgency::Overdue},
                   {"a minute ago", wednesday, wednesday.addSecs(-60), true, "Vencida", Urgency::Overdue},
                   {"in a minute", wednesday, wednesday.addSecs(60), true, "Hoy 10:01", Urgency::Today},
                   {"this morning, no leading zero", local(madrid, 2026, 3, 4, 8), onDay(3, 4, 9, 5), true,
                    "Hoy 9:05", Urgency::Today},
                   {"untimed today, late evening", local(madrid, 2026, 3, 4, 23, 30), onDay(3, 4),
                    std::nullopt, "Hoy", Urgency::Today},
                   {"untimed today, flag false", wednesday, onDay(3, 4, 4), false, "Hoy", Urgency::Today},
                   {"tomorrow", wednesday, onDay(3, 5, 18), true, "Ma\u00f1ana", Urgency::Tomorrow},
                   {"two days ahead", wednesday, onDay(3, 6), std::nullopt, "Vie 6", Urgency::ThisWeek},
                   {"five days ahead", wednesday, onDay(3, 9), std::nullopt, "Lun 9", Urgency::ThisWeek},
                   {"six days ahead", wednesday, onDay(3, 10, 12), true, "Mar 10", Urgency::ThisWeek},
                   {"accented weekday", monday, onDay(3, 4), std::nullopt, "Mi\u00e9 4", Urgency::ThisWeek},
                   {"accented Saturday", monday, onDay(3, 7), std::nullopt, "S\u00e1b 7", Urgency::ThisWeek},
                   {"seven days ahead", wednesday, onDay(3, 11), std::nullopt, "11 mar", Urgency::Later},
                   {"eleven months ahead, same year", local(madrid, 2026, 1, 10, 9), onDay(12, 20),
                    std::nullopt, "20 dic", Urgency::Later},
                   {"next year", local(madrid, 2026, 12, 20, 9), onDay(1, 5, 0, 0, 2027), std::nullopt,
                    "5 ene 27", Urgency::Later},
                   // 23:30 UTC on the 5th is already the 6th in Madrid.
                   {"day taken in the calendar's zone", wednesday, utc(2026, 3, 5, 23, 30), std::nullopt,
                    "Vie 6", Urgency::ThisWeek},
                   // 29 March 2026 has 23 hours in Madrid; days still count as calendar days.
                   {"across the clock change", local(madrid, 2026, 3, 28, 12), onDay(3, 30, 1), true,
                    "Lun 30", Urgency::ThisWeek},
               });
}

TEST(DueLabelTest, DaysAreTheCalendarsInAZoneWhoseDayStartsAtOne) {
    // 7 September 2025 begins at 01:00 in Santiago.
    const Calendar chile = Calendar::fixed("America/Santiago");
    // This is 03:30 UTC on the 7th. At 04:00 UTC the clock jumps from midnight to 01:00, so that
    // instant already belongs to the 7th, while 03:59 UTC is still 23:59 on the 6th.
    const QDateTime now = local(santiago, 2025, 9, 6, 23, 30);
    expectLabels(
        chile, {
                   {"first instant of tomorrow", now, utc(2025, 9, 7, 4), std::nullopt, "Ma\u00f1ana",
                    Urgency::Tomorrow},
                   {"last instant of today", now, utc(2025, 9, 7, 3, 59), true, "Hoy 23:59", Urgency::Today},
               });
}

TEST(DueLabelTest, WithoutALocaleDatesAreSpanishAndTheTimeFollowsTheUsersLocale) {
    // Holds a copy of the current default, because setDefault acts on the whole process and would
    // carry over into later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The calendar carries no locale here. Names stay Spanish despite the English default, but the
    // time reads 09:05, not the 9:05 that Spain's locale gives.
    const Calendar bare = Calendar::fixed("Europe/Madrid", std::nullopt);
    expectLabels(bare, {
                           {"weekday", wednesday, onDay(3, 6), std::nullopt, "Vie 6", Urgency::ThisWeek},
                           {"month", wednesday, onDay(3, 20), std::nullopt, "20 mar", Urgency::Later},
                           {"time", local(madrid, 2026, 3, 4, 8), onDay(3, 4, 9, 5), true, "Hoy 09:05",
                            Urgency::Today},
                       });
    QLocale::setDefault(previous);
}

TEST(DueLabelTest, OtherLocalesDecideTheOrderButNeverKeepFullStops) {
    const Calendar german = Calendar::fixed("Europe/Madrid", QLocale(QLocale::German, QLocale::Germany));
    const Calendar american =
        Calendar::fixed("Europe/Madrid", QLocale(QLocale::English, QLocale::UnitedStates));
    // From 4 March, days 6 and 9 take the weekday form and days 20 and 31 the month form, so both
    // forms are searched for full stops in both locales.
    for (const Calendar& calendar : {german, american}) {
        for (const int day : {6, 9, 20, 31}) {
            const auto label = DueLabel::make(dueAt(onDay(3, day), std::nullopt), wednesday, calendar);
            ASSERT_TRUE(label.has_value());
            EXPECT_FALSE(label->text.contains(u'.')) << label->text.toStdString();
        }
    }
    // The loop has already made these labels and would have ended the test had one been missing,
    // so they are read without a check.
    EXPECT_EQ(DueLabel::make(dueAt(onDay(3, 6), std::nullopt), wednesday, american)->text, "6 Fri");
    EXPECT_EQ(DueLabel::make(dueAt(onDay(3, 20), std::nullopt), wednesday, american)->text, "Mar 20");
    EXPECT_EQ(DueLabel::make(dueAt(onDay(3, 6), std::nullopt), wednesday, german)->text, "Fr, 6");
}

// The numbers 0 to 4 are the valid range, and its two outer neighbours give nullopt. The
// comparisons need the enumerators to run from most to least pressing, so inserting one in the
// middle shifts the numbers after it.
TEST(DueLabelTest, UrgencyFromItsValue) {
    EXPECT_EQ(DueLabel::urgencyFromRawValue(0), Urgency::Overdue);
    EXPECT_EQ(DueLabel::urgencyFromRawValue(4), Urgency::Later);
    EXPECT_EQ(DueLabel::urgencyFromRawValue(5), std::nullopt);
    EXPECT_EQ(DueLabel::urgencyFromRawValue(-1), std::nullopt);
    EXPECT_LT(Urgency::Overdue, Urgency::Today);
    EXPECT_LT(Urgency::ThisWeek, Urgency::Later);
}
