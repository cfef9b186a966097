/*
 * Builds tasks, entries and UTC instants for the tracker tests, along with an entry store that
 * keeps a log. Writes made through the store's interface land in its protected overrides, which
 * bump a counter, append a line of text and pass the change to an in-memory store inside. Reads go
 * straight to that inner store, so a test sees the stored entries and the log side by side.
 */
#pragma once

#include "QtPrinters.h"
#include "models/TaskRef.h"
#include "models/TimeEntry.h"
#include "storage/EntryStore.h"
#include "time/Calendar.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace tavril::testing {

inline Calendar madridCalendar() {
    return Calendar::fixed("Europe/Madrid");
}

// A wall-clock time in Madrid, as the UTC instant the services work with.
inline QDateTime madrid(int year, int month, int day, int hour, int minute, int second = 0) {
    // The offset follows the date: 09:00 on 1 July becomes 07:00 UTC, but 09:00 on 1 January
    // becomes 08:00 UTC.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone("Europe/Madrid"))
        .toUTC();
}

inline TaskRef makeTask(const QString& id, std::optional<QDateTime> due = std::nullopt) {
    TaskRef task;
    task.id = id;
    task.name = QStringLiteral("Tarea ") + id;
    task.source = TaskSource::clickup;
    task.dueDate = due;
    return task;
}

inline TimeEntry makeEntry(const QString& taskId, const QDateTime& start, std::optional<QDateTime> end,
                           std::optional<QDateTime> due = std::nullopt) {
    TimeEntry entry;
    // A new random id each call, so two entries built from the same arguments still count as
    // different ones.
    entry.id = QUuid::createUuid();
    entry.task = makeTask(taskId, due);
    entry.start = start;
    entry.end = end;
    entry.lastConfirmedAt = start;
    return entry;
}

// An in-memory store that also lists every write, so tests can tell "wrote nothing" from "wrote the same",
// and counts the saves a file store would make (a batch of changes is one).
class RecordingStore final : public EntryStore {
public:
    explicit RecordingStore(QList<TimeEntry> entries = {})
        : m_inner(std::move(entries)) {}

    QList<TimeEntry> entries() const override { return m_inner.entries(); }

    std::optional<TimeEntry> find(const QUuid& id) const {
        for (const TimeEntry& entry : m_inner.entries()) {
            if (entry.id == id) {
                return entry;
            }
        }
        return std::nullopt;
    }

    QStringList writes;
    int saves = 0;

protected:
    bool upsertEntry(const TimeEntry& entry) override {
        ++saves;
        return record(entry);
    }
    bool removeEntry(const QUuid& id) override {
        ++saves;
        return recordRemoval(id);
    }
    bool applyChanges(const QList<EntryChange>& changes) override {
        ++saves;
        // Goes through record() and recordRemoval() rather than the overrides above, which would
        // add a save per change. Three changes give three lines in writes but one save.
        for (const EntryChange& change : changes) {
            if (const TimeEntry* entry = change.upserted()) {
                record(*entry);
            } else if (const QUuid* id = change.removed()) {
                recordRemoval(*id);
            }
        }
        return true;
    }

private:
    bool record(const TimeEntry& entry) {
        writes.append(QStringLiteral("upsert ") + entry.task.id);
        return m_inner.upsert(entry);
    }
    bool recordRemoval(const QUuid& id) {
        // Looked up before the removal, while the entry can still give its task id. An unknown id
        // is logged as the UUID itself.
        const QList<TimeEntry> all = m_inner.entries();
        const auto found =
            std::find_if(all.cbegin(), all.cend(), [&](const TimeEntry& e) { return e.id == id; });
        writes.append(QStringLiteral("remove ") + (found == all.cend() ? id.toString() : found->task.id));
        return m_inner.remove(id);
    }

    InMemoryEntryStore m_inner;
};

} // namespace tavril::testing
