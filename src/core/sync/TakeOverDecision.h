#pragma once

#include "models/ClickUpAccount.h"
#include "models/TaskRef.h"
#include "models/TimeEntry.h"
#include "providers/RemoteTimer.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tavril {

// One environment's result of a poll of the ClickUp timers.
struct TimerReading {
    ClickUpAccount account;
    // Its running ClickUp timer; none when none runs there.
    std::optional<RemoteTimer> timer;

    bool operator==(const TimerReading&) const = default;
};

// What a poll read and what this machine knew when its readings came to be applied.
struct PollSituation {
    // The environments that answered, in the order their answers arrived (failed reads are left out).
    std::vector<TimerReading> readings;
    // Every environment, in the user's order.
    QList<ClickUpAccount> accounts;
    // The entry running here as the readings are applied.
    std::optional<TimeEntry> running;
    // Per environment read since the last reset, the timer id the previous applied poll found there (none:
    // no timer). An environment missing here was never read.
    std::map<QString, std::optional<QString>> lastSeen;
    // The ids of the timers that our own starts got back from ClickUp.
    std::vector<QString> ownTimers;
    // Our starts sent to ClickUp and not answered yet, as (environment id, task id): ClickUp may show the
    // timer such a start makes before it answers the start.
    std::vector<std::pair<QString, QString>> startsUnderWay;
    QDateTime now;
};

// What the readings of one poll mean for the running entry: a newer record of its task, a timer started in
// ClickUp to take over, or a stop made in ClickUp to follow. Worked out from plain values only, so the sync
// service does nothing but carry it out.
struct TakeOverDecision {
    enum class Action {
        // Nothing starts or stops here.
        none,
        // Start `task` here from `at`, with the ClickUp timer id `remoteId`; `account` becomes the active
        // environment.
        takeOver,
        // Stop the running entry at `at`.
        followStop,
    };

    // ClickUp runs a timer on the running entry's task: the task as ClickUp has it now (with its
    // environment id) and that timer's id, which the running entry takes when it has another or none.
    struct Refresh {
        TaskRef task;
        QString remoteId;
        // The running entry's id differs from the timer's.
        bool newRemoteId = false;

        bool operator==(const Refresh&) const = default;
    };

    // In the order of the readings; empty when nothing runs here.
    std::vector<Refresh> refreshes;
    Action action = Action::none;
    // takeOver: the environment of the timer taken over.
    std::optional<ClickUpAccount> account;
    // takeOver: the timer's task, with the environment's id.
    std::optional<TaskRef> task;
    // takeOver: the timer's id.
    std::optional<QString> remoteId;
    // takeOver: the new entry's start (the running one ends there); followStop: when the running entry ends.
    std::optional<QDateTime> at;
    // What the user is told: "Desde ClickUp…: <task>" or "Parado en ClickUp: <task>"; empty for none.
    QString notice;

    bool operator==(const TakeOverDecision&) const = default;
};

// The decision for one poll's readings:
// - every reading with a timer on the running entry's task refreshes that entry;
// - a timer with a task other than the running one is taken over when its environment showed another timer
//   (or none) at the previous applied poll, or was never read while nothing runs here, and when it is not a
//   timer of our own starts; of several, the latest start wins (no start: the earliest), ties go to the
//   answer that arrived first. The new entry starts at the timer's start, no later than now and no earlier
//   than the running entry's start; without a start, or with one in the future, now;
// - with nothing taken over, a running ClickUp entry that was mirrored there (it has a ClickUp id or began
//   in ClickUp) is stopped now when this poll read its environment and found no timer, or one on another
//   task.
TakeOverDecision decideTakeOver(const PollSituation& situation);

} // namespace tavril
