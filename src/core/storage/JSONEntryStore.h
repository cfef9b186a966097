#pragma once

#include "storage/EntryStore.h"
#include "storage/StoredFile.h"
#include "time/Clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tavril {

// The entries of "entries.json": all in memory in ascending order of start (stable: equal starts keep their
// order), and the whole file rewritten atomically after every change, on the caller's thread. An existing
// file that cannot be decoded is renamed aside ("entries.json.unreadable-" + UTC yyyyMMddTHHmmssZ) and the
// store starts with whatever entries could be read from it (none when it is not a JSON array); one that
// cannot be read at all is kept and every save fails, so the history is never written over.
class JSONEntryStore final : public EntryStore {
public:
    // Reads the file at the path (the support folder's "entries.json" in the application). Writes nothing.
    // The clock only stamps the name of a file set aside; it must outlive the store.
    JSONEntryStore(const QString& path, const Clock& clock);

    QList<TimeEntry> entries() const override { return m_entries; }
    bool upsert(const TimeEntry& entry) override;
    bool remove(const QUuid& id) override;

    const QString& path() const { return m_file.path(); }

    // Entries the load had to leave out: the file held elements that are not readable entries. The file was
    // set aside whole (copyPath, when the rename worked) and every readable entry loaded from it.
    struct SkippedOnLoad {
        qsizetype count = 0;
        std::optional<QString> copyPath;

        // What the user is told once: "No se pudieron leer N registros; se ha guardado una copia en …".
        QString notice(const QString& storePath) const;
    };
    const std::optional<SkippedOnLoad>& skippedOnLoad() const { return m_skippedOnLoad; }

private:
    void load();
    bool save();

    StoredFile m_file;
    QList<TimeEntry> m_entries;
    // Each entry's encoded text, in the same order as m_entries; empty until first needed. A change then
    // encodes only the entry it touches, and a save joins the pieces. After a load most pieces are views
    // into m_loaded, so the first save after a start does not encode the whole history again.
    QList<QByteArray> m_encoded;
    // The text the entries were loaded from; never changed while pieces of m_encoded view it.
    QByteArray m_loaded;
    std::optional<SkippedOnLoad> m_skippedOnLoad;
};

} // namespace tavril
