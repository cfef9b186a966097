#pragma once

#include "util/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QUuid>

#include <optional>

// The one JSON form shared by every file the application stores: compact text, object keys in sorted order,
// "/" written as "\/", UUIDs in upper case, dates as ISO-8601 UTC text in whole seconds with "Z". Reading is
// strict: a value of the wrong type, a missing required key or a date in any other form makes the whole
// value unreadable.
namespace tavril::JSONCoding {

// A value that cannot be written in the stored form (an invalid date, a year outside 1 to 9999, a number
// that is not finite). Saving it fails instead of writing a file that could not be read back.
class EncodingError : public Error {
public:
    using Error::Error;
};

// "2024-05-06T07:08:09Z": UTC, the fraction of a second dropped (not rounded). Throws EncodingError.
QString formatDate(const QDateTime& date);
// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset, nothing else: no fraction, no
// missing zone. The result is in UTC.
std::optional<QDateTime> parseDate(QStringView text);
std::optional<QDateTime> parseDate(QByteArrayView text);

// The 36-character hyphenated form in upper case.
QString formatUuid(const QUuid& uuid);
// The 36-character hyphenated form in either case; braces or any other form are refused.
std::optional<QUuid> parseUuid(QStringView text);
std::optional<QUuid> parseUuid(QByteArrayView text);

// Compact text with sorted keys and escaped slashes. Throws EncodingError (non-finite numbers, undefined
// values).
QByteArray encode(const QJsonValue& value);
// Appends the encoded value to out (used to assemble large files without extra copies).
void encodeTo(QByteArray& out, const QJsonValue& value);

// The JSON text's top-level array or object; none for anything that is not exactly one valid JSON text.
std::optional<QJsonValue> decode(const QByteArray& bytes);

// Reads the fields of one stored object strictly. Every read that finds a missing required key, a null where
// a value is required, or a value of the wrong type marks the reader as failed; the record is then
// unreadable. Optional fields read a missing key or null as absent. Unknown keys are ignored.
class ObjectReader {
public:
    // A value that is not an object fails at once.
    explicit ObjectReader(const QJsonValue& value);

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    const QJsonObject& object() const { return m_object; }

    QString string(QLatin1String key);
    std::optional<QString> optionalString(QLatin1String key);
    bool boolean(QLatin1String key);
    std::optional<bool> optionalBoolean(QLatin1String key);
    // JSON numbers with an integral value that fits in 64 bits.
    qint64 integer(QLatin1String key);
    std::optional<qint64> optionalInteger(QLatin1String key);
    QDateTime date(QLatin1String key);
    std::optional<QDateTime> optionalDate(QLatin1String key);
    QUuid uuid(QLatin1String key);
    QJsonArray array(QLatin1String key);
    QJsonObject jsonObject(QLatin1String key);

    // A nested record read by `read` (its own coder's fromJson).
    template <typename T>
    T record(QLatin1String key, std::optional<T> (*read)(const QJsonValue&)) {
        const QJsonValue value = m_object.value(key);
        if (m_ok) {
            if (auto found = read(value)) {
                return *std::move(found);
            }
        }
        m_ok = false;
        return T{};
    }

private:
    // The value of a required key; marks a failure when it is missing or null.
    QJsonValue required(QLatin1String key);

    QJsonObject m_object;
    bool m_ok = true;
};

// Writes an optional field only when it holds a value.
inline void insertIfPresent(QJsonObject& object, QLatin1String key, const std::optional<QString>& value) {
    if (value) {
        object.insert(key, *value);
    }
}
inline void insertIfPresent(QJsonObject& object, QLatin1String key, const std::optional<bool>& value) {
    if (value) {
        object.insert(key, *value);
    }
}
inline void insertIfPresent(QJsonObject& object, QLatin1String key, const std::optional<qint64>& value) {
    if (value) {
        object.insert(key, *value);
    }
}
inline void insertIfPresent(QJsonObject& object, QLatin1String key, const std::optional<QDateTime>& value) {
    if (value) {
        object.insert(key, formatDate(*value));
    }
}

} // namespace tavril::JSONCoding
