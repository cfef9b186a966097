/*
 * Prints strings and bytes in quotes, dates in ISO form with milliseconds and an optional as its
 * value or "(absent)", through the PrintTo overloads that GoogleTest looks up by argument type.
 */
#pragma once

// Readable GoogleTest failure messages for the Qt values the tests compare.

#include "models/CompactOptional.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QDateTime& date, std::ostream* out) {
    *out << (date.isValid() ? date.toString(Qt::ISODateWithMs).toStdString() : std::string("(invalid date)"));
}

inline void PrintTo(const QUuid& uuid, std::ostream* out) {
    *out << uuid.toString().toStdString();
}

namespace tavril {
template <typename T>
void PrintTo(const CompactOptional<T>& value, std::ostream* out) {
    // The qualified call finds only overloads declared before this template, so one for a new
    // value type must go above it.
    if (value) {
        ::PrintTo(*value, out);
    } else {
        *out << "(absent)";
    }
}
} // namespace tavril
