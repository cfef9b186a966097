#include "sync/TakeOverDecision.h"

#include <algorithm>

namespace tavril {

namespace {

// A timer without a start counts as the earliest.
bool startsLater(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    return a.has_value() && (!b.has_value() || *a > *b);
}

// A timer that a start of ours made, or may have made: never someone else's timer to take over.
bool isOwnTimer(const PollSituation& situation, const QString& accountId, const RemoteTimer& timer) {
    const auto& own = situation.ownTimers;
    if (std::find(own.begin(), own.end(), timer.remoteId) != own.end()) {
        return true;
    }
    const auto& underWay = situation.startsUnderWay;
    return timer.taskId &&
           std::find(underWay.begin(), underWay.end(), std::pair(accountId, *timer.taskId)) != underWay.end();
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
    const auto reading = std::find_if(situation.readings.begin(), situation.readings.end(),
                                      [&](const TimerReading& r) { return r.account.id == account->id; });
    if (reading == situation.readings.end()) {
        return false;
    }
    return !reading->timer || !reading->timer->taskId || *reading->timer->taskId != running->task.id;
}

} // namespace

TakeOverDecision decideTakeOver(const PollSituation& situation) {
    TakeOverDecision decision;
    decision.refreshes = refreshesOf(situation);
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
