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
    entry.id = QUuid::createUuid();
    entry.task.id = taskId;
    entry.task.source = TaskSource::clickup;
    entry.start = at(0);
    return entry;
}

UnsettledStart startOf(const QString& accountId, const TimeEntry& entry) {
    return UnsettledStart{accountId, entry.task.id, entry.id, at(0), at(1)};
}

UnsettledStop stopOf(const QString& accountId, const TimeEntry& entry) {
    return UnsettledStop{accountId, entry.id, QStringLiteral("timer-") + entry.task.id, at(1)};
}

TEST(PushLedgerTest, EachStartUnderWayIsCountedUntilItsOwnAnswer) {
    PushLedger ledger;
    const QString a = QStringLiteral("env-a");
    ledger.startSent(a, QStringLiteral("t1"));
    ledger.startSent(a, QStringLiteral("t1"));
    ledger.startSent(a, QStringLiteral("t2"));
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
        ledger.keepUnsettled(startOf(QStringLiteral("env-a"), entries.back()), entries.back());
        ledger.keepUnsettled(stopOf(QStringLiteral("env-b"), entries.back()), entries.back());
    }
    ASSERT_EQ(ledger.unsettledStarts().size(), PushLedger::unsettledKept);
    ASSERT_EQ(ledger.unsettledStops().size(), PushLedger::unsettledKept);
    EXPECT_EQ(ledger.unsettledStarts().front().entryId, entries[1].id);
    EXPECT_EQ(ledger.unsettledStops().back().entryId, entries.back().id);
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

} // namespace
} // namespace tavril
