#pragma once

#include "storage/EntriesFileDecoder.h"
#include "storage/EntryStore.h"
#include "storage/SaveMonitor.h"
#include "storage/StoredFile.h"
#include "time/Clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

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

    // What the file's last elements tell before the rest is decoded: read from its last bytes alone, a few
    // hundred entries at most. The store saves entries in order of start, so the running entry is among them.
    struct Glance {
        // Whether they can tell: they are complete, readable, written exactly as the store writes them and
        // in order of start. When not (a file edited by hand, one too short or not there), the store waits
        // for the whole history as it always did.
        bool telling = false;
        std::optional<TimeEntry> running;
    };
    static Glance glance(const QString& path);

    // The history read ahead in two steps on a thread of the caller's (read()): the glance, then the whole
    // file once it is wanted. The store built from it starts from the glance when it tells, wants the rest
    // once its thread's event loop runs (the first window is up by then: the history's decoding takes every
    // core it can) or at once when it cannot start from the glance, and takes it in when it is there.
    class ReadAhead {
    public:
        explicit ReadAhead(QString path)
            : m_path(std::move(path)) {}
        const QString& path() const { return m_path; }
        // Both steps, on the calling thread: the whole file waits until it is wanted.
        void read();
        void want();
        // Each step's outcome, on any thread, once each.
        void setGlance(Glance glance);
        void setHistory(Preread history);

        Glance waitForGlance();
        Preread waitForHistory();
        // Runs, on the thread that sets the history, once it is set (at once when it is); empty: nothing.
        void whenHistorySet(std::function<void()> ready);

    private:
        const QString m_path;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::optional<Glance> m_glance;
        std::optional<Preread> m_history;
        bool m_wanted = false;
        bool m_historySet = false;
        std::function<void()> m_ready;
    };
    // Starts from the glance when it tells (the history pending until it is taken in), else from the whole
    // history, waited for. Changes made while it is pending are kept in memory, in order, and applied to the
    // history once it is in, which is written then: nothing is written before, so the file's entries are
    // never written over by a store that has not read them.
    JSONEntryStore(std::shared_ptr<ReadAhead> readAhead, const Clock& clock);

    // While the history is pending, the entries known so far; asked for all of them, the store waits for the
    // history to be read and takes it in first.
    QList<TimeEntry> entries() const override;
    std::optional<TimeEntry> runningEntry() const override;
    bool historyPending() const { return m_readAhead != nullptr; }
    // Runs on the store's thread once a pending history has been taken in, the changes made meanwhile
    // applied and their save started; never from inside a call to the store.
    void whenHistoryTakenIn(std::function<void()> takenIn) { m_historyTakenIn = std::move(takenIn); }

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
    // The pending history replaces what was known of it, and the changes made meanwhile are applied to it.
    // `notifyNow`: called from the store's own event, not from inside a call to the store.
    void takeHistoryIn(Preread history, bool notifyNow);
    void takeHistoryInNow() const;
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
    // While the history is pending: where it comes from, and the changes made meanwhile, in order.
    std::shared_ptr<ReadAhead> m_readAhead;
    QList<EntryChange> m_changesBeforeHistory;
    std::function<void()> m_historyTakenIn;
    // Lives on the store's thread, which the history is handed to.
    std::unique_ptr<QObject> m_context;
    // Last: it goes before the file it watches.
    std::unique_ptr<SaveMonitor::Watch> m_saveWatch;
};

} // namespace tavril
