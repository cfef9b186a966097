/*
 * Checks a set of tasks hidden for one calendar day. hide stores the task with the moment and the
 * start of that day in the calendar's zone; isHidden, hiddenIds and hiddenTasks then count an
 * entry only while now falls on the same day. prune deletes the entries of other days and returns
 * whether it removed something. Each of these calls gets a Calendar fixed to a named zone, so the
 * results do not hang on the zone of the machine.
 */
#include "models/DailyHiddenTasks.h"
#include "GoldenFile.h"
#include "QtPrinters.h"
#include "storage/JSONCoding.h"
#include "storage/RecordCoding.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavril;
using tavril::testing::jsonValue;
using tavril::testing::readGolden;

namespace {

const QString data = QStringLiteral(TAVRILON_TEST_DATA);

// Reads the time as a wall clock in the zone and returns it in UTC: 23:59 in Madrid on 10 March
// 2026 is 22:59 UTC.
QDateTime local(const char* zone, QDate date, QTime time) {
    return QDateTime(date, time, QTimeZone(zone)).toUTC();
}

TaskRef task(const QString& id, const QString& name = QStringLiteral("Tarea")) {
    return {.id = id, .name = name, .source = TaskSource::local};
}

} // namespace

TEST(DailyHiddenTasksTest, AHiddenTaskShowsAgainOnTheNextCalendarDay) {
    // hiddenAt and stillHidden lie on one local day and shownAgain on the next. expectedDay is the
    // first moment of the day, which is not midnight in places that skip that hour.
    struct Case {
        const char* what;
        const char* zone;
        QDateTime hiddenAt;
        QDateTime stillHidden;
        QDateTime shownAgain;
        QDateTime expectedDay;
    };
    // A rule of 24 hours would fail these rows. On the 25-hour day in Madrid, 00:10 plus 24 h 30
    // min is 23:40 of the same day. In Santiago, 22:00 on 4 April plus 2 h 30 min is the second
    // 23:30 of that day, and plus 3 h 1 min is 00:01 on the 5th.
    const Case cases[] = {
        {"an ordinary day", "Europe/Madrid", local("Europe/Madrid", {2026, 3, 10}, {23, 59}),
         local("Europe/Madrid", {2026, 3, 10}, {23, 59, 59}), local("Europe/Madrid", {2026, 3, 11}, {0, 1}),
         local("Europe/Madrid", {2026, 3, 10}, {0, 0})},
        // 29 March 2026 has 23 hours in Madrid.
        {"Madrid, the evening before the spring change", "Europe/Madrid",
         local("Europe/Madrid", {2026, 3, 28}, {23, 59}), local("Europe/Madrid", {2026, 3, 28}, {23, 59, 30}),
         local("Europe/Madrid", {2026, 3, 29}, {0, 1}), local("Europe/Madrid", {2026, 3, 28}, {0, 0})},
        {"Madrid, the 23-hour day", "Europe/Madrid", local("Europe/Madrid", {2026, 3, 29}, {0, 30}),
         local("Europe/Madrid", {2026, 3, 29}, {23, 59}), local("Europe/Madrid", {2026, 3, 30}, {0, 1}),
         local("Europe/Madrid", {2026, 3, 29}, {0, 0})},
        // 25 October 2026 has 25 hours: 24 hours after 00:10 it is still the same day.
        {"Madrid, the 25-hour day", "Europe/Madrid", local("Europe/Madrid", {2026, 10, 25}, {0, 10}),
         local("Europe/Madrid", {2026, 10, 25}, {0, 10}).addSecs(24 * 3600 + 1800),
         local("Europe/Madrid", {2026, 10, 26}, {0, 1}), local("Europe/Madrid", {2026, 10, 25}, {0, 0})},
        // Santiago moves its clocks at midnight: on 6 September 2026 the day begins at 01:00.
        {"Santiago, the day that starts at 01:00", "America/Santiago",
         local("America/Santiago", {2026, 9, 6}, {1, 10}), local("America/Santiago", {2026, 9, 6}, {23, 59}),
         local("America/Santiago", {2026, 9, 7}, {0, 1}), local("America/Santiago", {2026, 9, 6}, {1, 0})},
        {"Santiago, the evening before that day", "America/Santiago",
         local("America/Santiago", {2026, 9, 5}, {23, 30}),
         local("America/Santiago", {2026, 9, 5}, {23, 59, 59}),
         local("America/Santiago", {2026, 9, 6}, {1, 0, 1}), local("America/Santiago", {2026, 9, 5}, {0, 0})},
        // On 5 April 2026 Santiago's midnight goes back to 23:00, so 4 April lasts 25 hours.
        {"Santiago, the 25-hour day", "America/Santiago", local("America/Santiago", {2026, 4, 4}, {22, 0}),
         local("America/Santiago", {2026, 4, 4}, {22, 0}).addSecs(2 * 3600 + 1800),
         local("America/Santiago", {2026, 4, 4}, {22, 0}).addSecs(3 * 3600 + 60),
         local("America/Santiago", {2026, 4, 4}, {0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Calendar calendar = Calendar::fixed(c.zone);
        DailyHiddenTasks hidden;
        hidden.hide(task("t1"), c.hiddenAt, calendar);
        EXPECT_EQ(hidden.entries.value("t1").day, c.expectedDay);
        EXPECT_EQ(hidden.entries.value("t1").hiddenAt, c.hiddenAt);

        for (const QDateTime& now : {c.hiddenAt, c.stillHidden}) {
            EXPECT_TRUE(hidden.isHidden("t1", now, calendar)) << now.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(hidden.hiddenIds(now, calendar), QSet<QString>{"t1"});
            EXPECT_EQ(hidden.hiddenTasks(now, calendar), QList<TaskRef>{task("t1")});
        }
        // A copy is pruned so that the checks below still start from the entry as hide left it.
        DailyHiddenTasks copy = hidden;
        EXPECT_FALSE(copy.prune(c.stillHidden, calendar));
        EXPECT_EQ(copy, hidden);

        // The queries run before prune on purpose: they must filter by day themselves, since old
        // entries can still be stored.
        EXPECT_FALSE(hidden.isHidden("t1", c.shownAgain, calendar));
        EXPECT_TRUE(hidden.hiddenIds(c.shownAgain, calendar).isEmpty());
        EXPECT_TRUE(hidden.hiddenTasks(c.shownAgain, calendar).isEmpty());
        EXPECT_TRUE(hidden.prune(c.shownAgain, calendar));
        EXPECT_TRUE(hidden.entries.isEmpty());
    }
}

TEST(DailyHiddenTasksTest, EntriesOfALaterDayAreNotHiddenEither) {
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    const QDateTime tomorrow = local("Europe/Madrid", {2026, 5, 2}, {10, 0});
    DailyHiddenTasks hidden;
    hidden.hide(task("t1"), tomorrow, calendar);
    const QDateTime today = local("Europe/Madrid", {2026, 5, 1}, {10, 0}); // the clock was set back
    // The day has to be equal, not merely not yet past. Otherwise an entry made under a wrong
    // clock would stay hidden until its date came.
    EXPECT_FALSE(hidden.isHidden("t1", today, calendar));
    EXPECT_TRUE(hidden.prune(today, calendar));
}

TEST(DailyHiddenTasksTest, HidingUnhidingAndTheOrderOfTheList) {
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    const QDateTime morning = local("Europe/Madrid", {2026, 5, 4}, {9, 0});
    DailyHiddenTasks hidden;
    hidden.hide(task("b", "Primera"), morning, calendar);
    hidden.hide(task("a", "Segunda"), morning.addSecs(60), calendar);
    hidden.hide(task("c", "Misma hora"), morning.addSecs(60), calendar);
    // Hiding b again replaces its entry, name and time included, so four calls leave three entries
    // and b moves to the front of the list.
    hidden.hide(task("b", "Primera, renombrada"), morning.addSecs(120), calendar);
    EXPECT_EQ(hidden.entries.size(), 3);
    EXPECT_EQ(hidden.entries.value("b").hiddenAt, morning.addSecs(120));
    // Most recent first; equal times by id.
    EXPECT_EQ(
        hidden.hiddenTasks(morning.addSecs(180), calendar),
        (QList<TaskRef>{task("b", "Primera, renombrada"), task("a", "Segunda"), task("c", "Misma hora")}));

    const DailyHiddenTasks before = hidden;
    hidden.unhide("zzz");
    EXPECT_EQ(hidden, before);
    hidden.unhide("a");
    EXPECT_FALSE(hidden.isHidden("a", morning.addSecs(180), calendar));
    EXPECT_EQ(hidden.hiddenIds(morning.addSecs(180), calendar), (QSet<QString>{"b", "c"}));
    hidden.unhideAll();
    EXPECT_TRUE(hidden.entries.isEmpty());
    // With nothing to remove, prune reports no change.
    EXPECT_FALSE(hidden.prune(morning, calendar));
}

TEST(DailyHiddenTasksTest, JsonMatchesTheGoldenTextAndEveryKeyIsRequired) {
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    DailyHiddenTasks hidden;
    // This Madrid day begins in winter time, at 23:00 UTC on 28 March, while 10:15 is already
    // summer time, 08:15 UTC. The stored day and hiddenAt therefore use different offsets.
    hidden.hide(TaskRef{.id = "86c0abc",
                        .name = "Maquetar la portada",
                        .source = TaskSource::clickup,
                        .location = {.listName = "Web"}},
                local("Europe/Madrid", {2026, 3, 29}, {10, 15}), calendar);
    hidden.hide(task("local-1", "Preparar presupuesto"), local("Europe/Madrid", {2026, 3, 29}, {11, 0}),
                calendar);
    EXPECT_EQ(JSONCoding::encode(RecordCoding::toJson(hidden)), readGolden(data, "hidden-today.json"));
    EXPECT_EQ(RecordCoding::fromJson<DailyHiddenTasks>(jsonValue(readGolden(data, "hidden-today.json"))),
              hidden);
    // An empty set still writes its entries key, because reading requires it.
    EXPECT_EQ(JSONCoding::encode(RecordCoding::toJson(DailyHiddenTasks())), R"({"entries":{}})");

    // Read from a file whose entries are all of earlier days: nothing is hidden, even before a prune.
    const auto stored =
        RecordCoding::fromJson<DailyHiddenTasks>(jsonValue(readGolden(data, "hidden-today.json")));
    const QDateTime nextDay = local("Europe/Madrid", {2026, 3, 30}, {9, 0});
    EXPECT_TRUE(stored->hiddenIds(nextDay, calendar).isEmpty());
    EXPECT_FALSE(stored->isHidden("local-1", nextDay, calendar));

    // Readable by itself, so the rows that contain it fail because of the entry around it.
    const QByteArray taskJson = R"({"id":"t","location":{},"name":"T","source":"local"})";
    // The rows lack entries, give it as a list, or leave out hiddenAt, day or task in turn. The
    // last has a fraction of a second in day, which the date format refuses. One bad entry makes
    // the whole set unreadable.
    const QByteArray unreadable[] = {
        "{}",
        R"({"entries":[]})",
        R"({"entries":{"t":{"day":"2026-03-28T23:00:00Z","task":)" + taskJson + "}}}",
        R"({"entries":{"t":{"hiddenAt":"2026-03-28T23:00:00Z","task":)" + taskJson + "}}}",
        R"({"entries":{"t":{"day":"2026-03-28T23:00:00Z","hiddenAt":"2026-03-28T23:00:00Z"}}})",
        R"({"entries":{"t":{"day":"2026-03-28T23:00:00.1Z","hiddenAt":"2026-03-28T23:00:00Z","task":)" +
            taskJson + "}}}",
    };
    for (const QByteArray& text : unreadable) {
        EXPECT_EQ(RecordCoding::fromJson<DailyHiddenTasks>(jsonValue(text)), std::nullopt)
            << text.toStdString();
    }
}
