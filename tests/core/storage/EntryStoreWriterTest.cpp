// The history written on the store's writer thread: a change returns before its write, the writes follow the
// changes in order (those made during a write go together into the next), what a write found in the file
// still fits the list after changes made meanwhile, a failure is told as on the caller's thread, and nothing
// is left unwritten when the store goes. Run under ThreadSanitizer too (scripts/test.sh).

#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "StorageTestSupport.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"
#include "storage/JSONEntryStore.h"
#include "storage/SaveMonitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// The file a store holding these entries writes.
QByteArray fileOf(const QList<TimeEntry>& entries) {
    QByteArray bytes = "[";
    for (const TimeEntry& entry : entries) {
        if (bytes.size() > 1) {
            bytes += ',';
        }
        bytes += JSONCoding::encode(EntryFormat::toJson(entry));
    }
    return bytes + ']';
}

// Stops the writer thread before each write while closed, and counts the writes that passed.
class WriterGate {
public:
    std::function<void()> hook() {
        return [this] { pass(); };
    }
    void close() {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Until a write waits at the gate; false when none came (a guard, never a measure: a write comes at
    // once).
    [[nodiscard]] bool waitForAWrite() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_waiting; });
    }
    int writes() const {
        const std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    void pass() {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        m_waiting = false;
        ++m_writes;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    bool m_waiting = false;
    int m_writes = 0;
};

class EntryStoreWriterTest : public StorageTest {
protected:
    QString entriesPath() const { return pathOf("entries.json"); }
    // A history already on disk, written the ordinary way.
    QList<TimeEntry> storeHistory(int count) {
        JSONEntryStore store(entriesPath(), m_clock);
        QList<EntryChange> changes;
        for (int n = 1; n <= count; ++n) {
            changes.append(
                EntryChange::upsert(makeEntry(n, utcAt(0).addSecs(n * 60), utcAt(0).addSecs(n * 60 + 30))));
        }
        store.apply(changes);
        return store.entries();
    }

    WriterGate m_gate;
};

} // namespace

TEST_F(EntryStoreWriterTest, AChangeReturnsBeforeItsWriteAndTheChangesMadeDuringAWriteGoIntoTheNext) {
    JSONEntryStore store(entriesPath(), m_clock);
    store.writeInBackground(m_gate.hook());
    m_gate.close();

    EXPECT_TRUE(store.upsert(makeEntry(1, utcAt(9), utcAt(10))));
    ASSERT_TRUE(m_gate.waitForAWrite()) << "the write is the writer thread's";
    // The change is there to read at once; the file follows.
    EXPECT_EQ(store.entries().size(), 1);
    EXPECT_FALSE(QFile::exists(entriesPath()));

    // Three more actions while the first is written: one more write, of their whole result.
    EXPECT_TRUE(store.upsert(makeEntry(2, utcAt(11), utcAt(12))));
    EXPECT_TRUE(store.remove(entryUuid(1)));
    EXPECT_TRUE(store.upsert(makeEntry(3, utcAt(8))));
    m_gate.open();
    store.waitForWrites();

    EXPECT_EQ(m_gate.writes(), 2);
    EXPECT_EQ(fileBytes(entriesPath()), fileOf(store.entries()));
    EXPECT_EQ(JSONEntryStore(entriesPath(), m_clock).entries(), store.entries());
}

// The file's pieces the first write took (by index) must still fit the list after inserts, replacements and
// removals made while it was written, or the next write would join the wrong texts.
TEST_F(EntryStoreWriterTest, ChangesMadeDuringAWriteKeepTheFilesPiecesInPlace) {
    storeHistory(40);
    JSONEntryStore store(entriesPath(), m_clock);
    store.writeInBackground(m_gate.hook());
    m_gate.close();

    // A switch at the end, as a start does.
    store.apply({EntryChange::upsert(makeEntry(41, utcAt(2), utcAt(3))),
                 EntryChange::upsert(makeEntry(42, utcAt(3)))});
    ASSERT_TRUE(m_gate.waitForAWrite()) << "the write is the writer thread's";
    // Meanwhile: an entry put in the middle, one replaced (moving), one removed, the last one closed.
    TimeEntry moved = makeEntry(7, utcAt(0).addSecs(20 * 60 + 10), utcAt(0).addSecs(20 * 60 + 40));
    moved.note = QStringLiteral("movido");
    store.upsert(makeEntry(43, utcAt(0).addSecs(15 * 60 + 5), utcAt(0).addSecs(15 * 60 + 50)));
    store.upsert(moved);
    store.remove(entryUuid(30));
    store.upsert(makeEntry(42, utcAt(3), utcAt(4)));
    m_gate.open();
    store.waitForWrites();
    EXPECT_EQ(fileBytes(entriesPath()), fileOf(store.entries()));

    // And the write after those takes its pieces from that file.
    store.upsert(makeEntry(44, utcAt(5)));
    store.remove(entryUuid(2));
    store.waitForWrites();
    EXPECT_EQ(fileBytes(entriesPath()), fileOf(store.entries()));
    EXPECT_EQ(store.entries().size(), 42);
    EXPECT_EQ(m_gate.writes(), 4);
}

// Changes come from this thread as fast as it can make them, while the writer reads back and replaces the
// file; every state written is a whole one, and the last is the list's.
TEST_F(EntryStoreWriterTest, ChangesAndWritesRunSideBySideAndTheLastWriteHoldsTheList) {
    storeHistory(300);
    JSONEntryStore store(entriesPath(), m_clock);
    store.writeInBackground();
    QRandomGenerator random(37);
    for (int round = 0; round < 400; ++round) {
        const int n = random.bounded(1, 340);
        if (random.bounded(4) == 0) {
            store.remove(entryUuid(n));
        } else {
            TimeEntry entry = makeEntry(n, utcAt(0).addSecs(random.bounded(400) * 60), utcAt(7));
            entry.note = QString::number(round);
            store.upsert(entry);
        }
        if (round % 16 == 0) {
            // Whatever outcome is ready is taken, as the event loop would take it.
            QCoreApplication::processEvents();
            EXPECT_FALSE(JSONEntryStore(entriesPath(), m_clock).entries().isEmpty())
                << "a write is never seen half done";
        }
    }
    store.waitForWrites();
    EXPECT_EQ(fileBytes(entriesPath()), fileOf(store.entries()));
}

// A file replaced by someone else no longer holds the texts the store knows the places of: the writer
// encodes the whole list instead of joining the wrong pieces.
TEST_F(EntryStoreWriterTest, AFileChangedUnderTheStoreIsWrittenWholeFromTheList) {
    const QList<TimeEntry> history = storeHistory(100);
    JSONEntryStore store(entriesPath(), m_clock);
    store.writeInBackground();
    // The same size, other bytes: an editor's change of one letter.
    QByteArray edited = fileBytes(entriesPath());
    const qsizetype at = edited.indexOf("Tarea 50");
    ASSERT_GE(at, 0);
    edited[at] = 'X';
    ASSERT_TRUE(writeBytes(entriesPath(), edited));

    store.upsert(makeEntry(101, utcAt(9)));
    store.waitForWrites();
    EXPECT_EQ(fileBytes(entriesPath()), fileOf(store.entries()));
    EXPECT_EQ(store.entries().mid(0, 100), history);
}

// The file is read back and written a megabyte at a time: the pieces of a history of several megabytes lie
// across those blocks (one entry larger than a block among them), and the writer must find each where it is,
// or notice, from a change anywhere in the file, that none can be taken from it.
TEST_F(EntryStoreWriterTest, AHistoryOfManyBlocksIsWrittenFromItsPiecesWhereverTheyLie) {
    const std::pair<const char*, std::function<void(QByteArray&)>> meddlers[] = {
        {"untouched", [](QByteArray&) {}},
        {"one letter in the third megabyte",
         [](QByteArray& bytes) {
             const qsizetype at = bytes.indexOf("nota", 2 << 20);
             ASSERT_GE(at, 0);
             bytes[at] = 'N';
         }},
        {"the last byte", [](QByteArray& bytes) { bytes[bytes.size() - 1] = ' '; }},
        {"cut at a megabyte", [](QByteArray& bytes) { bytes.truncate(1 << 20); }},
    };
    for (const auto& [what, meddle] : meddlers) {
        SCOPED_TRACE(what);
        QFile::remove(entriesPath());
        QList<TimeEntry> history;
        {
            JSONEntryStore writer(entriesPath(), m_clock);
            QList<EntryChange> changes;
            for (int n = 1; n <= 1500; ++n) {
                TimeEntry entry = makeEntry(n, utcAt(0).addSecs(n * 60), utcAt(0).addSecs(n * 60 + 30));
                entry.note = QStringLiteral("nota %1 ").arg(n).repeated(n == 700 ? 150'000 : 300);
                changes.append(EntryChange::upsert(entry));
            }
            writer.apply(changes);
            history = writer.entries();
        }
        ASSERT_GT(QFileInfo(entriesPath()).size(), 5 << 20);
        JSONEntryStore store(entriesPath(), m_clock);
        store.writeInBackground();
        QByteArray bytes = fileBytes(entriesPath());
        meddle(bytes);
        ASSERT_TRUE(writeBytes(entriesPath(), bytes));

        // Once from the file as loaded (or meddled with), once from the file the store wrote itself.
        const QDateTime later = utcAt(0).addSecs(2000 * 60);
        store.upsert(makeEntry(2000, later));
        store.waitForWrites();
        EXPECT_EQ(fileBytes(entriesPath()), fileOf(store.entries()));
        store.remove(entryUuid(3));
        store.upsert(makeEntry(2000, later, later.addSecs(600)));
        store.waitForWrites();
        EXPECT_EQ(fileBytes(entriesPath()), fileOf(store.entries()));
        history.removeAt(2);
        history.append(makeEntry(2000, later, later.addSecs(600)));
        EXPECT_EQ(JSONEntryStore(entriesPath(), m_clock).entries(), history);
    }
}

// A write that fails on the writer thread is told, kept waiting and written again as one on the caller's
// thread would be; flushing (as quitting does) waits for the write under way and for its retry.
TEST_F(EntryStoreWriterTest, AFailedWriteIsToldWhenItsOutcomeIsTakenAndFlushingWaitsForTheRetry) {
    LogCapture log;
    ManualScheduler scheduler(m_clock);
    SaveMonitor monitor(scheduler);
    std::vector<QString> notices;
    QObject::connect(&monitor, &SaveMonitor::notice,
                     [&](const QString& text, bool) { notices.push_back(text); });
    JSONEntryStore store(entriesPath(), m_clock);
    store.watchSaves(monitor);
    store.writeInBackground();
    const QString tooLarge = QStringLiteral("el archivo supera el tamaño máximo permitido");
    {
        FileSizeLimit limit(16);
        store.upsert(makeEntry(1, utcAt(9)));
        store.waitForWrites();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], QStringLiteral("No se pudo guardar el registro: ") + tooLarge +
                                  QStringLiteral(". Tavrilon lo reintentará."));
        EXPECT_TRUE(monitor.hasPending());
        // The retry fails as well, and says nothing new.
        scheduler.advance(SaveMonitor::retryInterval);
        store.waitForWrites();
        EXPECT_EQ(notices.size(), 1u);
        EXPECT_FALSE(QFile::exists(entriesPath()));
    }
    store.upsert(makeEntry(2, utcAt(10)));
    // Quitting: the write under way and what waits are written before flush() returns.
    monitor.flush();
    EXPECT_FALSE(monitor.hasPending());
    EXPECT_EQ(fileBytes(entriesPath()), fileOf(store.entries()));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], QStringLiteral("Ya se ha guardado el registro."));
    EXPECT_EQ(
        log.lines().filter(QStringLiteral("Tavrilon: error guardando entries.json: ") + tooLarge).size(), 2);
}

TEST_F(EntryStoreWriterTest, AStoreThatGoesWritesWhatItWasGivenFirst) {
    auto store = std::make_unique<JSONEntryStore>(entriesPath(), m_clock);
    store->writeInBackground(m_gate.hook());
    m_gate.close();
    store->upsert(makeEntry(1, utcAt(9), utcAt(10)));
    ASSERT_TRUE(m_gate.waitForAWrite()) << "the write is the writer thread's";
    store->upsert(makeEntry(2, utcAt(11)));
    const QList<TimeEntry> entries = store->entries();
    m_gate.open();
    store.reset();
    EXPECT_EQ(fileBytes(entriesPath()), fileOf(entries));
}
