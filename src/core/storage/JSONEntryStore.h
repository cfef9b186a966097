#pragma once

#include "storage/EntryStore.h"
#include "storage/StoredFile.h"
#include "time/Clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavril {

// The entries of "entries.json": all in memory in ascending order of start (stable: equal starts keep their
// order), and the whole file rewritten atomically after every change, on the caller's thread. An existing
// file that cannot be decoded is renamed aside ("entries.json.unreadable-" + UTC yyyyMMddTHHmmssZ) and the
// store starts empty; one that cannot be read at all is kept and every save fails, so the history is never
// written over.
class JSONEntryStore final : public EntryStore {
public:
    // Reads the file at the path (the support folder's "entries.json" in the application). Writes nothing.
    // The clock only stamps the name of a file set aside; it must outlive the store.
    JSONEntryStore(const QString& path, const Clock& clock);

    QList<TimeEntry> entries() const override { return m_entries; }
    bool upsert(const TimeEntry& entry) override;
    bool remove(const QUuid& id) override;

    const QString& path() const { return m_file.path(); }

private:
    void load();
    bool save();

    StoredFile m_file;
    QList<TimeEntry> m_entries;
    // Each entry's encoded text, in the same order as m_entries; empty until first needed. A change then
    // encodes only the entry it touches, and a save joins the pieces.
    QList<QByteArray> m_encoded;
};

} // namespace tavril
