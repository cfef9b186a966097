/*
 * Answers questions about the stored entries by walking the list that entries() returns, and keeps
 * the variant that lives in memory only. A batch goes through the same two virtual methods as
 * single changes, so a store that supplies those gets batches too.
 */
#include "storage/EntryStore.h"

#include <algorithm>

namespace tavril {

QList<TimeEntry> EntryStore::entriesOverlapping(const DateInterval& interval, const QDateTime& now) const {
    QList<TimeEntry> result;
    // Held as const: walking the shared copy must not make a private one of every entry.
    const QList<TimeEntry> all = entries();
    for (const TimeEntry& entry : all) {
        if (entry.start < interval.end && entry.end.value_or(now) > interval.start) {
            result.append(entry);
        }
    }
    return result;
}

std::optional<TimeEntry> EntryStore::runningEntry() const {
    const QList<TimeEntry> all = entries();
    // Walks from the back, so with several open entries the one latest in store order wins.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->isRunning()) {
            return *it;
        }
    }
    return std::nullopt;
}

bool EntryStore::applyChanges(const QList<EntryChange>& changes) {
    bool saved = true;
    for (const EntryChange& change : changes) {
        if (const TimeEntry* entry = change.upserted()) {
            // The call stands before "&& saved" so that a change is still made after an earlier
            // one failed; the other way round, short-circuiting would skip it.
            saved = upsertEntry(*entry) && saved;
        } else if (const QUuid* id = change.removed()) {
            saved = removeEntry(*id) && saved;
        }
    }
    return saved;
}

bool InMemoryEntryStore::upsertEntry(const TimeEntry& entry) {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const TimeEntry& e) { return e.id == entry.id; });
    if (found != m_entries.end()) {
        *found = entry;
    } else {
        m_entries.append(entry);
    }
    // Sorted after a replacement too, since its start may have moved; entries with equal starts
    // keep their order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const TimeEntry& a, const TimeEntry& b) { return a.start < b.start; });
    return true;
}

bool InMemoryEntryStore::removeEntry(const QUuid& id) {
    m_entries.removeIf([&](const TimeEntry& e) { return e.id == id; });
    return true;
}

} // namespace tavril
