#include "storage/JSONEntryStore.h"

#include "storage/EntriesFileDecoder.h"
#include "storage/JSONCoding.h"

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
        return JSONCoding::encode(entry.toJson());
    } catch (const JSONCoding::EncodingError& error) {
        why = error.message();
        return {};
    }
}

} // namespace

QString JSONEntryStore::SkippedOnLoad::notice(const QString& storePath) const {
    const QString what = count == 1 ? QStringLiteral("No se pudo leer 1 registro")
                                    : QStringLiteral("No se pudieron leer %1 registros").arg(count);
    if (copyPath) {
        return what + QStringLiteral("; se ha guardado una copia en ") + *copyPath;
    }
    // The file could not be set aside, so it stays where it is and no save writes over it.
    return what + QStringLiteral("; el archivo se conserva sin cambios en ") + storePath;
}

JSONEntryStore::JSONEntryStore(const QString& path, const Clock& clock)
    : m_file(path, FileRole::userData, &clock) {
    load();
}

void JSONEntryStore::load() {
    auto bytes = m_file.read();
    if (!bytes) {
        return;
    }
    m_loaded = *std::move(bytes);
    auto content = readEntriesFile(m_loaded);
    if (!content) {
        m_file.rejectContent();
        m_loaded.clear();
        return;
    }
    if (content->unreadable > 0) {
        // The file as it was stays aside for whoever wants to mend it; the readable entries carry on, and
        // the next save writes them into a new file.
        m_skippedOnLoad = SkippedOnLoad{.count = content->unreadable, .copyPath = m_file.rejectContent()};
    }
    QList<TimeEntry>& entries = content->entries;
    const QList<QByteArrayView>& texts = content->storedTexts;
    m_encoded.reserve(entries.size());
    if (std::is_sorted(entries.cbegin(), entries.cend(), startsBefore)) {
        for (const QByteArrayView text : texts) {
            m_encoded.append(QByteArray::fromRawData(text.data(), text.size()));
        }
        m_entries = std::move(entries);
        return;
    }
    QList<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return startsBefore(entries.at(a), entries.at(b)); });
    m_entries.reserve(entries.size());
    for (const qsizetype i : order) {
        m_entries.append(std::move(entries[i]));
        m_encoded.append(QByteArray::fromRawData(texts.at(i).data(), texts.at(i).size()));
    }
}

bool JSONEntryStore::upsert(const TimeEntry& entry) {
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const TimeEntry& e) { return e.id == entry.id; });
    // Where a stable sort of the whole list would put the entry: the others stay sorted, so it goes among the
    // entries with the same start, at its old index when it had one, else after them.
    qsizetype previousIndex = m_entries.size();
    if (found != m_entries.cend()) {
        previousIndex = found - m_entries.cbegin();
        m_entries.removeAt(previousIndex);
        m_encoded.removeAt(previousIndex);
    }
    const auto first = std::lower_bound(m_entries.cbegin(), m_entries.cend(), entry, startsBefore);
    const auto last = std::upper_bound(first, m_entries.cend(), entry, startsBefore);
    const qsizetype index = std::clamp(previousIndex, first - m_entries.cbegin(), last - m_entries.cbegin());
    m_entries.insert(index, entry);
    QString ignored;
    // An entry that cannot be encoded gets an empty text, which the save tries again and reports.
    m_encoded.insert(index, encodeEntry(entry, ignored));
    return save();
}

bool JSONEntryStore::remove(const QUuid& id) {
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).id == id) {
            m_entries.removeAt(i);
            m_encoded.removeAt(i);
        }
    }
    return save();
}

bool JSONEntryStore::save() {
    qsizetype size = 2;
    QString unwritable;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_encoded[i].isEmpty()) {
            m_encoded[i] = encodeEntry(m_entries.at(i), unwritable);
        }
        size += m_encoded[i].size() + 1;
    }
    QByteArray bytes;
    bytes.reserve(size);
    bytes += '[';
    for (const QByteArray& text : std::as_const(m_encoded)) {
        // An entry that cannot be written stays in memory, and must not keep the others off the disk.
        if (text.isEmpty()) {
            continue;
        }
        if (bytes.size() > 1) {
            bytes += ',';
        }
        bytes += text;
    }
    bytes += ']';
    const bool written = m_file.write(bytes);
    if (written && !unwritable.isEmpty()) {
        return m_file.failSave(unwritable);
    }
    return written;
}

} // namespace tavril
