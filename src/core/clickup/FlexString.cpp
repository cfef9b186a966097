/*
 * Turns a millisecond timestamp held as text into a UTC date. The text must first pass the grammar
 * check, then it becomes a finite double, is rounded and is held to a range of years; a failure at
 * any step gives an absent date. FlexString's method hands its value to the free function, so both
 * entry points accept the same texts.
 */
#include "clickup/FlexString.h"

#include <QTimeZone>

#include <cmath>

namespace tavril {
namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Optional sign, digits with an optional fraction (at least one digit in all), optional exponent; the whole
// text. QString::toDouble alone would also take surrounding blanks, "inf" and "nan".
bool isPlainDecimal(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    qsizetype digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // "5." and ".5" pass here, while "", "-" and "." hold no digit and fail.
    if (digits == 0) {
        return false;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            ++i;
        }
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    return i == n;
}

// 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z.
constexpr double kEarliestMillis = -62135596800000.0;
constexpr double kLatestMillis = 253402300799999.0;

} // namespace

std::optional<QDateTime> dateFromMillisText(const QString& text) {
    if (!isPlainDecimal(text)) {
        return std::nullopt;
    }
    bool ok = false;
    const double millis = text.toDouble(&ok);
    if (!ok || !std::isfinite(millis)) {
        return std::nullopt;
    }
    // Rounding comes before the range check, so 253402300799999.4 still counts as the last
    // millisecond of 9999 and 253402300799999.5 is rejected.
    const double rounded = std::round(millis);
    if (rounded < kEarliestMillis || rounded > kLatestMillis) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(rounded), QTimeZone::utc());
}

std::optional<QDateTime> FlexString::dateFromMillis() const {
    return dateFromMillisText(value);
}

} // namespace tavril
