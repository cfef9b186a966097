#pragma once

#include "models/ClickUpAccount.h"
#include "models/TaskRef.h"
#include "models/TimeEntry.h"
#include "providers/RemoteTimer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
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

// A start of ours whose outcome is unknown: ClickUp may have started the timer or not (the request timed out,
// the connection was lost after sending, or the answer named no time entry that could be read). Until a
// poll settles it, a timer on that task in that environment whose start lies within the attempt's window
// (from sending to giving up, give or take unknownOutcomeTolerance for the two clocks) is ours.
struct UnsettledStart {
    QString accountId;
    QString taskId;
    // The entry the start was for.
    QUuid entryId;
    // When the request went out and when its outcome became unknown.
    QDateTime sentAt;
    QDateTime unknownAt;

    bool operator==(const UnsettledStart&) const = default;
};

// A stop of ours whose outcome is unknown: ClickUp may still run the timer `remoteId` of the stopped entry.
struct UnsettledStop {
    QString accountId;
    QUuid entryId;
    QString remoteId;
    QDateTime unknownAt;

    bool operator==(const UnsettledStop&) const = default;
};

// How far a timer's start may lie outside an unsettled start's window and still be that start's timer:
// ClickUp's clock and this machine's are not the same clock.
inline constexpr std::chrono::seconds unknownOutcomeTolerance{10};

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
    // Our starts and stops whose outcome is still unknown.
    std::vector<UnsettledStart> unsettledStarts{};
    std::vector<UnsettledStop> unsettledStops{};
    // When this poll's reads went out; none: at `now`. Only a read sent after an outcome became unknown can
    // tell that ClickUp did not carry it out.
    std::optional<QDateTime> readSince{};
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

    // A timer of ours that ClickUp runs with no running entry here behind it (a start of unknown outcome
    // whose entry has ended, a stop of unknown outcome that did not happen): to be stopped there and given
    // the entry's times, or deleted when the entry is gone. Never taken over.
    struct WindUp {
        QString accountId;
        QUuid entryId;
        QString remoteId;

        bool operator==(const WindUp&) const = default;
    };

    // In the order of the readings; empty when nothing runs here.
    std::vector<Refresh> refreshes;
    std::vector<WindUp> windUps;
    // The unsettled starts and stops (by entry id) that this poll settled: their timer was found, or a read
    // sent after their outcome became unknown did not show it.
    std::vector<QUuid> settledStarts;
    std::vector<QUuid> settledStops;
    // Settled starts that ClickUp did not carry out while their entry still runs here: it has no timer there.
    std::vector<QUuid> startsNotMade;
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
// - a timer that an unsettled start or stop of ours may have left running is ours, never taken over: the
//   running entry adopts it when it runs on the same task, otherwise it is wound up;
// - with nothing taken over, a running ClickUp entry that was mirrored there (it has a ClickUp id or began
//   in ClickUp) is stopped now when this poll read its environment and found no timer, or one on another
//   task.
TakeOverDecision decideTakeOver(const PollSituation& situation);

} // namespace tavril
