/*
 * Checks that settings come from a JSON defaults file or fall back to built-in values, that
 * assignments reach the file and are signalled, and that an instant is judged correctly against
 * the work hours. One table pairs each key with a way to read it and its built-in value, and the
 * tests on missing, stored and mistyped values walk through it. A test seeds the file first and
 * only then builds UserDefaults and AppSettings on it. The work-hour tests need no file; they use
 * fixed calendars so that the machine's own zone and locale play no part.
 */
#include "services/AppSettings.h"

#include "reminders/ReminderMessages.h"
#include "services/UserDefaults.h"

#include "core/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace tavril {
namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    // Replaces the complete file, so each call leaves only the given keys. It must come before the
    // UserDefaults that is to see them.
    void store(const QJsonObject& values) {
        QDir().mkpath(dir.path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
    // Reads past the settings object, so a check on it proves that a value was written and not
    // merely held in memory. With no file it gives an empty object.
    QJsonObject onDisk() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    // path is computed from dir, so dir has to stay declared first.
    QTemporaryDir dir{testing::TestEnvironment::instance()->root() + QStringLiteral("/settings-XXXXXX")};
    QString path = dir.path() + QStringLiteral("/defaults.json");
};

// What a property reads as, for tables over all of them.
using Reading = std::function<QVariant(const AppSettings&)>;
// Values travel as QVariant so that numbers, flags, texts and lists fit one table; an invalid
// QVariant stands for no value.
struct Property {
    const char* key;
    Reading read;
    QVariant builtIn;
};

// The order counts: StoredValuesAreRead pairs its expected values with these entries by position,
// so a new entry needs one at the same place there.
const QList<Property>& properties() {
    static const QList<Property> all = {
        {"reminderMinutes", [](const AppSettings& s) { return QVariant(s.reminderMinutes()); }, 30},
        {"remindWhenIdle", [](const AppSettings& s) { return QVariant(s.remindWhenIdle()); }, true},
        {"workHoursOnly", [](const AppSettings& s) { return QVariant(s.workHoursOnly()); }, true},
        {"workStartHour", [](const AppSettings& s) { return QVariant(s.workStartHour()); }, 8},
        {"workEndHour", [](const AppSettings& s) { return QVariant(s.workEndHour()); }, 20},
        {"weekdaysOnly", [](const AppSettings& s) { return QVariant(s.weekdaysOnly()); }, true},
        {"bubbleAutoDismissSeconds",
         [](const AppSettings& s) { return QVariant(s.bubbleAutoDismissSeconds()); }, 90},
        {"activeMessages", [](const AppSettings& s) { return QVariant(s.activeMessages()); },
         ReminderMessages::defaultActive()},
        {"idleMessages", [](const AppSettings& s) { return QVariant(s.idleMessages()); },
         ReminderMessages::defaultIdle()},
        {"showTaskInMenuBar", [](const AppSettings& s) { return QVariant(s.showTaskInMenuBar()); }, true},
        {"menuBarMaxChars", [](const AppSettings& s) { return QVariant(s.menuBarMaxChars()); }, 22},
        {"showSecondsInMenuBar", [](const AppSettings& s) { return QVariant(s.showSecondsInMenuBar()); },
         true},
        {"clientLevel", [](const AppSettings& s) { return QVariant(rawValue(s.clientLevel())); },
         QStringLiteral("folder")},
        {"clickup.pollSeconds", [](const AppSettings& s) { return QVariant(s.pollSeconds()); }, 20},
        {"clickup.followTimers", [](const AppSettings& s) { return QVariant(s.followClickUpTimers()); },
         true},
        {"clickup.pushTimers", [](const AppSettings& s) { return QVariant(s.pushTimersToClickUp()); }, true},
        {"lastUsedListId",
         [](const AppSettings& s) { return s.lastUsedListId() ? QVariant(*s.lastUsedListId()) : QVariant(); },
         QVariant()},
    };
    return all;
}

TEST_F(AppSettingsTest, EmptyDefaultsGiveEveryBuiltInValueAndStayEmpty) {
    UserDefaults defaults(path);
    const AppSettings settings(defaults);
    for (const Property& property : properties()) {
        EXPECT_EQ(property.read(settings), property.builtIn) << property.key;
    }
    // The table takes its expected messages from ReminderMessages itself, so a lost message would
    // go unnoticed there; these counts pin the lists independently.
    EXPECT_EQ(settings.activeMessages().size(), 12);
    EXPECT_EQ(settings.idleMessages().size(), 5);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AppSettingsTest, StoredValuesAreRead) {
    // Each value differs from its built-in one, so a setting that ignored the file would be
    // noticed. Zero seconds and an empty message list are valid choices and must not be taken for
    // missing ones.
    store({{"reminderMinutes", 45},
           {"remindWhenIdle", false},
           {"workHoursOnly", false},
           {"workStartHour", 9},
           {"workEndHour", 17},
           {"weekdaysOnly", false},
           {"bubbleAutoDismissSeconds", 0},
           {"activeMessages", QJsonArray{"¿Sigues?"}},
           {"idleMessages", QJsonArray{}},
           {"showTaskInMenuBar", false},
           {"menuBarMaxChars", 10},
           {"showSecondsInMenuBar", false},
           {"clientLevel", "list"},
           {"clickup.pollSeconds", 3},
           {"clickup.followTimers", false},
           {"clickup.pushTimers", false},
           {"lastUsedListId", "L9"}});
    UserDefaults defaults(path);
    const AppSettings settings(defaults);
    // In the order of properties(), not looked up by key; the size check below stops the test
    // before a shorter or longer list is read out of step.
    const QList<QVariant> expected = {
        45,    false, false, 9,      17, false, 0,     QStringList{"¿Sigues?"}, QStringList{},
        false, 10,    false, "list", 3,  false, false, QStringLiteral("L9")};
    ASSERT_EQ(expected.size(), properties().size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(properties()[i].read(settings), expected[i]) << properties()[i].key;
    }
}

TEST_F(AppSettingsTest, AValueOfAnotherTypeCountsAsAbsent) {
    // Nothing is converted: 0 is not false, "45" is not 45, and 9.5 is not cut down to 9. A list
    // with one element that is not text is rejected as a whole, so "uno" is not kept either.
    store({{"reminderMinutes", "45"},
           {"remindWhenIdle", 0},
           {"workHoursOnly", "false"},
           {"workStartHour", 9.5},
           {"workEndHour", 1e12}, // a whole number, but no hour an int can hold
           {"weekdaysOnly", QJsonValue::Null},
           {"bubbleAutoDismissSeconds", QJsonArray{90}},
           {"activeMessages", QJsonArray{"uno", 2}},
           {"idleMessages", "¿En qué estás?"},
           {"showTaskInMenuBar", "yes"},
           {"menuBarMaxChars", true},
           {"showSecondsInMenuBar", QJsonObject{}},
           {"clientLevel", 1},
           {"clickup.pollSeconds", "20"},
           {"clickup.followTimers", 1},
           {"clickup.pushTimers", "true"},
           {"lastUsedListId", 42}});
    UserDefaults defaults(path);
    const AppSettings settings(defaults);
    for (const Property& property : properties()) {
        EXPECT_EQ(property.read(settings), property.builtIn) << property.key;
    }
    // Only the list id is written back at start, as none: its key goes.
    EXPECT_FALSE(onDisk().contains(QStringLiteral("lastUsedListId")));
    // A rejected value is not repaired on disk; it stays until that setting is assigned.
    EXPECT_EQ(onDisk().value(QStringLiteral("reminderMinutes")), QJsonValue("45"));
}

TEST_F(AppSettingsTest, IntervalsLongerThanATimerCanWaitReadAsTheDefault) {
    // The longest a timer can wait is 2,147,483,647 ms. One second past that used to wrap around into a poll
    // every fraction of a second.
    const struct {
        const char* key;
        // Derived from the timer limit: 2,147,483,647 ms are 2,147,483 whole seconds or 35,791
        // whole minutes.
        qint64 longest;
        Reading read;
        int builtIn;
    } intervals[] = {
        {"clickup.pollSeconds", 2147483, [](const AppSettings& s) { return QVariant(s.pollSeconds()); }, 20},
        {"bubbleAutoDismissSeconds", 2147483,
         [](const AppSettings& s) { return QVariant(s.bubbleAutoDismissSeconds()); }, 90},
        {"reminderMinutes", 35791, [](const AppSettings& s) { return QVariant(s.reminderMinutes()); }, 30},
    };
    for (const auto& interval : intervals) {
        SCOPED_TRACE(interval.key);
        // All three fit an int, so a check on the type alone would accept them. As seconds,
        // 4294968 makes 4,294,968,000 ms, which wraps at 2^32 to just 704 ms.
        for (const qint64 stored : {interval.longest + 1, qint64(4294968), qint64(2147483647)}) {
            store({{interval.key, stored}});
            UserDefaults defaults(path);
            EXPECT_EQ(interval.read(AppSettings(defaults)), interval.builtIn) << stored;
        }
        // The limit itself is still accepted, which catches a comparison that is off by one.
        store({{interval.key, interval.longest}});
        UserDefaults defaults(path);
        EXPECT_EQ(interval.read(AppSettings(defaults)), QVariant(int(interval.longest)));
    }
}

TEST_F(AppSettingsTest, OnlyTheExactTextsNameAClientLevel) {
    // Letter case and spaces count: "List" and " list" are not recognised and give folder, the
    // built-in level, just like an unknown word.
    const std::pair<const char*, ClientLevel> cases[] = {
        {"space", ClientLevel::space}, {"folder", ClientLevel::folder},  {"list", ClientLevel::list},
        {"List", ClientLevel::folder}, {"cliente", ClientLevel::folder}, {" list", ClientLevel::folder},
        {"", ClientLevel::folder},
    };
    for (const auto& [text, level] : cases) {
        store({{"clientLevel", text}});
        UserDefaults defaults(path);
        EXPECT_EQ(AppSettings(defaults).clientLevel(), level) << text;
    }
}

TEST_F(AppSettingsTest, EveryAssignmentIsSignalledAndStoredAtOnce) {
    UserDefaults defaults(path);
    AppSettings settings(defaults);
    QSignalSpy pollChanged(&settings, &AppSettings::pollSecondsChanged);
    QSignalSpy levelChanged(&settings, &AppSettings::clientLevelChanged);

    settings.setPollSeconds(20); // the value it already holds: signalled and written all the same
    settings.setPollSeconds(30);
    settings.setClientLevel(ClientLevel::space);
    settings.setIdleMessages({QStringLiteral("¿Qué haces?")});
    settings.setRemindWhenIdle(false);
    // Two assignments, two signals, although the first changed nothing. Whoever listens cannot
    // take the signal as proof of a new value.
    EXPECT_EQ(pollChanged.count(), 2);
    EXPECT_EQ(levelChanged.count(), 1);

    // Read while settings is still alive, so nothing here depends on a save at destruction.
    const QJsonObject disk = onDisk();
    EXPECT_EQ(disk.value(QStringLiteral("clickup.pollSeconds")), QJsonValue(30));
    EXPECT_EQ(disk.value(QStringLiteral("clientLevel")), QJsonValue("space"));
    EXPECT_EQ(disk.value(QStringLiteral("idleMessages")), QJsonValue(QJsonArray{"¿Qué haces?"}));
    EXPECT_EQ(disk.value(QStringLiteral("remindWhenIdle")), QJsonValue(false));

    // A second UserDefaults on the same path starts from the file alone, so these values have made
    // the whole round trip, including the level stored as text.
    UserDefaults reopenedDefaults(path);
    const AppSettings reopened(reopenedDefaults);
    EXPECT_EQ(reopened.pollSeconds(), 30);
    EXPECT_EQ(reopened.clientLevel(), ClientLevel::space);
    EXPECT_EQ(reopened.idleMessages(), QStringList{QStringLiteral("¿Qué haces?")});
    EXPECT_FALSE(reopened.remindWhenIdle());
}

TEST_F(AppSettingsTest, TheLastUsedListIsStoredOrItsKeyRemoved) {
    UserDefaults defaults(path);
    AppSettings settings(defaults);
    QSignalSpy changed(&settings, &AppSettings::lastUsedListIdChanged);
    settings.setLastUsedListId(QStringLiteral("901"));
    EXPECT_EQ(onDisk().value(QStringLiteral("lastUsedListId")), QJsonValue("901"));
    // Clearing removes the key instead of storing a JSON null, so the file again looks as if no
    // list had ever been used. It is signalled like an assignment, which gives the two signals
    // counted below.
    settings.setLastUsedListId(std::nullopt);
    EXPECT_FALSE(onDisk().contains(QStringLiteral("lastUsedListId")));
    EXPECT_EQ(settings.lastUsedListId(), std::nullopt);
    EXPECT_EQ(changed.count(), 2);
}

// Madrid, Spanish locale (weekend Saturday and Sunday). 2026-03-02 is a Monday.
QDateTime madrid(int day, int hour, int minute) {
    // In this month day 6 is a Friday, and days 7 and 8 are the weekend. The days used with it lie
    // before the change to summer time, so Madrid is at UTC+1.
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone("Europe/Madrid"));
}

TEST_F(AppSettingsTest, WorkHoursWithTheDefaults) {
    UserDefaults defaults(path);
    const AppSettings settings(defaults);
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    // The start hour belongs to the span and the end hour does not: with 8 to 20, 08:00 and 19:59
    // are inside, 07:59 and 20:00 are outside. The two weekend cases at 10:00 fail on the day
    // alone.
    const std::pair<QDateTime, bool> cases[] = {
        {madrid(2, 7, 59), false}, {madrid(2, 8, 0), true},   {madrid(2, 19, 59), true},
        {madrid(2, 20, 0), false}, {madrid(7, 10, 0), false}, {madrid(8, 10, 0), false},
        {madrid(6, 19, 0), true},
    };
    for (const auto& [when, inside] : cases) {
        // The instant arrives in UTC: the hour is the calendar's.
        EXPECT_EQ(settings.isWithinWorkHours(when.toUTC(), calendar), inside)
            << when.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(AppSettingsTest, WorkHoursAcrossMidnightAndWeekends) {
    UserDefaults defaults(path);
    AppSettings settings(defaults);
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    // Counts the hours of one day that are inside, sampled at half past. It holds settings by
    // reference, so each call sees the values set just before it.
    const auto hoursInside = [&](int day) {
        int count = 0;
        for (int hour = 0; hour < 24; ++hour) {
            count += settings.isWithinWorkHours(madrid(day, hour, 30), calendar) ? 1 : 0;
        }
        return count;
    };

    // A span that would cross midnight holds no hour at all, and neither does an
    // empty one.
    settings.setWorkStartHour(22);
    settings.setWorkEndHour(6);
    EXPECT_EQ(hoursInside(2), 0);
    settings.setWorkStartHour(9);
    // Start and end are equal, and as the end is excluded nothing is left between them; it does
    // not mean the whole day.
    settings.setWorkEndHour(9);
    EXPECT_EQ(hoursInside(2), 0);

    settings.setWorkStartHour(0);
    // An end of 24 is needed to include the hour from 23:00, because the end itself is outside.
    settings.setWorkEndHour(24);
    EXPECT_EQ(hoursInside(2), 24);
    EXPECT_EQ(hoursInside(7), 0); // Saturday
    settings.setWeekdaysOnly(false);
    EXPECT_EQ(hoursInside(7), 24);

    // With this off, neither the span nor the weekday is looked at: the values set next would
    // otherwise allow no hour on this Sunday.
    settings.setWorkHoursOnly(false);
    settings.setWorkStartHour(22);
    settings.setWorkEndHour(6);
    settings.setWeekdaysOnly(true);
    EXPECT_EQ(hoursInside(8), 24); // off means always, weekends included
}

TEST_F(AppSettingsTest, TheWeekendIsTheLocales) {
    UserDefaults defaults(path);
    const AppSettings settings(defaults);
    // Friday and Saturday are the weekend in Saudi Arabia.
    const Calendar riyadh = Calendar::fixed("Asia/Riyadh", QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    // 10:00 lies well inside the default span of 8 to 20, so only the day of the week decides the
    // results below.
    const auto at = [](int day) {
        return QDateTime(QDate(2026, 3, day), QTime(10, 0), QTimeZone("Asia/Riyadh"));
    };
    EXPECT_FALSE(settings.isWithinWorkHours(at(6), riyadh)); // Friday
    EXPECT_TRUE(settings.isWithinWorkHours(at(8), riyadh));  // Sunday
    // Without a locale, Saturday and Sunday.
    const Calendar bare = Calendar::fixed("Asia/Riyadh", std::nullopt);
    // The same two instants with the opposite answers: Friday is now a working day and Sunday is
    // not, so the weekend comes from the locale and not from the time zone.
    EXPECT_TRUE(settings.isWithinWorkHours(at(6), bare));
    EXPECT_FALSE(settings.isWithinWorkHours(at(8), bare));
}

TEST_F(AppSettingsTest, TheHourIsTakenOnTheCalendarsClockAcrossDaylightSaving) {
    UserDefaults defaults(path);
    const AppSettings settings(defaults);
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    // Monday 2026-03-30, summer time (UTC+2): 06:00 UTC is 08:00 in Madrid; in
    // winter it was 07:00.
    EXPECT_TRUE(
        settings.isWithinWorkHours(QDateTime(QDate(2026, 3, 30), QTime(6, 0), QTimeZone::utc()), calendar));
    // The same UTC time on another Monday, but at UTC+1 it is only 07:00 in Madrid, before the
    // start at 8. A fixed offset would get one of the two wrong.
    EXPECT_FALSE(
        settings.isWithinWorkHours(QDateTime(QDate(2026, 3, 2), QTime(6, 0), QTimeZone::utc()), calendar));
}

} // namespace
} // namespace tavril
