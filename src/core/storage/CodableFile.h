#pragma once

#include "models/TaskRef.h"
#include "storage/EntriesFileDecoder.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"
#include "storage/RecordCoding.h"
#include "storage/StoredFile.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>

#include <concepts>
#include <optional>

namespace tavril {

// How a value type is turned into JSON and read back strictly. Entries, tasks and locations go through
// EntryFormat's tables, the other records through RecordCoding; lists and maps keyed by text are built from
// their elements.
template <typename T>
struct JsonCodec;

template <typename T>
concept TableRecord = requires {
    EntryFormat::Table<T>::members;
};

template <typename T>
concept CodedRecord = requires(const T& value, const QJsonValue& json) {
    { RecordCoding::toJson(value) } -> std::convertible_to<QJsonValue>;
    { RecordCoding::fromJson<T>(json) } -> std::same_as<std::optional<T>>;
};

template <TableRecord T>
struct JsonCodec<T> {
    static QJsonValue encode(const T& value) { return EntryFormat::toJson(value); }
    static std::optional<T> decode(const QJsonValue& json) { return EntryFormat::fromJson<T>(json); }
};

template <CodedRecord T>
struct JsonCodec<T> {
    static QJsonValue encode(const T& value) { return RecordCoding::toJson(value); }
    static std::optional<T> decode(const QJsonValue& json) { return RecordCoding::fromJson<T>(json); }
};

template <>
struct JsonCodec<QString> {
    static QJsonValue encode(const QString& value) { return value; }
    static std::optional<QString> decode(const QJsonValue& json) {
        return json.isString() ? std::optional(json.toString()) : std::nullopt;
    }
};

template <>
struct JsonCodec<QDateTime> {
    static QJsonValue encode(const QDateTime& value) { return JSONCoding::formatDate(value); }
    static std::optional<QDateTime> decode(const QJsonValue& json) {
        return json.isString() ? JSONCoding::parseDate(json.toString()) : std::nullopt;
    }
};

template <typename T>
struct JsonCodec<QList<T>> {
    static QJsonValue encode(const QList<T>& values) {
        QJsonArray array;
        for (const T& value : values) {
            array.append(JsonCodec<T>::encode(value));
        }
        return array;
    }
    static std::optional<QList<T>> decode(const QJsonValue& json) {
        if (!json.isArray()) {
            return std::nullopt;
        }
        const QJsonArray array = json.toArray();
        QList<T> values;
        values.reserve(array.size());
        for (const QJsonValue& element : array) {
            auto value = JsonCodec<T>::decode(element);
            if (!value) {
                return std::nullopt;
            }
            values.append(*std::move(value));
        }
        return values;
    }
};

template <typename Map>
struct JsonMapCodec {
    using Value = typename Map::mapped_type;
    static QJsonValue encode(const Map& values) {
        QJsonObject object;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            object.insert(it.key(), JsonCodec<Value>::encode(it.value()));
        }
        return object;
    }
    static std::optional<Map> decode(const QJsonValue& json) {
        if (!json.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = json.toObject();
        Map values;
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto value = JsonCodec<Value>::decode(it.value());
            if (!value) {
                return std::nullopt;
            }
            values.insert(it.key(), *std::move(value));
        }
        return values;
    }
};

template <typename T>
struct JsonCodec<QMap<QString, T>> : JsonMapCodec<QMap<QString, T>> {};
template <typename T>
struct JsonCodec<QHash<QString, T>> : JsonMapCodec<QHash<QString, T>> {};

// A reader that goes from the file's text straight to the value, for the types stored in large files; it must
// accept exactly what the general path (a parsed document, then JsonCodec) accepts.
template <typename T>
struct DirectReader {
    static constexpr bool available = false;
};

template <>
struct DirectReader<QList<TaskRef>> {
    static constexpr bool available = true;
    static std::optional<QList<TaskRef>> read(QByteArrayView text) { return decodeTaskListFile(text); }
};

// Encodes a value for saving. In a list or a map, an element that cannot be written is left out (`why` says
// why) instead of keeping every other element off the disk; anything else throws as JsonCodec does.
template <typename T>
QJsonValue encodeForSaving(const T& value, QString& /*why*/) {
    return JsonCodec<T>::encode(value);
}

template <typename T>
QJsonValue encodeForSaving(const QList<T>& values, QString& why) {
    QJsonArray array;
    for (const T& value : values) {
        try {
            QJsonValue encoded = JsonCodec<T>::encode(value);
            // Also what only the final text refuses (numbers that are not finite).
            JSONCoding::encode(encoded);
            array.append(encoded);
        } catch (const JSONCoding::EncodingError& error) {
            why = error.message();
        }
    }
    return array;
}

template <typename Map>
QJsonValue encodeMapForSaving(const Map& values, QString& why) {
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        try {
            QJsonValue encoded = JsonCodec<typename Map::mapped_type>::encode(it.value());
            // Also what only the final text refuses (numbers that are not finite).
            JSONCoding::encode(encoded);
            object.insert(it.key(), encoded);
        } catch (const JSONCoding::EncodingError& error) {
            why = error.message();
        }
    }
    return object;
}

template <typename T>
QJsonValue encodeForSaving(const QMap<QString, T>& values, QString& why) {
    return encodeMapForSaving(values, why);
}
template <typename T>
QJsonValue encodeForSaving(const QHash<QString, T>& values, QString& why) {
    return encodeMapForSaving(values, why);
}

// One value stored whole in one JSON file. Holds no copy of the value: every load reads the file and every
// save replaces it atomically. A user-data file that exists but cannot be decoded is set aside before
// anything is written over it; one that cannot be read at all is kept and saves to it fail.
template <typename T>
class CodableFile {
public:
    // A file holding the user's own records; the clock stamps the name of a file set aside and must outlive
    // this object.
    static CodableFile userData(QString path, const Clock& clock) {
        return CodableFile(std::move(path), FileRole::userData, &clock);
    }
    // A file that can be rebuilt: an unreadable one is simply replaced by the next save.
    static CodableFile cache(QString path) { return CodableFile(std::move(path), FileRole::cache, nullptr); }

    const QString& path() const { return m_file.path(); }
    // Set while the last load found user data it could not use: where the file was set aside, if it was.
    const std::optional<StoredFile::Unreadable>& unreadable() const { return m_file.unreadable(); }

    // The stored value; none when the file is missing, cannot be read or does not decode as a T.
    std::optional<T> load() { return load(preread(m_file.path())); }

    // The file read and decoded ahead, on any thread (a launch reads while the display is being set up).
    // Touches nothing on disk; load(Preread) then does exactly what load() would have done.
    struct Preread {
        QString path;
        StoredFile::Reading reading;
        std::optional<T> value;
    };
    static Preread preread(const QString& path) {
        Preread result{.path = path, .reading = StoredFile::readAhead(path), .value = std::nullopt};
        if (result.reading.outcome == StoredFile::Reading::Outcome::read) {
            result.value = decode(result.reading.bytes);
        }
        return result;
    }
    // A read-ahead of another path is ignored and the file read now.
    std::optional<T> load(Preread preread) {
        if (preread.path != m_file.path()) {
            return load();
        }
        if (!m_file.take(std::move(preread.reading))) {
            return std::nullopt;
        }
        if (!preread.value) {
            m_file.rejectContent();
        }
        return std::move(preread.value);
    }

    // Replaces the file with the value. False (and one log line) when it could not be encoded or written;
    // the previous file then stays as it was. An element of a list or map that cannot be encoded is left out
    // and the rest written; that save is false too.
    bool save(const T& value) {
        if (m_file.role() == FileRole::userData && !m_file.vetted()) {
            // Look at what is there before the first write, so an unreadable file is never written over.
            load();
        }
        QByteArray bytes;
        QString leftOut;
        try {
            bytes = JSONCoding::encode(encodeForSaving(value, leftOut));
        } catch (const JSONCoding::EncodingError& error) {
            return m_file.failSave(error.message());
        }
        const bool written = m_file.write(bytes);
        if (written && !leftOut.isEmpty()) {
            return m_file.failSave(leftOut);
        }
        return written;
    }

    // The disk side, for a SaveMonitor to follow its writes.
    StoredFile& storedFile() { return m_file; }

private:
    CodableFile(QString path, FileRole role, const Clock* clock)
        : m_file(std::move(path), role, clock) {}

    static std::optional<T> decode(const QByteArray& bytes) {
        if constexpr (DirectReader<T>::available) {
            return DirectReader<T>::read(bytes);
        } else {
            const auto json = JSONCoding::decode(bytes);
            return json ? JsonCodec<T>::decode(*json) : std::nullopt;
        }
    }

    StoredFile m_file;
};

} // namespace tavril
