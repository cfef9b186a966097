#include "sync/TakeOverDecision.h"

#include "QtPrinters.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

namespace tavril {

void PrintTo(const TakeOverDecision& decision, std::ostream* out) {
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
}

namespace {

QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute), QTimeZone::utc());
}

const QDateTime kNow = at(10, 0);

ClickUpAccount account(const QString& id, const QString& name) {
    ClickUpAccount account;
    account.id = id;
    account.name = name;
    return account;
}

const ClickUpAccount kA = account(QStringLiteral("A"), QStringLiteral("Acme"));
const ClickUpAccount kB = account(QStringLiteral("B"), QStringLiteral("Beta"));

TaskRef task(const QString& id, std::optional<QString> accountId = std::nullopt,
             TaskSource source = TaskSource::clickup) {
    TaskRef task;
    task.id = id;
    task.name = QStringLiteral("Tarea ") + id;
    task.source = source;
    task.accountId = std::move(accountId);
    return task;
}

TaskRef inEnvironment(TaskRef task, const ClickUpAccount& account) {
    task.accountId = account.id;
    return task;
}

TimeEntry running(const TaskRef& task, std::optional<QString> remoteId,
                  EntryOrigin origin = EntryOrigin::menuBar, QDateTime start = at(9, 30)) {
    TimeEntry entry;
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
    TaskRef remote = onTask;
    remote.accountId.reset();
    return TimerReading{account, RemoteTimer{remoteId, remote.id, remote, std::move(start)}};
}

TimerReading noTimer(const ClickUpAccount& account) {
    return TimerReading{account, std::nullopt};
}

TakeOverDecision takeOver(const ClickUpAccount& account, const TaskRef& onTask, const QString& remoteId,
                          const QDateTime& start, const QString& notice) {
    TakeOverDecision decision;
    decision.action = TakeOverDecision::Action::takeOver;
    decision.account = account;
    decision.task = inEnvironment(onTask, account);
    decision.remoteId = remoteId;
    decision.at = start;
    decision.notice = notice;
    return decision;
}

TakeOverDecision followStop(const QString& notice) {
    TakeOverDecision decision;
    decision.action = TakeOverDecision::Action::followStop;
    decision.at = kNow;
    decision.notice = notice;
    return decision;
}

TakeOverDecision nothing() {
    return TakeOverDecision{};
}

TakeOverDecision withRefreshes(TakeOverDecision decision, std::vector<TakeOverDecision::Refresh> refreshes) {
    decision.refreshes = std::move(refreshes);
    return decision;
}

using Seen = std::map<QString, std::optional<QString>>;

struct Case {
    const char* name;
    PollSituation situation;
    TakeOverDecision expected;
};

// The situations of the sync's poll: whose timer it is, what ran before, late answers to our own starts,
// stops made in ClickUp, the running task's own timer.
TEST(TakeOverDecisionTest, WhatAPollsReadingsMeanForTheRunningEntry) {
    const TaskRef t1 = task(QStringLiteral("t1"), kA.id);
    const TaskRef t2 = task(QStringLiteral("t2"));
    const TaskRef local = task(QStringLiteral("l1"), std::nullopt, TaskSource::local);
    const QList<ClickUpAccount> justA{kA};
    const QList<ClickUpAccount> both{kA, kB};
    const QString fromA = QStringLiteral("Desde ClickUp: Tarea t2");
    const QString stopped = QStringLiteral("Parado en ClickUp: Tarea t1");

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideTakeOver(c.situation), c.expected);
    }
}

} // namespace
} // namespace tavril
