/*
 * Checks that a locale carrying no language is replaced by Spanish of Spain, while one with a
 * language passes through unchanged. The rule is tested on Calendar::userLocale first, then on the
 * running calendar. Last it goes through DueLabel, whose text shows which locale the calendar was
 * given.
 */
#include "EntryFixtures.h"
#include "QtPrinters.h"
#include "models/DueLabel.h"
#include "time/Calendar.h"

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

TEST(CalendarLocaleTest, ALocaleWithoutALanguageGivesSpanishDates) {
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const std::pair<QLocale, QLocale> cases[] = {
        {QLocale::c(), spanish},
        {QLocale(QStringLiteral("POSIX")), spanish},
        {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::French, QLocale::France)},
        {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::English, QLocale::UnitedStates)},
        {QLocale(QLocale::Spanish, QLocale::Mexico), QLocale(QLocale::Spanish, QLocale::Mexico)},
    };
    for (const auto& [system, expected] : cases) {
        EXPECT_EQ(Calendar::userLocale(system), expected) << system.name().toStdString();
    }
    // The calendar the application runs on takes its locale the same way.
    EXPECT_EQ(Calendar::current().locale, Calendar::userLocale(QLocale::system()));

    // The due chips of a C calendar then read as those of a Spanish one.
    Calendar plain = Calendar::fixed("Europe/Madrid", Calendar::userLocale(QLocale::c()));
    const QDateTime wednesday = local(madrid, 2026, 3, 4, 10);
    TaskRef task = makeTask("t1", "Tarea");
    // Both days count from Wednesday 4 March 2026: the 8th is four days off and reads as weekday
    // and number, the 20th is sixteen days off and reads as day and month.
    for (const auto& [day, text] : {std::pair{8, "Dom 8"}, std::pair{20, "20 mar"}}) {
        task.dueDate = local(madrid, 2026, 3, day, 12);
        const auto label = DueLabel::make(task, wednesday, plain);
        ASSERT_TRUE(label.has_value());
        EXPECT_EQ(label->text, QString::fromUtf8(text));
    }
}
