#include "storage/JSONEntryStore.h"

#include "storage/EntriesFileDecoder.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QObject>

#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

namespace tavril {
namespace {

bool startsBefore(const TimeEntry& a, const TimeEntry& b) {
    return a.start < b.start;
}

// The entry's encoded text, or empty when it cannot be encoded (`why` then says why).
QByteArray encodeEntry(const TimeEntry& entry, QString& why) {
    try {
        return JSONCoding::encode(EntryFormat::toJson(entry));
    } catch (const JSONCoding::EncodingError& error) {
        why = error.message();
        return {};
    }
}

// A save with more entries than this to encode hands the writer the entries to encode itself rather than
// encoding them on the caller's thread: after a load that found few texts in their stored form, or when the
// file changed under the store.
constexpr qsizetype encodedHereAtMost = 64;

// Makes room for one more element ahead of time. Qt reallocates a list that is full to exactly what one more
// element needs, copying it whole (tens of megabytes for a long history) at every start; growing it by an
// eighth at a time copies it once in many thousands of changes.
template <typename T>
void makeRoomForOneMore(QList<T>& list) {
    if (list.size() == list.capacity()) {
        list.reserve(list.size() + std::max<qsizetype>(256, list.size() / 8));
    }
}

// The history's file is hashed, read back and written a block of this size at a time: a whole-file buffer
// of tens of megabytes on the writer thread holds up the GUI thread too, whose page faults wait while the
// writer maps and unmaps such buffers.
constexpr qsizetype blockSize = 1 << 20;

// A file's hash, taken a block at a time from its start, so that a file hashed whole in memory and one hashed
// as it is read or written in blocks give the same. Only compared with another hash taken in this process.
// With a seed Qt may use its hardware-assisted hash, several times faster than the unseeded one.
class BlockHash {
public:
    // Blocks of blockSize bytes but for the last one.
    void add(QByteArrayView block) { m_hash = qHash(block, m_hash); }
    size_t value() const { return m_hash; }

private:
    size_t m_hash = 0x9e3779b97f4a7c15u;
};

size_t hashOf(QByteArrayView bytes) {
    BlockHash hash;
    for (qsizetype at = 0; at < bytes.size(); at += blockSize) {
        hash.add(bytes.sliced(at, std::min(blockSize, bytes.size() - at)));
    }
    return hash.value();
}

// The new file, gathered into blocks that go to the file as they fill: where each piece lands, and the
// file's hash as it is written.
class BlockWriter {
public:
    explicit BlockWriter(const FileWrite& write)
        : m_write(write) {
        m_block.reserve(blockSize);
    }

    // Where the bytes land in the file. False once a write failed.
    bool append(QByteArrayView bytes) {
        while (!bytes.isEmpty()) {
            const qsizetype room = blockSize - m_block.size();
            m_block.append(bytes.first(std::min(room, bytes.size())));
            bytes = bytes.sliced(std::min(room, bytes.size()));
            if (m_block.size() == blockSize && !flush()) {
                return false;
            }
        }
        return true;
    }
    qsizetype position() const { return m_written + m_block.size(); }
    // Writes what is gathered; the hash is whole once this was the last call.
    bool flush() {
        if (m_block.isEmpty()) {
            return true;
        }
        m_hash.add(m_block);
        m_written += m_block.size();
        const bool wrote = m_write(m_block);
        m_block.resize(0);
        return wrote;
    }
    size_t hash() const { return m_hash.value(); }

private:
    const FileWrite& m_write;
    QByteArray m_block;
    qsizetype m_written = 0;
    BlockHash m_hash;
};

// The file as the store last read or wrote it, read back a block at a time: the pieces of a save come in the
// order they lie in it, so a block read serves many.
class BlockReader {
public:
    // None when the file is no longer what the store knows of it (its size and hash), or cannot be read.
    static std::optional<BlockReader> open(const QString& path, qsizetype size, size_t hash) {
        FileReading reading;
        std::optional<RegularFileReader> file = RegularFileReader::open(path, reading);
        if (!file || file->size() != size) {
            return std::nullopt;
        }
        BlockReader reader(*std::move(file));
        BlockHash seen;
        for (qsizetype at = 0; at < size; at += blockSize) {
            if (!reader.load(at, std::min(blockSize, size - at))) {
                return std::nullopt;
            }
            seen.add(reader.m_block);
        }
        if (seen.value() != hash) {
            return std::nullopt;
        }
        return reader;
    }

    // The bytes at the offset, valid until the next call; empty when they could not be read.
    QByteArrayView at(qsizetype offset, qsizetype size) {
        if (offset < m_start || offset + size > m_start + m_block.size()) {
            if (offset + size > m_file.size() ||
                !load(offset, std::min<qint64>(std::max(blockSize, size), m_file.size() - offset))) {
                return {};
            }
        }
        return QByteArrayView(m_block).sliced(offset - m_start, size);
    }

private:
    explicit BlockReader(RegularFileReader file)
        : m_file(std::move(file)) {}

    bool load(qsizetype offset, qsizetype size) {
        m_block.resize(size);
        m_start = offset;
        if (!m_file.readAt(offset, m_block.data(), size)) {
            m_block.resize(0);
            return false;
        }
        return true;
    }

    RegularFileReader m_file;
    QByteArray m_block;
    qsizetype m_start = 0;
};

} // namespace

QString JSONEntryStore::SkippedOnLoad::notice(const QString& storePath) const {
    const QString what = count == 1 ? QStringLiteral("No se pudo leer 1 registro")
                                    : QStringLiteral("No se pudieron leer %1 registros").arg(count);
    return unreadableFileNotice(what, copyPath, storePath);
}

std::optional<QString> JSONEntryStore::unreadableNotice() const {
    if (m_skippedOnLoad) {
        return m_skippedOnLoad->notice(path());
    }
    if (const auto& unreadable = m_file.unreadable()) {
        return unreadableFileNotice(QStringLiteral("No se pudieron leer los registros"), unreadable->copyPath,
                                    path());
    }
    return std::nullopt;
}

JSONEntryStore::Preread JSONEntryStore::preread(const QString& path) {
    Preread result{.path = path, .reading = StoredFile::readAhead(path), .content = std::nullopt, .hash = 0};
    if (result.reading.outcome != StoredFile::Reading::Outcome::read) {
        return result;
    }
    const QByteArray& bytes = result.reading.bytes;
    result.hash = hashOf(bytes);
    result.content = readEntriesFile(bytes);
    if (!result.content) {
        return result;
    }
    QList<TimeEntry>& entries = result.content->entries;
    // Room for the changes to come, made here rather than by the first start (see makeRoomForOneMore).
    entries.reserve(entries.size() + std::max<qsizetype>(256, entries.size() / 8));
    {
        QList<QUuid> ids;
        ids.reserve(entries.size());
        for (const TimeEntry& entry : std::as_const(entries)) {
            ids.append(entry.id);
        }
        std::sort(ids.begin(), ids.end());
        result.sameIds = std::adjacent_find(ids.cbegin(), ids.cend()) != ids.cend();
    }
    if (std::is_sorted(entries.cbegin(), entries.cend(), startsBefore)) {
        return result;
    }
    // The store keeps its entries by start: the texts follow their entries.
    QList<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return startsBefore(entries.at(a), entries.at(b)); });
    QList<TimeEntry> sorted;
    QList<QByteArrayView> texts;
    sorted.reserve(entries.capacity());
    texts.reserve(entries.size());
    for (const qsizetype i : order) {
        sorted.append(std::move(entries[i]));
        texts.append(result.content->storedTexts.at(i));
    }
    entries = std::move(sorted);
    result.content->storedTexts = std::move(texts);
    return result;
}

namespace {

// The running entry as the store would find it once the entries are sorted by start (stably): of those
// without an end, the one with the latest start, the last of them in the list when several share it.
std::optional<TimeEntry> lastRunningByStart(const QList<TimeEntry>& entries) {
    const TimeEntry* running = nullptr;
    for (const TimeEntry& entry : entries) {
        if (entry.isRunning() && (!running || !(entry.start < running->start))) {
            running = &entry;
        }
    }
    return running ? std::optional(*running) : std::nullopt;
}

// At most the last `count` bytes of the regular file at the path, and its size; none when it is not one or
// cannot be read. Through the system's calls, not QFile: the glance runs before the application object is
// made, and a QObject made then on another thread would make that thread the application's main one.
std::optional<std::pair<QByteArray, qint64>> lastBytes(const QString& path, qint64 count) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    const auto closeLater = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const qint64 size = status.st_size;
    QByteArray bytes(std::min(size, count), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done),
                                    static_cast<off_t>(size - bytes.size() + done));
        if (got <= 0) {
            return std::nullopt;
        }
        done += got;
    }
    return std::pair{bytes, size};
}

} // namespace

JSONEntryStore::Glance JSONEntryStore::glance(const QString& path) {
    // A hundred entries or more; a file no longer than this is decoded whole.
    constexpr qint64 tailSize = 64 * 1024;
    const std::optional<std::pair<QByteArray, qint64>> read = lastBytes(path, tailSize);
    if (!read) {
        return {};
    }
    const auto& [tail, size] = *read;
    if (size <= tailSize) {
        const std::optional<EntriesFileContent> content = readEntriesFile(tail, 1);
        if (!content || content->unreadable > 0) {
            return {};
        }
        return Glance{.telling = true, .running = lastRunningByStart(content->entries)};
    }
    const std::optional<EntriesFileContent> content = readEntriesFileTail(tail);
    // Written by the store, the file is in order of start: its running entry, if any, is the last entry
    // without an end, among the last ones. In another order, or in another form, the glance cannot tell.
    if (!content || content->entries.isEmpty() ||
        !std::is_sorted(content->entries.cbegin(), content->entries.cend(), startsBefore) ||
        std::any_of(content->storedTexts.cbegin(), content->storedTexts.cend(),
                    [](QByteArrayView text) { return text.isEmpty(); })) {
        return {};
    }
    return Glance{.telling = true, .running = lastRunningByStart(content->entries)};
}

void JSONEntryStore::ReadAhead::read() {
    setGlance(glance(m_path));
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_wanted; });
    }
    setHistory(preread(m_path));
}

void JSONEntryStore::ReadAhead::want() {
    {
        const std::lock_guard lock(m_mutex);
        m_wanted = true;
    }
    m_changed.notify_all();
}

void JSONEntryStore::ReadAhead::setGlance(Glance glance) {
    {
        const std::lock_guard lock(m_mutex);
        m_glance = std::move(glance);
    }
    m_changed.notify_all();
}

void JSONEntryStore::ReadAhead::setHistory(Preread history) {
    const std::lock_guard lock(m_mutex);
    m_history = std::move(history);
    m_historySet = true;
    m_changed.notify_all();
    // Under the lock: a store that goes meanwhile takes its callback back first.
    if (m_ready) {
        m_ready();
    }
}

JSONEntryStore::Glance JSONEntryStore::ReadAhead::waitForGlance() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_glance || m_historySet; });
    // The whole history there first: nothing to glance at.
    return m_glance.value_or(Glance{});
}

JSONEntryStore::Preread JSONEntryStore::ReadAhead::waitForHistory() {
    std::unique_lock lock(m_mutex);
    m_wanted = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_historySet; });
    return *std::exchange(m_history, std::nullopt);
}

void JSONEntryStore::ReadAhead::whenHistorySet(std::function<void()> ready) {
    const std::lock_guard lock(m_mutex);
    m_ready = std::move(ready);
    if (m_historySet && m_ready) {
        m_ready();
    }
}

JSONEntryStore::JSONEntryStore(const QString& path, const Clock& clock)
    : JSONEntryStore(preread(path), clock) {}

JSONEntryStore::JSONEntryStore(Preread preread, const Clock& clock)
    : m_file(preread.path, FileRole::userData, &clock) {
    load(std::move(preread));
}

JSONEntryStore::JSONEntryStore(std::shared_ptr<ReadAhead> readAhead, const Clock& clock)
    : m_file(readAhead->path(), FileRole::userData, &clock) {
    const Glance glance = readAhead->waitForGlance();
    if (!glance.telling) {
        load(readAhead->waitForHistory());
        return;
    }
    if (glance.running) {
        m_entries.append(*glance.running);
        m_onDisk.append(OnDisk{});
    }
    m_readAhead = std::move(readAhead);
    m_context = std::make_unique<QObject>();
    QMetaObject::invokeMethod(
        m_context.get(), [ahead = m_readAhead] { ahead->want(); }, Qt::QueuedConnection);
    m_readAhead->whenHistorySet([this, context = m_context.get()] {
        QMetaObject::invokeMethod(
            context,
            [this] {
                if (m_readAhead) {
                    takeHistoryIn(m_readAhead->waitForHistory(), true);
                }
            },
            Qt::QueuedConnection);
    });
}

JSONEntryStore::~JSONEntryStore() {
    // What was changed is written before the store goes, whoever destroys it: with a history still pending,
    // once it is in.
    m_historyTakenIn = nullptr;
    waitForWrites();
}

QList<TimeEntry> JSONEntryStore::entries() const {
    if (m_readAhead) {
        takeHistoryInNow();
    }
    return m_entries;
}

std::optional<TimeEntry> JSONEntryStore::runningEntry() const {
    // Known without the whole history: the glance found it, or a change made since.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->isRunning()) {
            return *it;
        }
    }
    return std::nullopt;
}

void JSONEntryStore::takeHistoryInNow() const {
    // Asked for through a const reading of the entries: the store itself is never const, only the view of
    // it that readers hold. What changes is what the entries are, not what they say of the history.
    const_cast<JSONEntryStore*>(this)->takeHistoryIn(m_readAhead->waitForHistory(), false);
}

void JSONEntryStore::takeHistoryIn(Preread history, bool notifyNow) {
    m_readAhead->whenHistorySet({});
    m_readAhead.reset();
    m_entries = QList<TimeEntry>();
    m_onDisk = QList<OnDisk>();
    m_encoded = QList<QByteArray>();
    load(std::move(history));
    const QList<EntryChange> changes = std::exchange(m_changesBeforeHistory, {});
    for (const EntryChange& change : changes) {
        if (const TimeEntry* entry = change.upserted()) {
            upsertInMemory(*entry);
        } else if (const QUuid* id = change.removed()) {
            removeInMemory(*id);
        }
    }
    countChange();
    if (!changes.isEmpty()) {
        // One write for all of them, the first the file gets.
        save();
    }
    if (!m_historyTakenIn) {
        return;
    }
    if (notifyNow) {
        m_historyTakenIn();
    } else {
        QMetaObject::invokeMethod(
            m_context.get(),
            [this] {
                if (m_historyTakenIn) {
                    m_historyTakenIn();
                }
            },
            Qt::QueuedConnection);
    }
}

void JSONEntryStore::load(Preread preread) {
    // The decoded texts are views into these bytes: moved, never copied, they stay where they were.
    auto bytes = m_file.take(std::move(preread.reading));
    if (!bytes) {
        return;
    }
    const QByteArray loaded = *std::move(bytes);
    std::optional<EntriesFileContent>& content = preread.content;
    if (!content) {
        m_file.rejectContent();
        return;
    }
    if (content->unreadable > 0) {
        // The file as it was stays aside for whoever wants to mend it; the readable entries carry on, and
        // the next save writes them into a new file.
        m_skippedOnLoad = SkippedOnLoad{.count = content->unreadable, .copyPath = m_file.rejectContent()};
    }
    // A file set aside is no longer at the path: nothing can be taken from it later.
    const bool stillThere = !m_skippedOnLoad || !m_skippedOnLoad->copyPath;
    if (stillThere) {
        m_diskSize = loaded.size();
        m_diskHash = preread.hash;
    }
    const QByteArrayView whole(loaded);
    m_onDisk.reserve(content->entries.size());
    for (const QByteArrayView text : std::as_const(content->storedTexts)) {
        // A text that does not lie in these bytes is encoded again at the next save rather than misplaced.
        const bool inside = !text.isEmpty() && text.data() >= whole.data() &&
                            text.data() + text.size() <= whole.data() + whole.size();
        m_onDisk.append(stillThere && inside ? OnDisk{text.data() - whole.data(), text.size()} : OnDisk{});
    }
    m_entries = std::move(content->entries);
    m_mayHoldSameIds = preread.sameIds;
}

bool JSONEntryStore::upsertEntry(const TimeEntry& entry) {
    upsertInMemory(entry);
    if (m_readAhead) {
        m_changesBeforeHistory.append(EntryChange::upsert(entry));
    }
    return save();
}

bool JSONEntryStore::removeEntry(const QUuid& id) {
    removeInMemory(id);
    if (m_readAhead) {
        m_changesBeforeHistory.append(EntryChange::remove(id));
    }
    return save();
}

bool JSONEntryStore::applyChanges(const QList<EntryChange>& changes) {
    for (const EntryChange& change : changes) {
        if (const TimeEntry* entry = change.upserted()) {
            upsertInMemory(*entry);
        } else if (const QUuid* id = change.removed()) {
            removeInMemory(*id);
        }
    }
    if (m_readAhead) {
        m_changesBeforeHistory.append(changes);
    }
    return save();
}

void JSONEntryStore::watchSaves(SaveMonitor& monitor) {
    m_saveWatch = monitor.watch(
        m_file, UserFile::history, [this] { save(); }, [this] { waitForWrites(); });
}

void JSONEntryStore::upsertInMemory(const TimeEntry& entry) {
    const auto sameId = [&](const TimeEntry& e) { return e.id == entry.id; };
    // Where a stable sort of the whole list would put the entry: the others stay sorted, so it goes among the
    // entries with the same start, at its old index when it had one, else after them.
    qsizetype previousIndex = m_entries.size();
    if (m_mayHoldSameIds) {
        // The first of several is the one replaced.
        const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(), sameId);
        previousIndex = found - m_entries.cbegin();
    } else {
        // From the end: the entry changed is most often the running one, the last.
        const auto found = std::find_if(m_entries.crbegin(), m_entries.crend(), sameId);
        previousIndex = m_entries.crend() - found - 1;
        previousIndex = found == m_entries.crend() ? m_entries.size() : previousIndex;
    }
    if (previousIndex < m_entries.size()) {
        removeAt(previousIndex);
    }
    makeRoomForOneMore(m_entries);
    makeRoomForOneMore(m_onDisk);
    const auto first = std::lower_bound(m_entries.cbegin(), m_entries.cend(), entry, startsBefore);
    const auto last = std::upper_bound(first, m_entries.cend(), entry, startsBefore);
    const qsizetype index = std::clamp(previousIndex, first - m_entries.cbegin(), last - m_entries.cbegin());
    m_entries.insert(index, entry);
    m_onDisk.insert(index, OnDisk{});
    if (m_writing) {
        m_movesSinceWrite.append(Move{index, true});
    }
    if (!m_encoded.isEmpty()) {
        m_encoded.insert(index, QByteArray());
    }
    QString ignored;
    // An entry that cannot be encoded gets an empty text, which the save tries again and reports.
    heldText(index) = encodeEntry(entry, ignored);
}

void JSONEntryStore::removeInMemory(const QUuid& id) {
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).id == id) {
            removeAt(i);
        }
    }
}

void JSONEntryStore::removeAt(qsizetype index) {
    if (m_writing) {
        m_movesSinceWrite.append(Move{index, false});
    }
    m_entries.removeAt(index);
    if (!m_encoded.isEmpty()) {
        m_encoded.removeAt(index);
    }
    m_onDisk.removeAt(index);
}

QByteArray& JSONEntryStore::heldText(qsizetype index) {
    if (m_encoded.isEmpty()) {
        m_encoded.resize(m_entries.size());
    }
    return m_encoded[index];
}

struct JSONEntryStore::SaveJob {
    QString path;
    // Per entry, in the list's order: where its text lies in the file as last read or written, and its own
    // text when it holds one (which goes first).
    QList<OnDisk> onDisk;
    QList<QByteArray> encoded;
    qsizetype diskSize = -1;
    size_t diskHash = 0;
    // The whole list, when the writer is to encode the entries that have no text.
    QList<TimeEntry> entries;
    // Why entries that could not be encoded are left out of the file; empty when none is.
    QString unwritable;
};

struct JSONEntryStore::SaveResult {
    // The file was not what the pieces expect, and there were no entries to encode instead: nothing was
    // written.
    bool stale = false;
    std::optional<QString> failure;
    // Where each entry's text lies in the file written (in the job's order), its size and hash.
    QList<OnDisk> written;
    qsizetype size = 0;
    size_t hash = 0;
    QString unwritable;
    // What the write was given, let go on the store's thread once it takes the outcome: while a list is
    // shared with the writer, the store's changes copy it rather than write into what the writer reads, and
    // only the store's thread may find it unshared again (Qt tells a shared list by a plain reading of its
    // count, which orders nothing between threads).
    SaveJob given;
};

// The writer thread: one job at a time, its outcome handed back to the store's thread.
class JSONEntryStore::Writer {
public:
    Writer(std::function<void()> beforeEachWrite, std::function<void()> resultReady)
        : m_beforeEachWrite(std::move(beforeEachWrite))
        , m_resultReady(std::move(resultReady))
        , m_thread([this] { run(); }) {}

    ~Writer() {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void submit(SaveJob job) {
        {
            const std::lock_guard lock(m_mutex);
            m_job = std::move(job);
        }
        m_changed.notify_all();
    }

    std::optional<SaveResult> take() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_result, std::nullopt);
    }

    SaveResult waitAndTake() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_result.has_value(); });
        return *std::exchange(m_result, std::nullopt);
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_quit || m_job.has_value(); });
            if (!m_job) {
                return;
            }
            SaveJob job = *std::exchange(m_job, std::nullopt);
            lock.unlock();
            if (m_beforeEachWrite) {
                m_beforeEachWrite();
            }
            SaveResult result = runSave(std::move(job));
            lock.lock();
            m_result = std::move(result);
            m_changed.notify_all();
            // Taken on the store's thread when its event loop comes to it, unless waitForWrites() took it.
            QMetaObject::invokeMethod(&m_context, m_resultReady, Qt::QueuedConnection);
        }
    }

    const std::function<void()> m_beforeEachWrite;
    const std::function<void()> m_resultReady;
    // Lives on the store's thread, which the results are handed to.
    QObject m_context;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<SaveJob> m_job;
    std::optional<SaveResult> m_result;
    bool m_quit = false;
    // Last: the thread starts once everything it reads is there.
    std::thread m_thread;
};

void JSONEntryStore::writeInBackground(std::function<void()> beforeEachWrite) {
    m_inBackground = true;
    m_beforeEachWrite = std::move(beforeEachWrite);
}

void JSONEntryStore::takeWriterResult() {
    if (!m_writing) {
        return;
    }
    if (std::optional<SaveResult> result = m_writer->take()) {
        settle(*std::move(result));
    }
}

void JSONEntryStore::waitForWrites() {
    if (m_readAhead) {
        takeHistoryIn(m_readAhead->waitForHistory(), false);
    }
    while (m_writer && m_writing) {
        settle(m_writer->waitAndTake());
    }
}

void JSONEntryStore::settle(SaveResult result) {
    m_writing = false;
    finishSave(std::move(result));
    if (m_dirty && !m_writing) {
        m_dirty = false;
        save();
    }
}

bool JSONEntryStore::save() {
    if (m_readAhead) {
        // Nothing is written before the history is read: a write now would replace it. Taking it in saves.
        return true;
    }
    if (std::optional<QString> blocked = m_file.blockedReason()) {
        // Nothing could land: told at once, as a write that failed.
        return m_file.recordWrite(std::move(blocked));
    }
    if (!m_inBackground) {
        return finishSave(runSave(prepareSave()));
    }
    if (!m_writer) {
        // The thread starts with the first save: a launch that changes nothing has none.
        m_writer = std::make_unique<Writer>(m_beforeEachWrite, [this] { takeWriterResult(); });
    }
    if (m_writing) {
        m_dirty = true;
        return true;
    }
    SaveJob job = prepareSave();
    m_movesSinceWrite.clear();
    m_writing = true;
    // This write takes every change made so far.
    m_dirty = false;
    m_writer->submit(std::move(job));
    return true;
}

JSONEntryStore::SaveJob JSONEntryStore::prepareSave() {
    SaveJob job;
    job.path = m_file.path();
    job.diskSize = m_diskSize;
    job.diskHash = m_diskHash;
    const auto hasText = [this](qsizetype i) {
        return m_onDisk.at(i).offset >= 0 || (!m_encoded.isEmpty() && !m_encoded.at(i).isEmpty());
    };
    qsizetype missing = 0;
    for (qsizetype i = 0; i < m_entries.size() && missing <= encodedHereAtMost; ++i) {
        missing += hasText(i) ? 0 : 1;
    }
    if (missing > encodedHereAtMost) {
        job.entries = m_entries;
    } else if (missing > 0) {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (!hasText(i)) {
                // An entry that cannot be encoded gets an empty text: left out of the file, and tried again.
                heldText(i) = encodeEntry(m_entries.at(i), job.unwritable);
            }
        }
    }
    job.onDisk = m_onDisk;
    job.encoded = m_encoded;
    return job;
}

JSONEntryStore::SaveResult JSONEntryStore::runSave(SaveJob job) {
    SaveResult result;
    result.unwritable = std::move(job.unwritable);
    const qsizetype count = job.onDisk.size();
    const auto held = [&](qsizetype i) { return !job.encoded.isEmpty() && !job.encoded.at(i).isEmpty(); };
    // Read directly, not through the store's file: this only looks, and whatever it finds changes nothing but
    // whether the pieces can be taken from it.
    const bool fromDisk = job.diskSize >= 0 && std::any_of(job.onDisk.cbegin(), job.onDisk.cend(),
                                                           [](const OnDisk& at) { return at.offset >= 0; });
    std::optional<BlockReader> disk =
        fromDisk ? BlockReader::open(job.path, job.diskSize, job.diskHash) : std::nullopt;
    if (!disk && job.entries.isEmpty()) {
        for (qsizetype i = 0; i < count; ++i) {
            if (!held(i) && job.onDisk.at(i).offset >= 0) {
                // The file changed under the store: its pieces cannot be taken from it.
                result.stale = true;
                result.given = std::move(job);
                return result;
            }
        }
    }
    result.written.resize(count);
    const auto produce = [&](const FileWrite& write) -> std::optional<QString> {
        BlockWriter out(write);
        bool any = false;
        bool wrote = out.append("[");
        for (qsizetype i = 0; i < count && wrote; ++i) {
            QByteArray own;
            QByteArrayView piece;
            const OnDisk& at = job.onDisk.at(i);
            if (held(i)) {
                piece = job.encoded.at(i);
            } else if (disk && at.offset >= 0) {
                piece = disk->at(at.offset, at.size);
                if (piece.isEmpty() && job.entries.isEmpty()) {
                    // The file was what the store knew and could not be read back: nothing is replaced, and
                    // the store has every entry encoded again, as when the file changed under it.
                    result.stale = true;
                    return QStringLiteral("el archivo cambió mientras se leía");
                }
            }
            if (piece.isEmpty() && !job.entries.isEmpty()) {
                own = encodeEntry(job.entries.at(i), result.unwritable);
                piece = own;
            }
            // An entry that cannot be written stays in memory, and must not keep the others off the disk.
            if (piece.isEmpty()) {
                continue;
            }
            wrote = (!any || out.append(",")) && out.append(piece);
            result.written[i] = OnDisk{out.position() - piece.size(), piece.size()};
            any = true;
        }
        // A write that failed is told by the file's replacement, which stops there.
        if (wrote) {
            out.append("]");
            out.flush();
        }
        result.size = out.position();
        result.hash = out.hash();
        return std::nullopt;
    };
    result.failure = replaceFileAtomically(job.path, produce);
    if (result.stale) {
        result.failure.reset();
    }
    result.given = std::move(job);
    return result;
}

bool JSONEntryStore::finishSave(SaveResult result) {
    if (result.stale) {
        // Every entry is encoded again, by the writer.
        std::fill(m_onDisk.begin(), m_onDisk.end(), OnDisk{});
        m_diskSize = -1;
        m_movesSinceWrite.clear();
        return save();
    }
    const QList<Move> moves = std::exchange(m_movesSinceWrite, {});
    if (!m_file.recordWrite(std::move(result.failure))) {
        // The file holds what it held: the pieces found in it are still there, the others stay encoded.
        return false;
    }
    // What the write placed, brought to the list's present order: entries changed since have no place in
    // it and keep their own texts.
    QList<OnDisk> written = std::move(result.written);
    for (const Move& move : moves) {
        if (move.inserted) {
            written.insert(move.index, OnDisk{});
        } else {
            written.removeAt(move.index);
        }
    }
    m_diskSize = result.size;
    m_diskHash = result.hash;
    if (written.size() != m_entries.size()) {
        // Cannot happen while the moves are all recorded; should it, nothing is taken from the file.
        written.fill(OnDisk{}, m_entries.size());
    }
    m_onDisk = std::move(written);
    if (moves.isEmpty()) {
        // Every text is found in the file again: none is held, and neither is the list for them.
        m_encoded = QList<QByteArray>();
    } else if (!m_encoded.isEmpty()) {
        bool anyHeld = false;
        for (qsizetype i = 0; i < m_encoded.size(); ++i) {
            if (m_onDisk.at(i).offset >= 0) {
                m_encoded[i] = QByteArray();
            }
            anyHeld = anyHeld || !m_encoded.at(i).isEmpty();
        }
        if (!anyHeld) {
            m_encoded = QList<QByteArray>();
        }
    }
    if (!result.unwritable.isEmpty()) {
        return m_file.failSave(result.unwritable);
    }
    return true;
}

} // namespace tavril
