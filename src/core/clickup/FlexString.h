#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tavril {

// An id or number that ClickUp sends sometimes as a JSON string and sometimes as a JSON number, kept as
// text. Numbers become their exact decimal text (64-bit integers keep every digit; a fraction is cut toward
// zero), so a time-entry id like 4164287563373558466 survives unchanged.
struct FlexString {
    QString value;

    FlexString() = default;
    explicit FlexString(QString text)
        : value(std::move(text)) {}

    const QString& description() const { return value; }

    // The text read as milliseconds since 1970-01-01 00:00 UTC. A plain decimal number (optional sign,
    // digits, optional fraction and exponent, nothing else: no blanks, no "inf" or "nan"); fractions of a
    // millisecond are rounded to the nearest millisecond. Not a number, not finite, or outside the years
    // 1 to 9999 (what the stored ISO-8601 form can hold): absent.
    std::optional<QDateTime> dateFromMillis() const;

    bool operator==(const FlexString&) const = default;
};

inline size_t qHash(const FlexString& flex, size_t seed = 0) noexcept {
    return qHash(flex.value, seed);
}

// Reads a decimal millisecond text the way FlexString::dateFromMillis() does, for callers holding plain text.
std::optional<QDateTime> dateFromMillisText(const QString& text);

} // namespace tavril
