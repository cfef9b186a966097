#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <ostream>

// Readable gtest output for the Qt values these tests compare.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QDateTime& when, std::ostream* out) {
    *out << when.toString(Qt::ISODateWithMs).toStdString();
}
QT_END_NAMESPACE
