/*
 * Exercises PushLedger, the record of what was sent to ClickUp and has no certain outcome yet:
 * starts under way, starts and stops of unknown outcome, and starts and stops still owed. The
 * tests feed it events and read back its lists, and unsettledAccounts must name an environment
 * just as long as something is open there. dueStops takes timer readings and a time and changes
 * the ledger as it answers, so the order of calls within a test matters. No real clock or network
 * is involved; each time is passed in.
 */
#include "sync/PushLedger.h"

#include "QtPrinters.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavril {
namespace {

QDateTime at(int minute) {
    return QDateTime(QDate(2026, 3, 2), QTime(10, minute), QTimeZone::utc());
}

TimeEntry entryOf(const QString& taskId) {
    TimeEntry entry;
    // Each call draws a new id, so two entries on the same task are still different entries to the
    // ledger.
    entry.id = QUuid::createUuid();
    entry.task.id = taskId;
    entry.task.source = TaskSource::clickup;
    entry.start = at(0);
    return entry;
}

UnsettledStart startOf(const QString& accountId, const TimeEntry& entry) {
    // The two times are when the start was sent and when its outcome became unknown, one minute
    // apart.
    return UnsettledStart{accountId, entry.task.id, entry.id, at(0), at(1)};
}

UnsettledStop stopOf(const QString& accountId, const TimeEntry& entry) {
    // The timer id is derived from the task: an entry on t2 gets timer-t2.
    return UnsettledStop{accountId, entry.id, QStringLiteral("timer-") + entry.task.id, at(1)};
}

TEST(PushLedgerTest, EachStartUnderWayIsCountedUntilItsOwnAnswer) {
    PushLedger ledger;
    const QString a = QStringLiteral("env-a");
    ledger.startSent(a, QStringLiteral("t1"));
    ledger.startSent(a, QStringLiteral("t1"));
    ledger.startSent(a, QStringLiteral("t2"));
    // Two starts on t1 are under way and one is answered, so t1 must still be listed once. A plain
    // set of pairs would already have lost it.
    ledger.startAnswered(a, QStringLiteral("t1"));
    using Pair = std::pair<QString, QString>;
    EXPECT_EQ(ledger.startsUnderWay(),
              (std::vector<Pair>{{a, QStringLiteral("t1")}, {a, QStringLiteral("t2")}}));

    // An answer for a start that is not under way changes nothing.
    ledger.startAnswered(QStringLiteral("env-b"), QStringLiteral("t2"));
    EXPECT_EQ(ledger.startsUnderWay().size(), 2U);
}

TEST(PushLedgerTest, TheOldestRecordsAreLetGo) {
    PushLedger ledger;
    // The bound is inclusive, so one timer more than fits is added. Number 0 is pushed out, which
    // makes 1 the front and ownTimersKept the back.
    for (std::size_t i = 0; i <= PushLedger::ownTimersKept; ++i) {
        ledger.addOwnTimer(QString::number(i));
    }
    const std::vector<QString> own = ledger.ownTimers();
    ASSERT_EQ(own.size(), PushLedger::ownTimersKept);
    EXPECT_EQ(own.front(), QStringLiteral("1"));
    EXPECT_EQ(own.back(), QString::number(PushLedger::ownTimersKept));

    std::vector<TimeEntry> entries;
    for (std::size_t i = 0; i <= PushLedger::unsettledKept; ++i) {
        entries.push_back(entryOf(QString::number(i)));
        // Each entry has a start in one environment and a stop in the other. The two lists have
        // limits of their own, and both lose the record of entry 0.
        ledger.keepUnsettled(startOf(QStringLiteral("env-a"), entries.back()), entries.back());
        ledger.keepUnsettled(stopOf(QStringLiteral("env-b"), entries.back()), entries.back());
    }
    ASSERT_EQ(ledger.unsettledStarts().size(), PushLedger::unsettledKept);
    ASSERT_EQ(ledger.unsettledStops().size(), PushLedger::unsettledKept);
    EXPECT_EQ(ledger.unsettledStarts().front().entryId, entries[1].id);
    EXPECT_EQ(ledger.unsettledStops().back().entryId, entries.back().id);
    // Its start and its stop have both been dropped, so the entry kept with them goes too. Entry 1
    // is still referred to and comes back whole.
    EXPECT_FALSE(ledger.unsettledEntry(entries.front().id));
    EXPECT_EQ(ledger.unsettledEntry(entries[1].id), entries[1]);
}

TEST(PushLedgerTest, SettlingForgetsOnlyTheNamedStartsAndStops) {
    PushLedger ledger;
    const TimeEntry started = entryOf(QStringLiteral("t1"));
    const TimeEntry stopped = entryOf(QStringLiteral("t2"));
    const TimeEntry both = entryOf(QStringLiteral("t3"));
    ledger.keepUnsettled(startOf(QStringLiteral("env-a"), started), started);
    ledger.keepUnsettled(stopOf(QStringLiteral("env-b"), stopped), stopped);
    ledger.keepUnsettled(startOf(QStringLiteral("env-c"), both), both);
    ledger.keepUnsettled(stopOf(QStringLiteral("env-c"), both), both);
    EXPECT_EQ(ledger.unsettledAccounts(),
              (std::set<QString>{QStringLiteral("env-a"), QStringLiteral("env-b"), QStringLiteral("env-c")}));

    // A settled start leaves the stop of the same entry unsettled, and the other way round.
    ledger.settle({started.id, both.id}, {stopped.id});
    EXPECT_TRUE(ledger.unsettledStarts().empty());
    ASSERT_EQ(ledger.unsettledStops().size(), 1U);
    EXPECT_EQ(ledger.unsettledStops().front().entryId, both.id);
    EXPECT_EQ(ledger.unsettledAccounts(), std::set<QString>{QStringLiteral("env-c")});
    EXPECT_EQ(ledger.unsettledEntry(both.id), both);
    EXPECT_FALSE(ledger.unsettledEntry(started.id));
}

// A stop that failed for certain is owed while ClickUp may still run the entry's timer: due again after a
// pause that doubles up to its bound, and given up after the bounded number of stops.
TEST(PushLedgerTest, AnOwedStopIsDueAfterAGrowingPauseAndGivenUpInTheEnd) {
    EXPECT_EQ(PushLedger::owedStopPause(1), PushLedger::firstOwedStopPause);
    EXPECT_EQ(PushLedger::owedStopPause(2), 2 * PushLedger::firstOwedStopPause);
    // The pause doubles with each stop, so the fortieth would be 2^39 times the first without the
    // bound.
    EXPECT_EQ(PushLedger::owedStopPause(40), PushLedger::longestOwedStopPause);

    PushLedger ledger;
    const QString a = QStringLiteral("env-a");
    TimeEntry entry = entryOf(QStringLiteral("t1"));
    entry.remoteId = QStringLiteral("timer-t1");
    // A reading in which the entry's timer still runs in env-a. Without it there would be no
    // reason to send the stop again.
    TimerReading runs{ClickUpAccount{},
                      RemoteTimer{*entry.remoteId, QStringLiteral("t1"), entry.task, at(0)}};
    runs.account.id = a;

    // An entry without a ClickUp id owes nothing: no timer of it can be told apart there.
    TimeEntry unknown = entryOf(QStringLiteral("t2"));
    EXPECT_FALSE(ledger.stopFailed(a, unknown, at(1)));

    QDateTime now = at(1);
    // Counts the stops sent so far, the one that has just failed included, and so selects the
    // pause that follows.
    int stops = 1;
    ASSERT_TRUE(ledger.stopFailed(a, entry, now));
    EXPECT_EQ(ledger.unsettledAccounts(), std::set<QString>{a});
    EXPECT_EQ(ledger.ownTimers(), std::vector<QString>{*entry.remoteId}) << "never taken over";
    while (true) {
        const QDateTime due = now.addMSecs(PushLedger::owedStopPause(stops).count());
        // One millisecond early yields nothing. This call and the next have to leave the record as
        // it was, because the call after them must still find the stop due at the same moment.
        EXPECT_TRUE(ledger.dueStops({runs}, std::nullopt, std::nullopt, due.addMSecs(-1)).resend.empty());
        // Not while a ClickUp task of that environment runs here: its timer may be about to start.
        EXPECT_TRUE(ledger.dueStops({runs}, std::nullopt, a, due).resend.empty());
        // Handing out the stop marks it as under way. It is not offered again, not even ten
        // minutes later, until stopFailed reports the outcome.
        const OwedStopsDue owed = ledger.dueStops({runs}, std::nullopt, std::nullopt, due);
        ASSERT_EQ(owed.resend.size(), 1U);
        EXPECT_EQ(owed.resend.front().second, entry);
        EXPECT_TRUE(ledger.dueStops({runs}, std::nullopt, std::nullopt, due.addSecs(600)).resend.empty())
            << "due once until its outcome is known";
        now = due;
        ++stops;
        // False means that the ledger gives up. The call for stop number owedStopAttempts is the
        // one that returns it, which is what the count after the loop checks.
        if (!ledger.stopFailed(a, entry, now)) {
            break;
        }
    }
    EXPECT_EQ(stops, PushLedger::owedStopAttempts);
    EXPECT_TRUE(ledger.owedStops().empty());
    EXPECT_TRUE(ledger.unsettledAccounts().empty());
}

TEST(PushLedgerTest, AnOwedStopIsSettledByAReadingWithoutItsTimerOrLetGoWhenTheRunningEntryTakesIt) {
    const QString a = QStringLiteral("env-a");
    TimeEntry entry = entryOf(QStringLiteral("t1"));
    entry.remoteId = QStringLiteral("timer-t1");
    TimerReading reading{ClickUpAccount{}, std::nullopt};
    reading.account.id = a;
    TimerReading other = reading;
    other.account.id = QStringLiteral("env-b");
    // The same timer id as the owed stop but in env-b, so only the environment tells the two
    // apart.
    other.timer = RemoteTimer{*entry.remoteId, QStringLiteral("t1"), entry.task, at(0)};

    PushLedger ledger;
    ASSERT_TRUE(ledger.stopFailed(a, entry, at(1)));
    // Another environment's reading tells nothing about it.
    OwedStopsDue owed = ledger.dueStops({other}, std::nullopt, std::nullopt, at(59));
    EXPECT_TRUE(owed.resend.empty() && owed.gone.empty());
    // This earlier time works because the previous call changed nothing. A reading of env-a
    // without a timer settles the stop at once: it is reported as gone, not as one to send.
    owed = ledger.dueStops({reading}, std::nullopt, std::nullopt, at(2));
    ASSERT_EQ(owed.gone.size(), 1U);
    EXPECT_EQ(owed.gone.front().first.remoteId, *entry.remoteId);
    EXPECT_TRUE(ledger.owedStops().empty());

    // The entry running here is on that timer's task: it follows that timer now, nothing to stop.
    ASSERT_TRUE(ledger.stopFailed(a, entry, at(1)));
    reading.timer = other.timer;
    // A new entry with its own id and no ClickUp id; only the task ties it to the timer. The stop
    // leaves the ledger without being listed as due or gone, since stopping that timer would now
    // stop the running entry.
    TimeEntry running = entryOf(QStringLiteral("t1"));
    owed = ledger.dueStops({reading}, running, std::nullopt, at(59));
    EXPECT_TRUE(owed.resend.empty() && owed.gone.empty());
    EXPECT_TRUE(ledger.owedStops().empty());
}

TEST(PushLedgerTest, AnOwedStartIsForgottenOnce) {
    PushLedger ledger;
    const TimeEntry entry = entryOf(QStringLiteral("t1"));
    ledger.oweStart(OwedStart{QStringLiteral("env-a"), entry.id});
    // Owing the same start twice keeps one record, so a single forgetOwedStart clears it and the
    // second finds nothing.
    ledger.oweStart(OwedStart{QStringLiteral("env-a"), entry.id});
    EXPECT_EQ(ledger.owedStarts().size(), 1U);
    EXPECT_EQ(ledger.unsettledAccounts(), std::set<QString>{QStringLiteral("env-a")});
    EXPECT_TRUE(ledger.forgetOwedStart(entry.id));
    EXPECT_FALSE(ledger.forgetOwedStart(entry.id));
    EXPECT_TRUE(ledger.unsettledAccounts().empty());
}

} // namespace
} // namespace tavril
