#pragma once

#include "clickup/ClickUpRecords.h"

#include <QByteArray>
#include <QString>

#include <exception>

// Decoding of ClickUp's JSON answers into the CU* records.
//
// - Keys are matched after converting the answer's snake-case keys to camel case ("date_updated" matches
//   the field dateUpdated; a key without underscores is matched unchanged).
// - A field not marked optional must be present, non-null and of its JSON type; an optional field may be
//   missing or null (absent) but a value of another type still fails. Unknown keys are ignored. One bad
//   element fails the whole answer.
// - Integers are exact within 64 bits. A FlexString takes a string unchanged, an integer as its decimal
//   text and a fractional number cut toward zero; anything else fails with "id no válido".
// - CUTimeEntry needs only its id; its other fields are each dropped when unreadable. CUTimeEntryResponse
//   needs only to be an object; an unreadable "data" reads as no entry.

namespace tavril {

// Why an answer did not decode: the kind of failure, the path of keys to the offending value and the
// decoder's explanation. Developer text, not a user-facing message; the client wraps it in a ClickUpError.
class WireDecodeError : public std::exception {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    WireDecodeError(Kind kind, QString path, QString explanation);

    Kind kind() const { return m_kind; }
    // Keys and indices from the answer's root, e.g. "tasks[2].id"; empty for the root itself.
    const QString& path() const { return m_path; }
    const QString& explanation() const { return m_explanation; }
    // "typeMismatch en tasks[2].id: id no válido"
    QString description() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_explanation;
    QByteArray m_utf8;
};

// The key conversion applied to every key of an answer before it is matched with a field name: the words
// between underscores are joined, the first lower-cased and every later one capitalised; leading and
// trailing underscores stay; a key with a single word is left as it is.
QString snakeToCamelKey(const QString& key);

// Decodes a whole answer body as T; throws WireDecodeError. Available for every record and answer record
// of ClickUpRecords.h (CUTaskPage excepted: it is built by the client).
template <typename T>
T decodeWire(const QByteArray& json);

} // namespace tavril
