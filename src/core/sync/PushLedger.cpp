/*
 * Keeps short in-memory queues of what became of the timer requests sent to ClickUp, with the
 * newest record at the back. Callers report sends, answers and failures with the time they give;
 * nothing here sends a request, reads a clock or takes a lock. A failed stop enters through
 * stopFailed(), and dueStops() hands it out once its pause is over and a reading still shows its
 * timer. It then stays queued until stopFailed() counts another attempt, forgetOwedStop() drops it
 * or a later reading settles it. Unsettled starts and stops instead wait for settle() with the ids
 * a poll has decided.
 */
#include "sync/PushLedger.h"

#include <algorithm>

namespace tavril {
namespace {

// Each call adds one record, so dropping one from the front is enough to hold the limit: with 16
// kept, the 17th pushes out the oldest. Duplicates are not looked for; callers that need one
// record per entry remove or check first.
template <typename T>
void keepNewest(std::deque<T>& records, T record, std::size_t kept) {
    records.push_back(std::move(record));
    if (records.size() > kept) {
        records.pop_front();
    }
}

bool contains(const std::vector<QUuid>& ids, const QUuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

void PushLedger::startSent(const QString& accountId, const QString& taskId) {
    m_startsUnderWay.emplace_back(accountId, taskId);
}

// Erases one match only: after two sends of the same pair, the first answer leaves the other start
// under way. A pair that is not found changes nothing.
void PushLedger::startAnswered(const QString& accountId, const QString& taskId) {
    const auto found =
        std::find(m_startsUnderWay.begin(), m_startsUnderWay.end(), std::pair(accountId, taskId));
    if (found != m_startsUnderWay.end()) {
        m_startsUnderWay.erase(found);
    }
}

void PushLedger::addOwnTimer(const QString& remoteId) {
    keepNewest(m_ownTimers, remoteId, ownTimersKept);
}

std::vector<QString> PushLedger::ownTimers() const {
    return {m_ownTimers.begin(), m_ownTimers.end()};
}

void PushLedger::keepUnsettled(UnsettledStart start, TimeEntry entry) {
    keepNewest(m_unsettledStarts, std::pair(std::move(start), std::move(entry)), unsettledKept);
}

void PushLedger::keepUnsettled(UnsettledStop stop, TimeEntry entry) {
    keepNewest(m_unsettledStops, std::pair(std::move(stop), std::move(entry)), unsettledKept);
}

std::vector<UnsettledStart> PushLedger::unsettledStarts() const {
    std::vector<UnsettledStart> starts;
    for (const auto& [start, entry] : m_unsettledStarts) {
        starts.push_back(start);
    }
    return starts;
}

std::vector<UnsettledStop> PushLedger::unsettledStops() const {
    std::vector<UnsettledStop> stops;
    for (const auto& [stop, entry] : m_unsettledStops) {
        stops.push_back(stop);
    }
    return stops;
}

// An account stays in the set while any of these four queues names it. Starts still waiting for
// their answer do not count.
std::set<QString> PushLedger::unsettledAccounts() const {
    std::set<QString> accounts;
    for (const auto& [start, entry] : m_unsettledStarts) {
        accounts.insert(start.accountId);
    }
    for (const auto& [stop, entry] : m_unsettledStops) {
        accounts.insert(stop.accountId);
    }
    for (const auto& [stop, entry] : m_owedStops) {
        accounts.insert(stop.accountId);
    }
    for (const OwedStart& start : m_owedStarts) {
        accounts.insert(start.accountId);
    }
    return accounts;
}

// Looks among starts before stops and returns a copy. Ask before settle(), which drops the stored
// entry along with its record.
std::optional<TimeEntry> PushLedger::unsettledEntry(const QUuid& entryId) const {
    for (const auto& [start, entry] : m_unsettledStarts) {
        if (entry.id == entryId) {
            return entry;
        }
    }
    for (const auto& [stop, entry] : m_unsettledStops) {
        if (entry.id == entryId) {
            return entry;
        }
    }
    return std::nullopt;
}

// The two lists are independent: settling an entry's start leaves its unsettled stop in place.
void PushLedger::settle(const std::vector<QUuid>& startEntries, const std::vector<QUuid>& stopEntries) {
    std::erase_if(m_unsettledStarts,
                  [&](const auto& item) { return contains(startEntries, item.second.id); });
    std::erase_if(m_unsettledStops, [&](const auto& item) { return contains(stopEntries, item.second.id); });
}

// One attempt gives 15 s, then 30, 60, 120 and 240 s; a sixth would double to 480 s and is cut to
// 300 s.
std::chrono::milliseconds PushLedger::owedStopPause(int attempts) {
    std::chrono::milliseconds pause = firstOwedStopPause;
    for (int i = 1; i < attempts && pause < longestOwedStopPause; ++i) {
        pause *= 2;
    }
    return std::min(pause, longestOwedStopPause);
}

bool PushLedger::stopFailed(const QString& accountId, const TimeEntry& entry, const QDateTime& now) {
    // Without a remote id there is no timer to name in a later stop, so nothing is queued.
    if (!entry.remoteId) {
        return false;
    }
    int attempts = 1;
    for (auto it = m_owedStops.begin(); it != m_owedStops.end(); ++it) {
        if (it->first.entryId == entry.id) {
            attempts = it->first.attempts + 1;
            // Taken out before the limit is checked, so giving up also forgets the stop; otherwise
            // it goes back in at the newest end with its new count.
            m_owedStops.erase(it);
            break;
        }
    }
    // The first failure counts 1, so the sixth ends here and at most five are ever queued.
    if (attempts >= owedStopAttempts) {
        return false;
    }
    // ClickUp's entry stays ours whoever reads it: never taken over as someone else's timer.
    addOwnTimer(*entry.remoteId);
    const QDateTime notBefore = now.addMSecs(owedStopPause(attempts).count());
    keepNewest(m_owedStops,
               std::pair(OwedStop{accountId, entry.id, *entry.remoteId, attempts, notBefore}, entry),
               unsettledKept);
    return true;
}

std::vector<OwedStop> PushLedger::owedStops() const {
    std::vector<OwedStop> stops;
    for (const auto& [stop, entry] : m_owedStops) {
        stops.push_back(stop);
    }
    return stops;
}

bool PushLedger::forgetOwedStop(const QUuid& entryId) {
    return std::erase_if(m_owedStops, [&](const auto& item) { return item.first.entryId == entryId; }) > 0;
}

OwedStopsDue PushLedger::dueStops(const std::vector<TimerReading>& readings,
                                  const std::optional<TimeEntry>& running,
                                  const std::optional<QString>& busyAccount, const QDateTime& now) {
    OwedStopsDue due;
    for (auto it = m_owedStops.begin(); it != m_owedStops.end();) {
        OwedStop& stop = it->first;
        const auto reading = std::find_if(readings.begin(), readings.end(), [&](const TimerReading& r) {
            return r.account.id == stop.accountId;
        });
        // No reading for this account proves nothing about its timer, so the stop stays owed.
        if (reading == readings.end()) {
            ++it;
            continue;
        }
        const bool stillRuns = reading->timer && reading->timer->remoteId == stop.remoteId;
        // The entry running here took that timer over as its own: it is no longer ours to stop.
        const bool adopted = stillRuns && running && reading->timer->taskId == running->task.id;
        if (!stillRuns || adopted) {
            // An adopted timer leaves the queue without being reported as gone, since it is still
            // running.
            if (!adopted) {
                due.gone.push_back(*it);
            }
            it = m_owedStops.erase(it);
            continue;
        }
        // An empty busyAccount differs from every account id and so holds nothing back. The copy
        // in resend is made before notBefore is cleared and keeps its old value.
        if (stop.notBefore.isValid() && now >= stop.notBefore && busyAccount != stop.accountId) {
            due.resend.push_back(*it);
            stop.notBefore = QDateTime(); // under way: not due again until its outcome is known
        }
        ++it;
    }
    return due;
}

// Removing the earlier record first keeps one owed start per entry.
void PushLedger::oweStart(OwedStart start) {
    forgetOwedStart(start.entryId);
    keepNewest(m_owedStarts, std::move(start), unsettledKept);
}

std::vector<OwedStart> PushLedger::owedStarts() const {
    return {m_owedStarts.begin(), m_owedStarts.end()};
}

bool PushLedger::forgetOwedStart(const QUuid& entryId) {
    return std::erase_if(m_owedStarts, [&](const OwedStart& start) { return start.entryId == entryId; }) > 0;
}

void PushLedger::startedLate(const QUuid& entryId) {
    if (std::find(m_startedLate.begin(), m_startedLate.end(), entryId) == m_startedLate.end()) {
        keepNewest(m_startedLate, entryId, unsettledKept);
    }
}

// Answers true once per mark; asking again gives false until startedLate() is called anew.
bool PushLedger::takeStartedLate(const QUuid& entryId) {
    return std::erase(m_startedLate, entryId) > 0;
}

} // namespace tavril
