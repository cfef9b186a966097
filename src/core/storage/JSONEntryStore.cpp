#include "storage/JSONEntryStore.h"

#include "storage/EntriesFileDecoder.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>

#include <algorithm>
#include <numeric>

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

// Only compared with another hash taken in this process. With a seed Qt may use its hardware-assisted hash,
// several times faster over a file of megabytes than the unseeded one.
size_t hashOf(QByteArrayView bytes) {
    constexpr size_t seed = 0x9e3779b97f4a7c15u;
    return qHash(bytes, seed);
}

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
    sorted.reserve(entries.size());
    texts.reserve(entries.size());
    for (const qsizetype i : order) {
        sorted.append(std::move(entries[i]));
        texts.append(result.content->storedTexts.at(i));
    }
    entries = std::move(sorted);
    result.content->storedTexts = std::move(texts);
    return result;
}

JSONEntryStore::JSONEntryStore(const QString& path, const Clock& clock)
    : JSONEntryStore(preread(path), clock) {}

JSONEntryStore::JSONEntryStore(Preread preread, const Clock& clock)
    : m_file(preread.path, FileRole::userData, &clock) {
    load(std::move(preread));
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
}

bool JSONEntryStore::upsertEntry(const TimeEntry& entry) {
    upsertInMemory(entry);
    return save();
}

bool JSONEntryStore::removeEntry(const QUuid& id) {
    removeInMemory(id);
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
    return save();
}

void JSONEntryStore::watchSaves(SaveMonitor& monitor) {
    m_saveWatch = monitor.watch(m_file, UserFile::history, [this] { save(); });
}

void JSONEntryStore::upsertInMemory(const TimeEntry& entry) {
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const TimeEntry& e) { return e.id == entry.id; });
    // Where a stable sort of the whole list would put the entry: the others stay sorted, so it goes among the
    // entries with the same start, at its old index when it had one, else after them.
    qsizetype previousIndex = m_entries.size();
    if (found != m_entries.cend()) {
        previousIndex = found - m_entries.cbegin();
        removeAt(previousIndex);
    }
    const auto first = std::lower_bound(m_entries.cbegin(), m_entries.cend(), entry, startsBefore);
    const auto last = std::upper_bound(first, m_entries.cend(), entry, startsBefore);
    const qsizetype index = std::clamp(previousIndex, first - m_entries.cbegin(), last - m_entries.cbegin());
    m_entries.insert(index, entry);
    m_onDisk.insert(index, OnDisk{});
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

QByteArray JSONEntryStore::readBackDisk() const {
    if (m_diskSize < 0) {
        return {};
    }
    // Read directly, not through m_file: this only looks, and whatever it finds changes nothing but whether
    // the pieces can be taken from it.
    FileReading disk = readRegularFile(m_file.path(), m_diskSize);
    if (disk.outcome != FileReading::Outcome::read || disk.bytes.size() != m_diskSize ||
        hashOf(disk.bytes) != m_diskHash) {
        return {};
    }
    return std::move(disk.bytes);
}

bool JSONEntryStore::save() {
    QByteArray disk;
    if (std::any_of(m_onDisk.cbegin(), m_onDisk.cend(), [](const OnDisk& at) { return at.offset >= 0; })) {
        disk = readBackDisk();
    }
    const auto text = [&](qsizetype i) -> QByteArrayView {
        if (!m_encoded.isEmpty() && !m_encoded.at(i).isEmpty()) {
            return m_encoded.at(i);
        }
        const OnDisk& at = m_onDisk.at(i);
        if (at.offset >= 0 && at.offset + at.size <= disk.size()) {
            return QByteArrayView(disk).sliced(at.offset, at.size);
        }
        return {};
    };
    qsizetype size = 2;
    QString unwritable;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (text(i).isEmpty()) {
            heldText(i) = encodeEntry(m_entries.at(i), unwritable);
        }
        size += text(i).size() + 1;
    }
    QByteArray bytes;
    bytes.reserve(size);
    bytes += '[';
    QList<OnDisk> written(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        // An entry that cannot be written stays in memory, and must not keep the others off the disk.
        const QByteArrayView piece = text(i);
        if (piece.isEmpty()) {
            continue;
        }
        if (bytes.size() > 1) {
            bytes += ',';
        }
        written[i] = OnDisk{bytes.size(), piece.size()};
        bytes += piece;
    }
    bytes += ']';
    if (!m_file.write(bytes)) {
        // The file holds what it held: the pieces found in it are still there, the others stay encoded.
        return false;
    }
    m_onDisk = std::move(written);
    // Written, every text is found in the file again: none is held, and neither is the list for them.
    m_encoded = QList<QByteArray>();
    m_diskSize = bytes.size();
    m_diskHash = hashOf(bytes);
    if (!unwritable.isEmpty()) {
        return m_file.failSave(unwritable);
    }
    return true;
}

} // namespace tavril
