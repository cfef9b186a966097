#include "storage/JSONEntryStore.h"

#include "storage/EntriesFileDecoder.h"
#include "storage/JSONCoding.h"

#include <algorithm>

namespace tavril {
namespace {

bool startsBefore(const TimeEntry& a, const TimeEntry& b) {
    return a.start < b.start;
}

// The entry's encoded text, or empty when it cannot be encoded (the save then reports why).
QByteArray encodeEntry(const TimeEntry& entry) {
    try {
        return JSONCoding::encode(entry.toJson());
    } catch (const JSONCoding::EncodingError&) {
        return {};
    }
}

} // namespace

JSONEntryStore::JSONEntryStore(const QString& path, const Clock& clock)
    : m_file(path, FileRole::userData, &clock) {
    load();
}

void JSONEntryStore::load() {
    const auto bytes = m_file.read();
    if (!bytes) {
        return;
    }
    // One unreadable entry makes the whole file unreadable: half a history is not loaded silently.
    auto entries = decodeEntriesFile(*bytes);
    if (!entries) {
        m_file.rejectContent();
        return;
    }
    if (!std::is_sorted(entries->cbegin(), entries->cend(), startsBefore)) {
        std::stable_sort(entries->begin(), entries->end(), startsBefore);
    }
    m_entries = *std::move(entries);
    m_encoded = QList<QByteArray>(m_entries.size());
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
    m_encoded.insert(index, encodeEntry(entry));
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
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_encoded[i].isEmpty()) {
            try {
                m_encoded[i] = JSONCoding::encode(m_entries.at(i).toJson());
            } catch (const JSONCoding::EncodingError& error) {
                return m_file.failSave(error.message());
            }
        }
        size += m_encoded[i].size() + 1;
    }
    QByteArray bytes;
    bytes.reserve(size);
    bytes += '[';
    for (qsizetype i = 0; i < m_encoded.size(); ++i) {
        if (i > 0) {
            bytes += ',';
        }
        bytes += m_encoded[i];
    }
    bytes += ']';
    return m_file.write(bytes);
}

} // namespace tavril
