/*
 * Tables of cases for decideTakeOver, which turns one poll of ClickUp's timers into a decision:
 * take a timer over, follow a stop, or leave the running entry as it is, together with refreshes,
 * wind-ups and settled records. Small builders make the accounts, tasks, readings and expected
 * decisions, so that a row names only what matters to it. The first table covers polls with
 * nothing unsettled; the second adds starts and stops of unknown outcome through withUnsettled and
 * settling. The function gets all it needs in the situation, the current time included, so rows do
 * not affect each other.
 */
#include "sync/TakeOverDecision.h"

#include "QtPrinters.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

namespace tavril {

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. It has to
// stay in the namespace of TakeOverDecision, outside the unnamed one below, or the lookup misses
// it.
void PrintTo(const TakeOverDecision& decision, std::ostream* out) {
    // Indexed by the number of the action, so the names must keep the order of the enum and a new
    // action needs one here.
    static const char* const actions[] = {"none", "takeOver", "followStop"};
    *out << actions[static_cast<int>(decision.action)];
    if (decision.task) {
        *out << " task " << decision.task->id.toStdString() << " ("
             << decision.task->accountId.value_or(QStringLiteral("-")).toStdString() << ")";
    }
    if (decision.remoteId) {
        *out << " id " << decision.remoteId->toStdString();
    }
    if (decision.at) {
        *out << " at " << decision.at->toString(Qt::ISODate).toStdString();
    }
    if (!decision.notice.isEmpty()) {
        *out << " \"" << decision.notice.toStdString() << '"';
    }
    for (const TakeOverDecision::Refresh& refresh : decision.refreshes) {
        *out << "; refresh " << refresh.task.id.toStdString() << " \"" << refresh.task.name.toStdString()
             << "\" " << refresh.remoteId.toStdString() << (refresh.newRemoteId ? " (new id)" : "");
    }
    for (const TakeOverDecision::WindUp& windUp : decision.windUps) {
        *out << "; wind up " << windUp.remoteId.toStdString() << " in " << windUp.accountId.toStdString()
             << " for " << windUp.entryId.toString().toStdString();
    }
    // Prints a label before each id, so an empty list leaves no trace in the message.
    const auto ids = [out](const char* what, const std::vector<QUuid>& list) {
        for (const QUuid& id : list) {
            *out << "; " << what << ' ' << id.toString().toStdString();
        }
    };
    ids("start settled", decision.settledStarts);
    ids("stop settled", decision.settledStops);
    ids("start not made", decision.startsNotMade);
}

namespace {

QDateTime at(int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), QTimeZone::utc());
}

// The moment of the poll in each row. Starts are written relative to it: 9:48 is twelve minutes
// ago and 10:05 lies in the future.
const QDateTime kNow = at(10, 0);

ClickUpAccount account(const QString& id, const QString& name) {
    ClickUpAccount account;
    account.id = id;
    account.name = name;
    return account;
}

const ClickUpAccount kA = account(QStringLiteral("A"), QStringLiteral("Acme"));
const ClickUpAccount kB = account(QStringLiteral("B"), QStringLiteral("Beta"));

// By default a ClickUp task without an environment id. The name comes from the id, so t2 is called
// Tarea t2, the text the expected notices end with.
TaskRef task(const QString& id, std::optional<QString> accountId = std::nullopt,
             TaskSource source = TaskSource::clickup) {
    TaskRef task;
    task.id = id;
    task.name = QStringLiteral("Tarea ") + id;
    task.source = source;
    task.accountId = std::move(accountId);
    return task;
}

// Overwrites an environment id the task may already have; the decision goes by the account that
// was read.
TaskRef inEnvironment(TaskRef task, const ClickUpAccount& account) {
    task.accountId = account.id;
    return task;
}

// Unless a row says otherwise the entry began here at 9:30. That default is what the row on raised
// starts relies on.
TimeEntry running(const TaskRef& task, std::optional<QString> remoteId,
                  EntryOrigin origin = EntryOrigin::menuBar, QDateTime start = at(9, 30)) {
    TimeEntry entry;
    // A fixed id, the same as kRunningEntry further down, so that an unsettled start can refer to
    // the running entry.
    entry.id = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    entry.task = task;
    entry.start = start;
    entry.origin = origin;
    entry.remoteId = std::move(remoteId);
    entry.lastConfirmedAt = start;
    return entry;
}

// ClickUp's own record of a task, without environment id, as a timer reading carries it.
TimerReading reading(const ClickUpAccount& account, const QString& remoteId, const TaskRef& onTask,
                     std::optional<QDateTime> start) {
    // Drops the environment id even when the caller's task has one, so the decision has to take it
    // from the account of the reading.
    TaskRef remote = onTask;
    remote.accountId.reset();
    return TimerReading{account, RemoteTimer{remoteId, remote.id, remote, std::move(start)}};
}

// The environment was read and shows no timer. That differs from having no reading for it, which
// means the read failed and proves nothing.
TimerReading noTimer(const ClickUpAccount& account) {
    return TimerReading{account, std::nullopt};
}

TakeOverDecision takeOver(const ClickUpAccount& account, const TaskRef& onTask, const QString& remoteId,
                          const QDateTime& start, const QString& notice) {
    TakeOverDecision decision;
    decision.action = TakeOverDecision::Action::takeOver;
    decision.account = account;
    // The expected task always carries the environment of the reading, although the reading's own
    // task has none.
    decision.task = inEnvironment(onTask, account);
    decision.remoteId = remoteId;
    decision.at = start;
    decision.notice = notice;
    return decision;
}

TakeOverDecision followStop(const QString& notice) {
    TakeOverDecision decision;
    decision.action = TakeOverDecision::Action::followStop;
    // ClickUp does not say here when the timer was stopped, so the entry ends at the time of the
    // poll.
    decision.at = kNow;
    decision.notice = notice;
    return decision;
}

TakeOverDecision nothing() {
    // A decision with its default values: no action and empty lists. Rows in which a timer is
    // ignored on purpose expect exactly this.
    return TakeOverDecision{};
}

TakeOverDecision withRefreshes(TakeOverDecision decision, std::vector<TakeOverDecision::Refresh> refreshes) {
    decision.refreshes = std::move(refreshes);
    return decision;
}

using Seen = std::map<QString, std::optional<QString>>;

struct Case {
    const char* name;
    // Filled by position: readings, known environments, running entry, what the previous poll saw,
    // timer ids of ours, starts under way, and now. An empty fourth place means a first reading,
    // while Seen with A and no value means that a previous poll read A and found no timer there.
    // Several rows differ only in that.
    PollSituation situation;
    TakeOverDecision expected;
};

// The situations of the sync's poll: whose timer it is, what ran before, late answers to our own starts,
// stops made in ClickUp, the running task's own timer.
TEST(TakeOverDecisionTest, WhatAPollsReadingsMeanForTheRunningEntry) {
    // t1 already knows its environment and t2 does not, so between them the rows cover both kinds
    // of task.
    const TaskRef t1 = task(QStringLiteral("t1"), kA.id);
    const TaskRef t2 = task(QStringLiteral("t2"));
    // A local task has no environment. It can give way to a new timer, but an absent timer must
    // not stop it.
    const TaskRef local = task(QStringLiteral("l1"), std::nullopt, TaskSource::local);
    const QList<ClickUpAccount> justA{kA};
    // The number of known environments changes the take-over notice: with only A it reads Desde
    // ClickUp, with A and B it reads Desde ClickUp · Acme.
    const QList<ClickUpAccount> both{kA, kB};
    const QString fromA = QStringLiteral("Desde ClickUp: Tarea t2");
    // The stop notice names no environment, not even in the row where two are known.
    const QString stopped = QStringLiteral("Parado en ClickUp: Tarea t1");

    // A timer counts as new when the previous poll saw none or another id. With Seen at R0,
    // reading R2 takes over even from a local task; with Seen at R2 it is ignored. On a first
    // reading nothing tells new from old, so R2 is taken only when nothing runs. If a ClickUp task
    // runs whose own timer has gone, a new R2 takes over, while an R2 already seen, or met on a
    // first reading, ends the entry as stopped.
    const std::vector<Case> cases{
        // --- someone else's timer: started in ClickUp's own apps or on another machine
        {"someone else's timer, first reading, nothing runs",
         {{reading(kA, "R2", t2, at(9, 48))}, justA, std::nullopt, {}, {}, {}, kNow},
         takeOver(kA, t2, "R2", at(9, 48), fromA)},
        {"someone else's timer, first reading, a local task runs",
         {{reading(kA, "R2", t2, at(9, 48))}, justA, running(local, std::nullopt), {}, {}, {}, kNow},
         nothing()},
        {"a new timer where the previous poll saw none, a local task runs",
         {{reading(kA, "R2", t2, at(9, 48))},
          justA,
          running(local, std::nullopt),
          Seen{{"A", std::nullopt}},
          {},
          {},
          kNow},
         takeOver(kA, t2, "R2", at(9, 48), fromA)},
        {"a new timer where the previous poll saw another one",
         {{reading(kA, "R2", t2, at(9, 48))},
          justA,
          running(local, std::nullopt),
          Seen{{"A", "R0"}},
          {},
          {},
          kNow},
         takeOver(kA, t2, "R2", at(9, 48), fromA)},
        {"the timer the previous poll saw already",
         {{reading(kA, "R2", t2, at(9, 48))}, justA, std::nullopt, Seen{{"A", "R2"}}, {}, {}, kNow},
         nothing()},
        {"a timer on no task",
         {{TimerReading{kA, RemoteTimer{"R2", std::nullopt, std::nullopt, at(9, 48)}}},
          justA,
          std::nullopt,
          {},
          {},
          {},
          kNow},
         nothing()},

        // --- ours: the timer of a start we sent, answered late or not answered yet
        {"ours: its id came back from a start whose entry has ended",
         {{reading(kA, "R2", t2, at(9, 48))},
          justA,
          std::nullopt,
          Seen{{"A", std::nullopt}},
          {"R1", "R2"},
          {},
          kNow},
         nothing()},
        {"ours: ClickUp shows it before answering the start",
         {{reading(kA, "R2", t2, at(9, 48))},
          justA,
          std::nullopt,
          Seen{{"A", std::nullopt}},
          {},
          {{"A", "t2"}},
          kNow},
         nothing()},
        {"ours while a newer local task runs",
         {{reading(kA, "R2", t2, at(9, 48))},
          justA,
          running(local, std::nullopt),
          Seen{{"A", std::nullopt}},
          {"R2"},
          {},
          kNow},
         nothing()},
        {"a start under way in another environment is not this timer",
         {{reading(kA, "R2", t2, at(9, 48))},
          both,
          std::nullopt,
          Seen{{"A", std::nullopt}},
          {},
          {{"B", "t2"}},
          kNow},
         takeOver(kA, t2, "R2", at(9, 48), QStringLiteral("Desde ClickUp · Acme: Tarea t2"))},

        // --- when the new entry starts
        {"a start before the running entry's own start is raised to it",
         {{reading(kA, "R2", t2, at(9, 0))},
          justA,
          running(local, std::nullopt),
          Seen{{"A", std::nullopt}},
          {},
          {},
          kNow},
         takeOver(kA, t2, "R2", at(9, 30), fromA)},
        {"a start in the future is now",
         {{reading(kA, "R2", t2, at(10, 5))},
          justA,
          running(local, std::nullopt),
          Seen{{"A", std::nullopt}},
          {},
          {},
          kNow},
         takeOver(kA, t2, "R2", kNow, fromA)},
        {"no start is now",
         {{reading(kA, "R2", t2, std::nullopt)}, justA, std::nullopt, {}, {}, {}, kNow},
         takeOver(kA, t2, "R2", kNow, fromA)},

        // --- several environments
        {"the latest start wins",
         {{reading(kA, "R2", t2, at(9, 40)), reading(kB, "R3", task("t3"), at(9, 45))},
          both,
          std::nullopt,
          {},
          {},
          {},
          kNow},
         takeOver(kB, task("t3"), "R3", at(9, 45), QStringLiteral("Desde ClickUp · Beta: Tarea t3"))},
        {"on equal starts the first answer wins",
         {{reading(kB, "R3", task("t3"), at(9, 45)), reading(kA, "R2", t2, at(9, 45))},
          both,
          std::nullopt,
          {},
          {},
          {},
          kNow},
         takeOver(kB, task("t3"), "R3", at(9, 45), QStringLiteral("Desde ClickUp · Beta: Tarea t3"))},
        {"a timer without a start counts as the earliest",
         {{reading(kA, "R2", t2, std::nullopt), reading(kB, "R3", task("t3"), at(8, 0))},
          both,
          std::nullopt,
          {},
          {},
          {},
          kNow},
         takeOver(kB, task("t3"), "R3", at(8, 0), QStringLiteral("Desde ClickUp · Beta: Tarea t3"))},

        // --- the running task's own timer: no take-over, the entry follows ClickUp's record
        {"same task, same id",
         {{reading(kA, "R1", t1, at(9, 30))}, justA, running(t1, "R1"), Seen{{"A", "R1"}}, {}, {}, kNow},
         withRefreshes(nothing(), {{t1, "R1", false}})},
        {"same task under a new id, renamed in ClickUp, first reading",
         {{reading(
              kA, "R9",
              [&] {
                  // The reading has the new name and the new id R9, but the same task id. That id
                  // alone makes it the running task's own timer.
                  TaskRef renamed = t1;
                  renamed.name = QStringLiteral("Tarea t1 renombrada");
                  return renamed;
              }(),
              at(9, 30))},
          justA,
          running(t1, "R1"),
          {},
          {},
          {},
          kNow},
         withRefreshes(nothing(), {{[&] {
                                        // The refresh takes the name from ClickUp and keeps
                                        // environment A, which the reading's task does not carry.
                                        // The flag is true because R9 differs from the entry's R1;
                                        // the row above with the same id expects false.
                                        TaskRef renamed = t1;
                                        renamed.name = QStringLiteral("Tarea t1 renombrada");
                                        return renamed;
                                    }(),
                                    "R9", true}})},
        {"a task without environment id takes the one of the reading",
         {{reading(kB, "R1", task("t4"), at(9, 30))},
          both,
          running(task("t4"), std::nullopt),
          {},
          {},
          {},
          kNow},
         withRefreshes(nothing(), {{inEnvironment(task("t4"), kB), "R1", true}})},
        {"a different task takes over and its start closes the running one",
         {{reading(kA, "R2", t2, at(9, 50))}, justA, running(t1, "R1"), Seen{{"A", "R1"}}, {}, {}, kNow},
         takeOver(kA, t2, "R2", at(9, 50), fromA)},

        // --- stopped elsewhere: only an entry mirrored to ClickUp, read in this very poll
        {"stopped in ClickUp: no timer in its environment",
         {{noTimer(kA)}, justA, running(t1, "R1"), Seen{{"A", "R1"}}, {}, {}, kNow},
         followStop(stopped)},
        {"stopped in ClickUp: began there, without id",
         {{noTimer(kA)},
          justA,
          running(t1, std::nullopt, EntryOrigin::clickup),
          Seen{{"A", "R1"}},
          {},
          {},
          kNow},
         followStop(stopped)},
        {"stopped in ClickUp: a timer on another task, already seen",
         {{reading(kA, "R2", t2, at(9, 48))}, justA, running(t1, "R1"), Seen{{"A", "R2"}}, {}, {}, kNow},
         followStop(stopped)},
        {"stopped in ClickUp: a timer on another task, first reading",
         {{reading(kA, "R2", t2, at(9, 48))}, justA, running(t1, "R1"), {}, {}, {}, kNow},
         followStop(stopped)},
        {"stopped in ClickUp: a timer on no task",
         {{TimerReading{kA, RemoteTimer{"R2", std::nullopt, std::nullopt, at(9, 48)}}},
          justA,
          running(t1, "R1"),
          Seen{{"A", "R1"}},
          {},
          {},
          kNow},
         followStop(stopped)},
        {"stopped in ClickUp: a task without environment id belongs to the first",
         {{noTimer(kA)}, both, running(task("t1"), "R1"), Seen{{"A", "R1"}}, {}, {}, kNow},
         followStop(stopped)},
        {"never mirrored: no id and begun here",
         {{noTimer(kA)}, justA, running(t1, std::nullopt), Seen{{"A", std::nullopt}}, {}, {}, kNow},
         nothing()},
        {"a local task is never stopped from ClickUp",
         {{noTimer(kA)}, justA, running(local, "R1"), Seen{{"A", std::nullopt}}, {}, {}, kNow},
         nothing()},
        {"its environment's read failed",
         {{noTimer(kB)}, both, running(t1, "R1"), Seen{{"A", "R1"}}, {}, {}, kNow},
         nothing()},
        {"its environment is gone",
         {{noTimer(kA)},
          justA,
          running(task("t1", QStringLiteral("Z")), "R1"),
          Seen{{"A", "R1"}},
          {},
          {},
          kNow},
         nothing()},
        {"nothing runs and ClickUp shows no timer",
         {{noTimer(kA), noTimer(kB)}, both, std::nullopt, Seen{{"A", "R1"}}, {}, {}, kNow},
         nothing()},
        {"nothing was read", {{}, both, running(t1, "R1"), Seen{{"A", "R1"}}, {}, {}, kNow}, nothing()},
    };
    // The start of a taken-over entry is held between the running entry's start and now: 9:00 is
    // raised to 9:30, 10:05 is lowered to 10:00, and a missing start becomes 10:00. When
    // environments compete, a missing start ranks lowest, so even 8:00 beats it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares a whole decision, so a row that expects a take-over also states that nothing is
        // refreshed, wound up or settled.
        EXPECT_EQ(decideTakeOver(c.situation), c.expected);
    }
}

// Must stay equal to the id that running() gives; the rows in which the start's entry still runs
// depend on the match.
const QUuid kRunningEntry = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
// An entry that no longer runs here. A timer found for it has nobody to adopt it and is wound up.
const QUuid kEndedEntry = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));

// A start of ours on t2 in A sent at 9:50:00 whose outcome became unknown at 9:50:20 (its time-out).
UnsettledStart unsettledStart(const QUuid& entryId, const QString& taskId = QStringLiteral("t2")) {
    // The timer is recognised by environment, task and a start close to this span. The rows fix
    // the tolerance from both sides: 9:50:29, nine seconds after the end, still counts as ours,
    // while 9:51:00 and 9:49:40 do not.
    return UnsettledStart{kA.id, taskId, entryId, at(9, 50, 0), at(9, 50, 20)};
}

// A stop of ours in A, of the entry whose timer is R1, whose outcome became unknown at 9:55.
UnsettledStop unsettledStop() {
    // A stop knows the id of its timer, so it is matched by R1 and not by times: a timer begun at
    // 9:30 is recognised as well.
    return UnsettledStop{kA.id, kEndedEntry, QStringLiteral("R1"), at(9, 55)};
}

// readSince is when the read began. Its default, 10:00, lies after both unknown outcomes (9:50:20
// and 9:55), so by default a missing timer is proof. Rows that pass an earlier time test the
// opposite.
PollSituation withUnsettled(PollSituation situation, std::vector<UnsettledStart> starts,
                            std::vector<UnsettledStop> stops, QDateTime readSince = kNow) {
    situation.unsettledStarts = std::move(starts);
    situation.unsettledStops = std::move(stops);
    situation.readSince = std::move(readSince);
    return situation;
}

// The lists come in the order wind-ups, settled starts, settled stops, starts not made. A start
// that was not made is in two of them: it is settled, and it is also reported so that the user can
// be told.
TakeOverDecision settling(TakeOverDecision decision, std::vector<TakeOverDecision::WindUp> windUps,
                          std::vector<QUuid> starts, std::vector<QUuid> stops = {},
                          std::vector<QUuid> notMade = {}) {
    decision.windUps = std::move(windUps);
    decision.settledStarts = std::move(starts);
    decision.settledStops = std::move(stops);
    decision.startsNotMade = std::move(notMade);
    return decision;
}

// Starts and stops of ours whose outcome is unknown: a timer they may have left is ours until a poll settles
// them; the running entry adopts it or it is wound up, and it is never taken over.
TEST(TakeOverDecisionTest, ATimerOurStartsOrStopsOfUnknownOutcomeMayHaveLeftIsNeverTakenOver) {
    const TaskRef t1 = task(QStringLiteral("t1"), kA.id);
    // Unlike in the first table, t2 carries environment A here, as the task of a start sent from
    // here does. The row read in B still expects B, because takeOver replaces it.
    const TaskRef t2 = task(QStringLiteral("t2"), kA.id);
    const TaskRef local = task(QStringLiteral("l1"), std::nullopt, TaskSource::local);
    const QList<ClickUpAccount> justA{kA};
    const QList<ClickUpAccount> both{kA, kB};
    const QString fromA = QStringLiteral("Desde ClickUp: Tarea t2");
    // A wind-up names the environment, the entry and the timer. R2 is the timer the start left
    // behind and R1 the one the stop was meant for.
    const TakeOverDecision::WindUp windUpR2{kA.id, kEndedEntry, QStringLiteral("R2")};
    const TakeOverDecision::WindUp windUpR1{kA.id, kEndedEntry, QStringLiteral("R1")};
    // The entry the start was for, still running (it never got a ClickUp id).
    TimeEntry startedHere = running(t2, std::nullopt, EntryOrigin::menuBar, at(9, 50));

    // Finding the timer settles a start whenever the read began, even at 9:50:10, before the
    // outcome became unknown. Not finding it settles only if the read began afterwards, since an
    // earlier read may have missed a timer that appeared later. An environment that was not read
    // settles nothing. Settling does not prevent a take-over: a timer on t3 is taken over in the
    // same decision that settles the start on t2.
    const std::vector<Case> cases{
        // --- the start's timer, found
        {"the start's entry has ended: its timer is wound up, nothing is taken over",
         withUnsettled({{reading(kA, "R2", t2, at(9, 50, 3))}, justA, std::nullopt, {}, {}, {}, kNow},
                       {unsettledStart(kEndedEntry)}, {}),
         settling(nothing(), {windUpR2}, {kEndedEntry})},
        {"the start's entry has ended while a local task runs, the timer newer than the last poll saw",
         withUnsettled({{reading(kA, "R2", t2, at(9, 50, 3))},
                        justA,
                        running(local, std::nullopt),
                        Seen{{"A", std::nullopt}},
                        {},
                        {},
                        kNow},
                       {unsettledStart(kEndedEntry)}, {}),
         settling(nothing(), {windUpR2}, {kEndedEntry})},
        {"the start's entry still runs: it adopts the timer",
         withUnsettled({{reading(kA, "R2", t2, at(9, 50, 3))}, justA, startedHere, {}, {}, {}, kNow},
                       {unsettledStart(kRunningEntry)}, {}),
         settling(withRefreshes(nothing(), {{t2, "R2", true}}), {}, {kRunningEntry})},
        {"a timer begun just before sending or after giving up is within the clocks' tolerance",
         withUnsettled({{reading(kA, "R2", t2, at(9, 50, 29))}, justA, std::nullopt, {}, {}, {}, kNow},
                       {unsettledStart(kEndedEntry)}, {}),
         settling(nothing(), {windUpR2}, {kEndedEntry})},
        {"found by a read sent before the outcome became unknown",
         withUnsettled({{reading(kA, "R2", t2, at(9, 50, 3))}, justA, std::nullopt, {}, {}, {}, kNow},
                       {unsettledStart(kEndedEntry)}, {}, at(9, 50, 10)),
         settling(nothing(), {windUpR2}, {kEndedEntry})},

        // --- not the start's timer
        {"a timer on the same task begun well after the start gave up is someone else's",
         withUnsettled({{reading(kA, "R2", t2, at(9, 51))}, justA, std::nullopt, {}, {}, {}, kNow},
                       {unsettledStart(kEndedEntry)}, {}),
         settling(takeOver(kA, t2, "R2", at(9, 51), fromA), {}, {kEndedEntry})},
        {"a timer on the same task begun well before the start was sent is someone else's",
         withUnsettled({{reading(kA, "R2", t2, at(9, 49, 40))}, justA, std::nullopt, {}, {}, {}, kNow},
                       {unsettledStart(kEndedEntry)}, {}),
         settling(takeOver(kA, t2, "R2", at(9, 49, 40), fromA), {}, {kEndedEntry})},
        {"a timer on another task is someone else's",
         withUnsettled(
             {{reading(kA, "R3", task("t3", kA.id), at(9, 50, 3))}, justA, std::nullopt, {}, {}, {}, kNow},
             {unsettledStart(kEndedEntry)}, {}),
         settling(
             takeOver(kA, task("t3", kA.id), "R3", at(9, 50, 3), QStringLiteral("Desde ClickUp: Tarea t3")),
             {}, {kEndedEntry})},
        {"a timer on the same task in another environment is not the start's",
         withUnsettled({{reading(kB, "R2", t2, at(9, 50, 3))}, both, std::nullopt, {}, {}, {}, kNow},
                       {unsettledStart(kEndedEntry)}, {}),
         takeOver(kB, t2, "R2", at(9, 50, 3), QStringLiteral("Desde ClickUp · Beta: Tarea t2"))},

        // --- the start's timer, not found
        {"no timer, read after the outcome became unknown: ClickUp did not start it",
         withUnsettled({{noTimer(kA)}, justA, std::nullopt, {}, {}, {}, kNow}, {unsettledStart(kEndedEntry)},
                       {}),
         settling(nothing(), {}, {kEndedEntry})},
        {"no timer while the start's entry still runs: the user is to be told",
         withUnsettled({{noTimer(kA)}, justA, startedHere, {}, {}, {}, kNow}, {unsettledStart(kRunningEntry)},
                       {}),
         settling(nothing(), {}, {kRunningEntry}, {}, {kRunningEntry})},
        {"no timer, read before the outcome became unknown: still unsettled",
         withUnsettled({{noTimer(kA)}, justA, std::nullopt, {}, {}, {}, kNow}, {unsettledStart(kEndedEntry)},
                       {}, at(9, 50, 10)),
         nothing()},
        {"its environment was not read: still unsettled",
         withUnsettled({{noTimer(kB)}, both, std::nullopt, {}, {}, {}, kNow}, {unsettledStart(kEndedEntry)},
                       {}),
         nothing()},

        // --- a stop of unknown outcome
        {"the stopped entry's timer still runs: stopped once more, never taken over",
         withUnsettled({{reading(kA, "R1", t1, at(9, 30))}, justA, std::nullopt, {}, {}, {}, kNow}, {},
                       {unsettledStop()}),
         settling(nothing(), {windUpR1}, {}, {kEndedEntry})},
        {"the stopped entry's timer still runs while a local task runs",
         withUnsettled({{reading(kA, "R1", t1, at(9, 30))},
                        justA,
                        running(local, std::nullopt),
                        Seen{{"A", "R0"}},
                        {},
                        {},
                        kNow},
                       {}, {unsettledStop()}),
         settling(nothing(), {windUpR1}, {}, {kEndedEntry})},
        {"the stopped entry's task runs here again: the running entry follows that timer",
         withUnsettled({{reading(kA, "R1", t1, at(9, 30))},
                        justA,
                        running(t1, std::nullopt, EntryOrigin::menuBar, at(9, 56)),
                        {},
                        {},
                        {},
                        kNow},
                       {}, {unsettledStop()}),
         settling(withRefreshes(nothing(), {{t1, "R1", true}}), {}, {}, {kEndedEntry})},
        {"the stop went through: no timer",
         withUnsettled({{noTimer(kA)}, justA, std::nullopt, {}, {}, {}, kNow}, {}, {unsettledStop()}),
         settling(nothing(), {}, {}, {kEndedEntry})},
        {"the stop went through and someone started another timer",
         withUnsettled({{reading(kA, "R2", t2, at(9, 57))}, justA, std::nullopt, {}, {}, {}, kNow}, {},
                       {unsettledStop()}),
         settling(takeOver(kA, t2, "R2", at(9, 57), fromA), {}, {}, {kEndedEntry})},
        {"no timer, read before the stop's outcome became unknown: still unsettled",
         withUnsettled({{noTimer(kA)}, justA, std::nullopt, {}, {}, {}, kNow}, {}, {unsettledStop()},
                       at(9, 54)),
         nothing()},
        {"a start and a stop that both point at one timer wind it up once",
         withUnsettled({{reading(kA, "R1", t2, at(9, 50, 3))}, justA, std::nullopt, {}, {}, {}, kNow},
                       {unsettledStart(kEndedEntry)}, {unsettledStop()}),
         settling(nothing(), {windUpR1}, {kEndedEntry}, {kEndedEntry})},
    };
    // In the last row the start and the stop both lead to R1. Both records are settled but one
    // wind-up is expected, so the timer is not stopped twice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideTakeOver(c.situation), c.expected);
    }
}

} // namespace
} // namespace tavril
