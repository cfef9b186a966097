#include "sync/TakeOverDecision.h"

#include <algorithm>

namespace tavril {

namespace {

// A timer without a start counts as the earliest.
bool startsLater(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    return a.has_value() && (!b.has_value() || *a > *b);
}

// The timer that an unsettled start of ours may have made: on its task, in its environment, begun between
// sending and giving up (give or take the clocks' tolerance).
bool madeBy(const UnsettledStart& start, const QString& accountId, const RemoteTimer& timer) {
    if (start.accountId != accountId || !timer.taskId || *timer.taskId != start.taskId || !timer.start) {
        return false;
    }
    const auto tolerance = std::chrono::duration_cast<std::chrono::milliseconds>(unknownOutcomeTolerance);
    return *timer.start >= start.sentAt.addMSecs(-tolerance.count()) &&
           *timer.start <= start.unknownAt.addMSecs(tolerance.count());
}

// The timer that an unsettled stop of ours was to end.
bool leftBy(const UnsettledStop& stop, const QString& accountId, const RemoteTimer& timer) {
    return stop.accountId == accountId && timer.remoteId == stop.remoteId;
}

// A timer that a start of ours made, or may have made, or that a stop of ours may have left running: never
// someone else's timer to take over.
bool isOwnTimer(const PollSituation& situation, const QString& accountId, const RemoteTimer& timer) {
    const auto& own = situation.ownTimers;
    if (std::find(own.begin(), own.end(), timer.remoteId) != own.end()) {
        return true;
    }
    const auto& underWay = situation.startsUnderWay;
    if (timer.taskId &&
        std::find(underWay.begin(), underWay.end(), std::pair(accountId, *timer.taskId)) != underWay.end()) {
        return true;
    }
    const auto& starts = situation.unsettledStarts;
    if (std::any_of(starts.begin(), starts.end(),
                    [&](const UnsettledStart& start) { return madeBy(start, accountId, timer); })) {
        return true;
    }
    const auto& stops = situation.unsettledStops;
    return std::any_of(stops.begin(), stops.end(),
                       [&](const UnsettledStop& stop) { return leftBy(stop, accountId, timer); });
}

const TimerReading* readingOf(const PollSituation& situation, const QString& accountId) {
    const auto found = std::find_if(situation.readings.begin(), situation.readings.end(),
                                    [&](const TimerReading& r) { return r.account.id == accountId; });
    return found == situation.readings.end() ? nullptr : &*found;
}

// Whether the running entry follows this timer itself (a refresh adopts its id).
bool runsHere(const PollSituation& situation, const RemoteTimer& timer) {
    return situation.running && timer.task && timer.task->id == situation.running->task.id;
}

// What this poll tells about our starts and stops of unknown outcome. A timer found settles its attempt at
// once; a timer not found settles it only when the read went out after the outcome became unknown (an
// earlier read may have reached ClickUp before the request did).
void settleUnknownOutcomes(const PollSituation& situation, TakeOverDecision& decision) {
    const QDateTime readSince = situation.readSince.value_or(situation.now);
    const auto windUp = [&](const QString& accountId, const QUuid& entryId, const RemoteTimer& timer) {
        if (runsHere(situation, timer)) {
            return;
        }
        const TakeOverDecision::WindUp item{accountId, entryId, timer.remoteId};
        // One timer is wound up once, also when a start and a stop both point at it.
        if (std::find(decision.windUps.begin(), decision.windUps.end(), item) == decision.windUps.end()) {
            decision.windUps.push_back(item);
        }
    };
    for (const UnsettledStart& start : situation.unsettledStarts) {
        const TimerReading* reading = readingOf(situation, start.accountId);
        if (!reading) {
            continue;
        }
        if (reading->timer && madeBy(start, start.accountId, *reading->timer)) {
            windUp(start.accountId, start.entryId, *reading->timer);
            decision.settledStarts.push_back(start.entryId);
        } else if (readSince >= start.unknownAt) {
            decision.settledStarts.push_back(start.entryId);
            const bool stillRuns = situation.running && situation.running->id == start.entryId;
            if (stillRuns && !(reading->timer && runsHere(situation, *reading->timer))) {
                decision.startsNotMade.push_back(start.entryId);
            }
        }
    }
    for (const UnsettledStop& stop : situation.unsettledStops) {
        const TimerReading* reading = readingOf(situation, stop.accountId);
        if (!reading) {
            continue;
        }
        if (reading->timer && leftBy(stop, stop.accountId, *reading->timer)) {
            windUp(stop.accountId, stop.entryId, *reading->timer);
            decision.settledStops.push_back(stop.entryId);
        } else if (readSince >= stop.unknownAt) {
            decision.settledStops.push_back(stop.entryId);
        }
    }
}

std::vector<TakeOverDecision::Refresh> refreshesOf(const PollSituation& situation) {
    std::vector<TakeOverDecision::Refresh> refreshes;
    const std::optional<TimeEntry>& running = situation.running;
    if (!running) {
        return refreshes;
    }
    for (const TimerReading& reading : situation.readings) {
        if (!reading.timer || !reading.timer->task || reading.timer->task->id != running->task.id) {
            continue;
        }
        TaskRef task = *reading.timer->task;
        task.accountId = reading.account.id;
        refreshes.push_back(
            {std::move(task), reading.timer->remoteId, running->remoteId != reading.timer->remoteId});
    }
    return refreshes;
}

struct Candidate {
    const TimerReading* reading;
    TaskRef task;
};

// Timers started in ClickUp since the previous applied poll, on another task than the running one: the one
// to take over.
std::optional<Candidate> chooseCandidate(const PollSituation& situation) {
    const std::optional<TimeEntry>& running = situation.running;
    std::optional<Candidate> chosen;
    for (const TimerReading& reading : situation.readings) {
        if (!reading.timer || !reading.timer->task) {
            continue;
        }
        const RemoteTimer& timer = *reading.timer;
        if (running && running->task.id == timer.task->id) {
            continue;
        }
        if (isOwnTimer(situation, reading.account.id, timer)) {
            continue;
        }
        const auto seen = situation.lastSeen.find(reading.account.id);
        const bool isNew =
            seen != situation.lastSeen.end() ? seen->second != timer.remoteId : !running.has_value();
        if (!isNew) {
            continue;
        }
        // The latest start wins; on equal starts the answer that arrived first.
        if (!chosen || startsLater(timer.start, chosen->reading->timer->start)) {
            TaskRef task = *timer.task;
            task.accountId = reading.account.id;
            chosen = Candidate{&reading, std::move(task)};
        }
    }
    return chosen;
}

// A stop made in ClickUp: only of an entry that was mirrored there, read in this very poll.
bool stoppedInClickUp(const PollSituation& situation) {
    const std::optional<TimeEntry>& running = situation.running;
    if (!running || running->task.source != TaskSource::clickup ||
        (!running->remoteId && running->origin != EntryOrigin::clickup)) {
        return false;
    }
    const std::optional<ClickUpAccount> account = accountFor(situation.accounts, running->task.accountId);
    if (!account) {
        return false;
    }
    const TimerReading* reading = readingOf(situation, account->id);
    if (!reading) {
        return false;
    }
    return !reading->timer || !reading->timer->taskId || *reading->timer->taskId != running->task.id;
}

} // namespace

TakeOverDecision decideTakeOver(const PollSituation& situation) {
    TakeOverDecision decision;
    decision.refreshes = refreshesOf(situation);
    settleUnknownOutcomes(situation, decision);
    const std::optional<TimeEntry>& running = situation.running;

    if (std::optional<Candidate> chosen = chooseCandidate(situation)) {
        const RemoteTimer& timer = *chosen->reading->timer;
        // Never in the future, and never before the entry it closes began.
        QDateTime start = situation.now;
        if (timer.start && *timer.start <= situation.now) {
            start = *timer.start;
            if (running && running->start > start) {
                start = running->start;
            }
        }
        const ClickUpAccount& account = chosen->reading->account;
        const QString origin = situation.accounts.size() <= 1
                                   ? QStringLiteral("Desde ClickUp")
                                   : QStringLiteral("Desde ClickUp · ") + account.name;
        decision.action = TakeOverDecision::Action::takeOver;
        decision.account = account;
        decision.remoteId = timer.remoteId;
        decision.at = start;
        decision.notice = origin + QStringLiteral(": ") + chosen->task.name;
        decision.task = std::move(chosen->task);
        return decision;
    }

    if (stoppedInClickUp(situation)) {
        decision.action = TakeOverDecision::Action::followStop;
        decision.at = situation.now;
        decision.notice = QStringLiteral("Parado en ClickUp: ") + running->task.name;
    }
    return decision;
}

} // namespace tavril
