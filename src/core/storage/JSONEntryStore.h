#pragma once

#include "storage/EntriesFileDecoder.h"
#include "storage/EntryStore.h"
#include "storage/SaveMonitor.h"
#include "storage/StoredFile.h"
#include "time/Clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavril {

// The entries of "entries.json": all in memory in ascending order of start (stable: equal starts keep their
// order), and the whole file rewritten atomically after every change (once for a batch): on the caller's
// thread, or, once writeInBackground() was called, on a writer thread of the store's own. An existing
// file that cannot be decoded is renamed aside ("entries.json.unreadable-" + UTC yyyyMMddTHHmmssZ) and the
// store starts with whatever entries could be read from it (none when it is not a JSON array); one that
// cannot be read at all is kept and every save fails, so the history is never written over.
class JSONEntryStore final : public EntryStore {
public:
    // Reads the file at the path (the support folder's "entries.json" in the application). Writes nothing.
    // The clock only stamps the name of a file set aside; it must outlive the store.
    JSONEntryStore(const QString& path, const Clock& clock);

    // The file read and decoded ahead of the store, on any thread: a launch reads the history while the
    // display is being set up. Touches nothing on disk; the store built from it is the one the path's
    // constructor would have built then (a file that cannot be decoded is set aside by that constructor).
    struct Preread {
        QString path;
        StoredFile::Reading reading;
        // What the text holds, when it was read, by start; its views point into reading.bytes.
        std::optional<EntriesFileContent> content;
        // The hash of reading.bytes, which tells later whether the file is still what was read.
        size_t hash = 0;
        // Whether two entries read share an id (a file edited by hand).
        bool sameIds = false;
    };
    static Preread preread(const QString& path);
    JSONEntryStore(Preread preread, const Clock& clock);

    QList<TimeEntry> entries() const override { return m_entries; }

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
    // What the user is told once after the load: the entries left out (SkippedOnLoad::notice), or a file
    // that could not be used at all, set aside ("No se pudieron leer los registros; se ha guardado una copia
    // en …") or kept unread ("…; el archivo se conserva sin cambios en …"). None when it read well.
    std::optional<QString> unreadableNotice() const;

    // Has the monitor follow the file's saves, writing the whole list again while one has not landed.
    void watchSaves(SaveMonitor& monitor);

    // From now on saves are written on a thread of the store's own, so a change costs its caller only the
    // change in memory and the encoding of the entries it touched. The saves keep the order of the changes:
    // one write at a time, each of the whole list as it stood when the write began; changes made while one
    // is written go together into the next. A write's outcome (a failure logged and told to the monitor) is
    // taken on the store's thread, by its event loop or by waitForWrites(). The store must live on a thread
    // with an event loop. `beforeEachWrite`, when given, runs on the writer thread before each write.
    void writeInBackground(std::function<void()> beforeEachWrite = {});
    // Waits until every change made so far has been written or its write has failed (and been told). The
    // destructor waits the same way.
    void waitForWrites();
    ~JSONEntryStore() override;

protected:
    bool upsertEntry(const TimeEntry& entry) override;
    bool removeEntry(const QUuid& id) override;
    bool applyChanges(const QList<EntryChange>& changes) override;

private:
    struct SaveJob;
    struct SaveResult;
    class Writer;
    // What the next write needs, taken on the store's thread: cheap copies of the lists (shared until either
    // side changes them) and the texts of the few entries not found in the file.
    SaveJob prepareSave();
    // Joins the pieces and writes them, on any thread; touches nothing of the store.
    static SaveResult runSave(SaveJob job);
    // Takes a write's outcome on the store's thread. False when it did not land.
    bool finishSave(SaveResult result);
    // A background write has ended: its outcome is taken, and the changes that came meanwhile written.
    void settle(SaveResult result);
    void takeWriterResult();
    void load(Preread preread);
    void upsertInMemory(const TimeEntry& entry);
    void removeInMemory(const QUuid& id);
    bool save();
    // Removes the entry at the index with its pieces.
    void removeAt(qsizetype index);
    // The entry's held text, made room for in m_encoded when that holds none.
    QByteArray& heldText(qsizetype index);

    StoredFile m_file;
    QList<TimeEntry> m_entries;
    // Where an entry's encoded text lies in the file as this store last read or wrote it.
    struct OnDisk {
        qsizetype offset = -1; // -1: not in the file
        qsizetype size = 0;
    };
    // The pieces a save joins, in the same order as m_entries. An entry's text is either held (m_encoded,
    // once encoded and until the next save writes it; the list is empty while it holds none, as it does
    // between saves, rather than tens of thousands of empty texts) or, most of the time, only located in the
    // file (m_onDisk): the history's text is not kept in memory between saves. A save reads the file back and
    // takes those pieces from it when it is still exactly what was read or written (its size and hash);
    // otherwise it encodes the entries again. A change encodes only the entry it touches.
    QList<QByteArray> m_encoded;
    QList<OnDisk> m_onDisk;
    qsizetype m_diskSize = -1;
    size_t m_diskHash = 0;
    std::optional<SkippedOnLoad> m_skippedOnLoad;
    // Saving in the background: one write at a time is under way (m_writing); changes made meanwhile wait
    // for it to end (m_dirty). What a write found in the file is in the order of the list it was given; the
    // index moves made since (an insertion or a removal at an index) bring it to the list's present order.
    // Whether the file held entries with the same id: the first of them is the one an upsert replaces, so it
    // is looked for from the start rather than from the end.
    bool m_mayHoldSameIds = false;
    bool m_inBackground = false;
    std::function<void()> m_beforeEachWrite;
    std::unique_ptr<Writer> m_writer;
    bool m_writing = false;
    bool m_dirty = false;
    struct Move {
        qsizetype index = 0;
        bool inserted = false;
    };
    QList<Move> m_movesSinceWrite;
    // Last: it goes before the file it watches.
    std::unique_ptr<SaveMonitor::Watch> m_saveWatch;
};

} // namespace tavril
