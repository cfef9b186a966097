#pragma once

#include "models/TimeEntry.h"
#include "time/DateInterval.h"

#include <QList>
#include <QUuid>

#include <optional>
#include <variant>

namespace tavril {

// One change of the stored entries: an entry to insert or replace, or the id of the entries to remove.
struct EntryChange {
    std::variant<TimeEntry, QUuid> change;

    static EntryChange upsert(TimeEntry entry) { return EntryChange{std::move(entry)}; }
    static EntryChange remove(const QUuid& id) { return EntryChange{id}; }
    const TimeEntry* upserted() const { return std::get_if<TimeEntry>(&change); }
    const QUuid* removed() const { return std::get_if<QUuid>(&change); }
};

// The stored time entries. Every holder shares one instance (the composition root makes it, the tracker is
// the only writer).
class EntryStore {
public:
    virtual ~EntryStore() = default;

    // Every stored entry, in the store's order (start ascending for the file store). A copy: it does not
    // change under its reader when the store changes afterwards.
    virtual QList<TimeEntry> entries() const = 0;
    // Replaces the first entry with the same id, or appends it, and keeps the order by start. False when the
    // change could not be saved (it is kept in memory all the same; the next successful save carries it).
    bool upsert(const TimeEntry& entry) {
        ++m_changes;
        return upsertEntry(entry);
    }
    // Removes every entry with that id. False when the change could not be saved (kept in memory as well).
    bool remove(const QUuid& id) {
        ++m_changes;
        return removeEntry(id);
    }
    // Makes the changes in their order, as upsert() and remove() would, and saves them together: what one
    // action changes reaches the file in one replacement, never half of it. Nothing is saved for an empty
    // list. False when the save failed (the changes are kept in memory all the same).
    bool apply(const QList<EntryChange>& changes) {
        if (changes.isEmpty()) {
            return true;
        }
        ++m_changes;
        return applyChanges(changes);
    }
    // How many changes were asked of the store so far (a batch counts once). What a reader worked out from
    // the entries still holds while this has not moved.
    quint64 changeCount() const { return m_changes; }

    // The entries that overlap the interval, in store order, whole (not cut): they start strictly before its
    // end and end (running ones: now) strictly after its start. Touching is not overlapping.
    QList<TimeEntry> entriesOverlapping(const DateInterval& interval, const QDateTime& now) const;
    // The last entry in store order without an end; none when every entry has one.
    virtual std::optional<TimeEntry> runningEntry() const;

protected:
    virtual bool upsertEntry(const TimeEntry& entry) = 0;
    virtual bool removeEntry(const QUuid& id) = 0;
    // Every change in memory, then one save. The default makes them one by one, for stores without a file.
    virtual bool applyChanges(const QList<EntryChange>& changes);
    // The entries changed otherwise than by a change asked of the store (the rest of them were read).
    void countChange() { ++m_changes; }

private:
    quint64 m_changes = 0;
};

// Entries kept in memory only, in the order given until the first upsert sorts them.
class InMemoryEntryStore final : public EntryStore {
public:
    explicit InMemoryEntryStore(QList<TimeEntry> entries = {})
        : m_entries(std::move(entries)) {}

    QList<TimeEntry> entries() const override { return m_entries; }

protected:
    bool upsertEntry(const TimeEntry& entry) override;
    bool removeEntry(const QUuid& id) override;

private:
    QList<TimeEntry> m_entries;
};

} // namespace tavril
