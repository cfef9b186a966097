#include "services/ReminderScheduler.h"
#include "FakeIdleTimeSource.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/EntryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tavril::testing {

void PrintTo(const ReminderPrompt& prompt, std::ostream* out) {
    *out << (prompt.kind == ReminderPrompt::Kind::active ? "active" : "idle") << " \""
         << prompt.message.toStdString()
         << "\" task=" << prompt.taskName.value_or(QStringLiteral("-")).toStdString()
         << " elapsed=" << prompt.elapsed << " sinceConfirmation=" << prompt.sinceConfirmation;
}

namespace {

TaskRef task(const QString& name) {
    TaskRef t;
    t.id = QStringLiteral("id-") + name;
    t.name = name;
    return t;
}

// Monday 2 March 2026 in a UTC calendar whose weekend is Saturday and Sunday; work hours 8 to 20 on
// weekdays, reminders every 30 minutes, the user at the keyboard. The scheduler is built by the test, so
// its launch time is the test's choice.
class ReminderSchedulerTest : public ::testing::Test {
protected:
    ReminderSchedulerTest()
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
        , settings(defaults)
        , tracker(store, clock, scheduler, calendar) {
        settings.setActiveMessages({QStringLiteral("¿Sigues con {tarea}?")});
        settings.setIdleMessages({QStringLiteral("¿En qué estás ahora mismo?")});
    }

    ReminderScheduler& build() {
        reminders = std::make_unique<ReminderScheduler>(settings, tracker, idle, clock, scheduler, calendar);
        QObject::connect(reminders.get(), &ReminderScheduler::reminderDue,
                         [this](const ReminderPrompt& prompt) {
                             shown.push_back(prompt);
                             shownAt.push_back(clock.now());
                             if (accept) {
                                 reminders->recordShown();
                             }
                         });
        return *reminders;
    }

    QDateTime at(int hour, int minute, int second = 0, int day = 2) const {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), QTimeZone::utc());
    }

    // Moves to the given time, letting every 5 s check on the way run.
    void runUntil(const QDateTime& when) {
        scheduler.advance(std::chrono::milliseconds(clock.now().msecsTo(when)));
    }

    std::function<Calendar()> calendar = [] { return Calendar::fixed("UTC"); };
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
    ManualScheduler scheduler{clock};
    InMemoryEntryStore store;
    UserDefaults defaults;
    AppSettings settings;
    TimeTracker tracker;
    FakeIdleTimeSource idle{0.0};
    std::unique_ptr<ReminderScheduler> reminders;
    std::vector<ReminderPrompt> shown;
    std::vector<QDateTime> shownAt;
    bool accept = true;
};

TEST_F(ReminderSchedulerTest, ARunningTimerIsRemindedExactlyOneIntervalAfterItsStart) {
    build();
    tracker.start(task(QStringLiteral("Informe")), EntryOrigin::menuBar, ChangeCause::local);
    runUntil(at(9, 29, 55));
    EXPECT_TRUE(shown.empty());
    runUntil(at(9, 30));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shownAt.front(), at(9, 30));
    EXPECT_EQ(reminders->lastPromptAt(), at(9, 30));

    const ReminderPrompt expected{ReminderPrompt::Kind::active, QStringLiteral("¿Sigues con «Informe»?"),
                                  QStringLiteral("Informe"), 1800.0, tracker.sinceLastConfirmation()};
    EXPECT_EQ(shown.front(), expected);
    EXPECT_NEAR(shown.front().sinceConfirmation, 1800.0, 1.0);

    // The shown bubble is the new reference, whether answered or not.
    runUntil(at(9, 59, 55));
    EXPECT_EQ(shown.size(), 1u);
    runUntil(at(10, 0));
    EXPECT_EQ(shown.size(), 2u);
}

// The wall clock set back an hour (NTP correcting a clock that ran ahead) 20 minutes into a timer: the
// reminder still comes 30 minutes of work after the start, and once after each interval from then on, not
// an hour late nor at every check.
TEST_F(ReminderSchedulerTest, AWallClockSetBackWhileATimerRunsKeepsTheRemindersToTheTimeWorked) {
    build();
    tracker.start(task(QStringLiteral("Informe")), EntryOrigin::menuBar, ChangeCause::local);
    runUntil(at(9, 20));
    clock.step(-1h);
    runUntil(at(8, 29, 55));
    EXPECT_TRUE(shown.empty());
    runUntil(at(8, 30));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_DOUBLE_EQ(shown.front().elapsed, 1800.0);
    EXPECT_NEAR(shown.front().sinceConfirmation, 1800.0, 1.0);

    runUntil(at(8, 59, 55));
    EXPECT_EQ(shown.size(), 1u);
    runUntil(at(9, 0));
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(ReminderSchedulerTest, AConfirmationMovesTheNextReminder) {
    build();
    tracker.start(task(QStringLiteral("Informe")), EntryOrigin::menuBar, ChangeCause::local);
    runUntil(at(9, 20));
    tracker.confirm();
    runUntil(at(9, 49, 55));
    EXPECT_TRUE(shown.empty());
    runUntil(at(9, 50));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown.front().sinceConfirmation, 1800.0, 1.0);
    EXPECT_DOUBLE_EQ(shown.front().elapsed, 3000.0);
}

TEST_F(ReminderSchedulerTest, PeriodicRemindersWaitForTheUserWorkHoursAndAQuietScreen) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const QList<Case> blocked{
        {"90 s without input", [this] { idle.seconds = 90.0; }},
        {"interval 0", [this] { settings.setReminderMinutes(0); }},
        {"after work", [this] { clock.set(at(20, 0)); }},
        {"before work", [this] { clock.set(at(7, 59)); }},
        {"Saturday", [this] { clock.set(at(10, 0, 0, 7)); }},
        {"panel open", [this] { reminders->isUIBusy = [] { return true; }; }},
    };
    for (const Case& c : blocked) {
        SCOPED_TRACE(c.name);
        settings.setReminderMinutes(30);
        idle.seconds = 0.0;
        clock.set(at(9, 0));
        build();
        tracker.discard(ChangeCause::local);
        tracker.start(task(QStringLiteral("Informe")), EntryOrigin::menuBar, ChangeCause::local,
                      at(6, 0, 0, 1));
        shown.clear();
        c.arrange();

        reminders->tick();
        EXPECT_TRUE(shown.empty());

        // A forced reminder ignores every one of these.
        reminders->prompt(true);
        EXPECT_EQ(shown.size(), 1u);
    }

    // Just under 90 s of quiet, within work hours: shown; outside work hours with them off: shown too.
    settings.setReminderMinutes(30);
    for (const bool workHoursOnly : {true, false}) {
        build();
        settings.setWorkHoursOnly(workHoursOnly);
        clock.set(workHoursOnly ? at(19, 59) : at(10, 0, 0, 7));
        idle.seconds = 89.9;
        shown.clear();
        reminders->tick();
        EXPECT_EQ(shown.size(), 1u) << workHoursOnly;
    }
}

TEST_F(ReminderSchedulerTest, TheFirstCheckAfterTheUserReturnsShowsTheOverdueReminder) {
    build();
    tracker.start(task(QStringLiteral("Informe")), EntryOrigin::menuBar, ChangeCause::local);
    idle.seconds = 120.0;
    runUntil(at(10, 0));
    EXPECT_TRUE(shown.empty());
    idle.seconds = 1.0;
    runUntil(at(10, 0, 5));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ReminderSchedulerTest, WhileIdleRemindersWaitOneIntervalAfterLaunchAndAfterTheLastEntry) {
    build();
    runUntil(at(9, 29, 55));
    EXPECT_TRUE(shown.empty());
    runUntil(at(9, 30));
    ASSERT_EQ(shown.size(), 1u);
    const ReminderPrompt expected{ReminderPrompt::Kind::idle, QStringLiteral("¿En qué estás ahora mismo?"),
                                  std::nullopt, 0.0, 0.0};
    EXPECT_EQ(shown.front(), expected);

    // After a stop at 10:00 the next idle reminder comes at 10:30.
    runUntil(at(9, 40));
    tracker.start(task(QStringLiteral("Informe")), EntryOrigin::menuBar, ChangeCause::local);
    runUntil(at(10, 0));
    tracker.stop(clock.now(), ChangeCause::local);
    shown.clear();
    runUntil(at(10, 29, 55));
    EXPECT_TRUE(shown.empty());
    runUntil(at(10, 30));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ReminderSchedulerTest, WithIdleRemindersOffOnlyAForcedOneIsShownWhileNothingRuns) {
    settings.setRemindWhenIdle(false);
    build();
    runUntil(at(12, 0));
    EXPECT_TRUE(shown.empty());

    // Forced: shown whatever the interval and the hours.
    settings.setReminderMinutes(0);
    clock.set(at(23, 0));
    reminders->prompt(true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().kind, ReminderPrompt::Kind::idle);
    EXPECT_EQ(reminders->lastPromptAt(), at(23, 0));
}

TEST_F(ReminderSchedulerTest, ARefusedOrUnshownReminderRecordsNothingAndStaysDue) {
    build();
    tracker.start(task(QStringLiteral("Informe")), EntryOrigin::menuBar, ChangeCause::local);
    runUntil(at(9, 30));
    ASSERT_EQ(reminders->lastPromptAt(), at(9, 30));

    // A bubble already up refuses even a forced reminder.
    accept = false;
    runUntil(at(9, 40));
    reminders->prompt(true);
    EXPECT_EQ(reminders->lastPromptAt(), at(9, 30));

    // Refused at every check once due again, and shown at the first check that is accepted.
    runUntil(at(10, 0, 10));
    EXPECT_EQ(reminders->lastPromptAt(), at(9, 30));
    const std::size_t refusals = shown.size();
    EXPECT_GE(refusals, 4u);
    accept = true;
    runUntil(at(10, 0, 15));
    EXPECT_EQ(reminders->lastPromptAt(), at(10, 0, 15));

    // Without a way to show it, a due reminder is dropped and stays due.
    QObject::disconnect(reminders.get(), &ReminderScheduler::reminderDue, nullptr, nullptr);
    runUntil(at(11, 0));
    EXPECT_EQ(reminders->lastPromptAt(), at(10, 0, 15));
}

TEST_F(ReminderSchedulerTest, APromptPicksFromTheCurrentTextsWithTheTaskName) {
    settings.setActiveMessages({QStringLiteral("{tarea}: ¿sigues?"), QStringLiteral("¿Aún con {tarea}?")});
    build();
    tracker.start(task(QStringLiteral("Diseño")), EntryOrigin::menuBar, ChangeCause::local);
    reminders->prompt(true);
    reminders->prompt(true);
    ASSERT_EQ(shown.size(), 2u);
    // Two texts alternate; both carry the name in guillemets.
    const QStringList messages{shown[0].message, shown[1].message};
    EXPECT_TRUE(messages.contains(QStringLiteral("«Diseño»: ¿sigues?")));
    EXPECT_TRUE(messages.contains(QStringLiteral("¿Aún con «Diseño»?")));

    // A change in the settings is used at the next prompt.
    settings.setActiveMessages({QStringLiteral("Nuevo texto para {tarea}")});
    reminders->prompt(true);
    EXPECT_EQ(shown.back().message, QStringLiteral("Nuevo texto para «Diseño»"));
    EXPECT_EQ(shown.back().taskName, QStringLiteral("Diseño"));
}

} // namespace
} // namespace tavril::testing
