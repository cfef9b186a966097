#include "sync/PushLedger.h"

#include <algorithm>

namespace tavril {
namespace {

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

std::set<QString> PushLedger::unsettledAccounts() const {
    std::set<QString> accounts;
    for (const auto& [start, entry] : m_unsettledStarts) {
        accounts.insert(start.accountId);
    }
    for (const auto& [stop, entry] : m_unsettledStops) {
        accounts.insert(stop.accountId);
    }
    return accounts;
}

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

void PushLedger::settle(const std::vector<QUuid>& startEntries, const std::vector<QUuid>& stopEntries) {
    std::erase_if(m_unsettledStarts,
                  [&](const auto& item) { return contains(startEntries, item.second.id); });
    std::erase_if(m_unsettledStops, [&](const auto& item) { return contains(stopEntries, item.second.id); });
}

} // namespace tavril
