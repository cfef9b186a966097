/*
 * Turns QJsonValue trees into one fixed byte form and reads such text back strictly. Writing
 * starts in encodeTo, which recurses through arrays and objects and leaves strings and numbers to
 * helpers; what cannot be represented throws EncodingError. Reading goes from decode to an
 * ObjectReader per object, whose typed reads share one flag that only ever turns to failed, so a
 * caller reads its fields first and then asks ok(). Dates and UUIDs are checked by templates that
 * serve both UTF-16 and byte text, and the date writer and parser accept the same range of years.
 */
#include "storage/JSONCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavril::JSONCoding {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's civil algorithms). Used
// instead of QDate so reading twenty thousand entries stays cheap.
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Counts the year from March, so that a leap day is the last day of its year: January and
    // February belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 first to land in the
    // 400-year era below; this keeps yoe within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The -3 wraps in unsigned arithmetic and the sum wraps back, giving March 0 and February 11.
    // The factor 153/5 spreads the 30 and 31 day months, five of which make 153 days.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 itself: y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468
    // = 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// A calendar date with month and day counted from 1. The year is not limited here; formatDate
// checks it before writing four digits.
struct Civil {
    qint64 year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil: the same shift to March-based years and 400-year eras, undone step
// by step.
constexpr Civil civilFromDays(qint64 z) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096, this
    // is (146096 - 100 + 4 - 1) / 365 = 399; a plain division would give 400, a year outside the
    // era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 0 to 9 are March to December, and 10 and 11 are January and
    // February, whose calendar year is the next one.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

constexpr bool isLeap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr unsigned daysInMonth(qint64 y, unsigned m) {
    // The month must already be within 1 to 12, as it is used as an index; parseDateText checks
    // that first.
    constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The stored form has four digits of year, in UTC.
constexpr qint64 firstWritableSecond = daysFromCivil(1, 1, 1) * 86400;
// The second before year 10000 begins, so 9999-12-31T23:59:59Z is still accepted.
constexpr qint64 lastWritableSecond = daysFromCivil(10000, 1, 1) * 86400 - 1;

// Rounds down where plain division rounds towards zero, which matters before 1970: -1 / 86400 is
// 0, but second -1 belongs to day -1. Without it the second of the day would come out negative.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Fills exactly `width` characters from the right with leading zeros, so 7 in width 2 gives "07".
// The value must not be negative, and digits beyond the width would be dropped.
void appendDigits(char* out, qint64 value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// The code unit at a position of UTF-16 or byte text, as a number.
char32_t unitAt(QStringView text, qsizetype pos) {
    return text[pos].unicode();
}
char32_t unitAt(QByteArrayView text, qsizetype pos) {
    // Where char is signed, a byte from 0x80 up would otherwise turn into a huge char32_t through
    // sign extension.
    return static_cast<unsigned char>(text[pos]);
}

// Reads `count` decimal digits at `pos`; -1 when any of them is not a digit.
template <typename View>
int digits(View text, qsizetype pos, int count) {
    // Positions are not checked against the text's size, so callers check the length first. With
    // the counts of 2 and 4 used here the value cannot overflow.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char32_t c = unitAt(text, pos + i);
        if (c < U'0' || c > U'9') {
            return -1;
        }
        value = value * 10 + static_cast<int>(c - U'0');
    }
    return value;
}

bool isHex(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

template <typename View>
std::optional<QDateTime> parseDateText(View text) {
    // 20 characters end in "Z" and 25 in a numeric offset. This check also keeps every fixed
    // position read below inside the text.
    if (text.size() != 20 && text.size() != 25) {
        return std::nullopt;
    }
    if (unitAt(text, 4) != U'-' || unitAt(text, 7) != U'-' || unitAt(text, 10) != U'T' ||
        unitAt(text, 13) != U':' || unitAt(text, 16) != U':') {
        return std::nullopt;
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // The -1 that digits() gives for a non-digit fails the lower bounds here. A leap second,
    // written as 60, is refused too.
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    // Only after the month is known to be valid, since it indexes the table of lengths. 2023-02-29
    // stops here, while 2024-02-29 passes.
    if (static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month))) {
        return std::nullopt;
    }
    qint64 offset = 0;
    if (text.size() == 20) {
        if (unitAt(text, 19) != U'Z') {
            return std::nullopt;
        }
    } else {
        const char32_t sign = unitAt(text, 19);
        const int offsetHours = digits(text, 20, 2);
        const int offsetMinutes = digits(text, 23, 2);
        if ((sign != U'+' && sign != U'-') || unitAt(text, 22) != U':' || offsetHours < 0 ||
            offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // Local time ahead of UTC has a positive offset, subtracted below: "07:08:09+02:00" gives
        // 7200 and becomes 05:08:09 UTC, and the day may change with it.
        offset = (offsetHours * 3600 + offsetMinutes * 60) * (sign == U'+' ? 1 : -1);
    }
    const qint64 seconds =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
        minute * 60 + second - offset;
    // An offset can carry the instant out of the years the writer accepts; a date read here must be one the
    // next save can write, or that save would fail for every entry.
    if (seconds < firstWritableSecond || seconds > lastWritableSecond) {
        return std::nullopt;
    }
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

template <typename View>
bool isUuidText(View text) {
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Checked before QUuid::fromString, which takes looser forms such as braces.
        if (hyphen ? unitAt(text, i) != U'-' : !isHex(unitAt(text, i))) {
            return false;
        }
    }
    return true;
}

// Works on UTF-8 bytes. Every byte of a multi-byte character is 0x80 or more, so none can match an
// escape below and such characters pass through unchanged.
void encodeString(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char byte : utf8) {
        // With a signed char, the bytes of non-ASCII characters would be negative and fall under
        // the control character test.
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escape, sizeof escape);
            } else {
                out += byte;
            }
        }
    }
    out += '"';
}

void encodeNumber(QByteArray& out, const QJsonValue& value) {
    // Integers (also doubles with an integral value) are written without a fraction or exponent.
    const qint64 asInteger = value.toInteger(0);
    // toInteger returns its default when the number is not integral or does not fit, so two
    // different defaults tell a real result from a fallback: 3.0 gives 3 both times, while 2.5
    // gives 0 and then 1.
    if (asInteger == value.toInteger(1)) {
        out += QByteArray::number(asInteger);
        return;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number)) {
        throw EncodingError(QStringLiteral("número no finito"));
    }
    // The shortest digits that read back as the same double, so saving again does not alter the
    // number.
    out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString formatDate(const QDateTime& date) {
    if (!date.isValid()) {
        throw EncodingError(QStringLiteral("fecha no válida"));
    }
    // Rounding down drops the fraction in the same direction on both sides of 1970: -1 ms becomes
    // second -1, written as 1969-12-31T23:59:59Z.
    const qint64 seconds = floorDiv(date.toMSecsSinceEpoch(), 1000);
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 secondOfDay = seconds - days * 86400;
    const Civil civil = civilFromDays(days);
    // Must come before the digits are written: a fifth digit would be cut off silently and store
    // another year.
    if (civil.year < 1 || civil.year > 9999) {
        throw EncodingError(QStringLiteral("fecha fuera del intervalo admitido"));
    }
    char text[20];
    appendDigits(text, civil.year, 4);
    text[4] = '-';
    appendDigits(text + 5, civil.month, 2);
    text[7] = '-';
    appendDigits(text + 8, civil.day, 2);
    text[10] = 'T';
    appendDigits(text + 11, secondOfDay / 3600, 2);
    text[13] = ':';
    appendDigits(text + 14, secondOfDay / 60 % 60, 2);
    text[16] = ':';
    appendDigits(text + 17, secondOfDay % 60, 2);
    text[19] = 'Z';
    // The buffer has no terminating zero, so the length is passed along.
    return QString::fromLatin1(text, sizeof text);
}

std::optional<QDateTime> parseDate(QStringView text) {
    return parseDateText(text);
}

std::optional<QDateTime> parseDate(QByteArrayView text) {
    return parseDateText(text);
}

QString formatUuid(const QUuid& uuid) {
    // QUuid writes lower-case hex, hence the conversion.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text) {
    if (!isUuidText(text)) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

std::optional<QUuid> parseUuid(QByteArrayView text) {
    if (!isUuidText(text)) {
        return std::nullopt;
    }
    // The check has left only ASCII characters, so a Latin-1 view of the bytes reads them exactly,
    // with no copy into a QString.
    return QUuid::fromString(QLatin1String(text.data(), text.size()));
}

QByteArray encode(const QJsonValue& value) {
    QByteArray out;
    encodeTo(out, value);
    return out;
}

// Recurses once per level of nesting. If it throws, `out` keeps what was appended until then, so a
// caller that goes on using the buffer must cut it back; encode() simply loses its own.
void encodeTo(QByteArray& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Double:
        encodeNumber(out, value);
        return;
    case QJsonValue::String:
        encodeString(out, value.toString());
        return;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& element : value.toArray()) {
            if (!first) {
                out += ',';
            }
            first = false;
            encodeTo(out, element);
        }
        out += ']';
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Sorted explicitly rather than trusting the container's own order.
        QStringList keys = object.keys();
        // QString compares by UTF-16 code unit, independent of locale, so equal objects give equal
        // bytes on any machine.
        std::sort(keys.begin(), keys.end());
        out += '{';
        bool first = true;
        for (const QString& key : std::as_const(keys)) {
            if (!first) {
                out += ',';
            }
            first = false;
            encodeString(out, key);
            out += ':';
            encodeTo(out, object.value(key));
        }
        out += '}';
        return;
    }
    case QJsonValue::Undefined:
        break;
    }
    // Reached only by an undefined value, which has no JSON text; a null is written as such.
    throw EncodingError(QStringLiteral("valor JSON no definido"));
}

std::optional<QJsonValue> decode(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        return std::nullopt;
    }
    if (document.isArray()) {
        return QJsonValue(document.array());
    }
    // With errors and null documents gone, a document that is not an array holds an object.
    return QJsonValue(document.object());
}

// For a value that is not an object toObject() gives an empty one, so later reads are harmless and
// find nothing; the flag keeps that apart from a real empty object.
ObjectReader::ObjectReader(const QJsonValue& value)
    : m_object(value.toObject())
    , m_ok(value.isObject()) {}

// The value is returned even when missing or null, so callers still run their own type check,
// which fails on it as well.
QJsonValue ObjectReader::required(QLatin1String key) {
    QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        m_ok = false;
    }
    return value;
}

// A failure gives an empty string, which may also be a valid stored value; only ok() tells them
// apart.
QString ObjectReader::string(QLatin1String key) {
    const QJsonValue value = required(key);
    if (!value.isString()) {
        m_ok = false;
        return {};
    }
    return value.toString();
}

std::optional<QString> ObjectReader::optionalString(QLatin1String key) {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        // The result is none here just as for an absent key, so the flag is the sole sign that
        // something of the wrong type was there.
        m_ok = false;
        return std::nullopt;
    }
    return value.toString();
}

bool ObjectReader::boolean(QLatin1String key) {
    const QJsonValue value = required(key);
    if (!value.isBool()) {
        m_ok = false;
        return false;
    }
    return value.toBool();
}

std::optional<bool> ObjectReader::optionalBoolean(QLatin1String key) {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isBool()) {
        m_ok = false;
        return std::nullopt;
    }
    return value.toBool();
}

namespace {
// Uses the same two defaults as encodeNumber, so a fraction or a number beyond 64 bits gives none
// instead of being rounded. Text such as "5" is not converted.
std::optional<qint64> integralValue(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const qint64 result = value.toInteger(0);
    if (result != value.toInteger(1)) {
        return std::nullopt;
    }
    return result;
}
} // namespace

qint64 ObjectReader::integer(QLatin1String key) {
    const auto value = integralValue(required(key));
    if (!value) {
        m_ok = false;
        return 0;
    }
    return *value;
}

std::optional<qint64> ObjectReader::optionalInteger(QLatin1String key) {
    const QJsonValue raw = m_object.value(key);
    if (raw.isUndefined() || raw.isNull()) {
        return std::nullopt;
    }
    const auto value = integralValue(raw);
    if (!value) {
        m_ok = false;
    }
    // None for an absent key and for a bad value alike, but only the latter has marked the reader
    // as failed.
    return value;
}

// Wrong type and malformed text both leave `date` empty and fail the same way, returning an
// invalid QDateTime. formatDate throws on such a date, so ok() has to be checked before the value
// is used.
QDateTime ObjectReader::date(QLatin1String key) {
    const QJsonValue value = required(key);
    std::optional<QDateTime> date;
    if (value.isString()) {
        date = parseDate(value.toString());
    }
    if (!date) {
        m_ok = false;
        return {};
    }
    return *date;
}

std::optional<QDateTime> ObjectReader::optionalDate(QLatin1String key) {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    std::optional<QDateTime> date;
    if (value.isString()) {
        date = parseDate(value.toString());
    }
    if (!date) {
        m_ok = false;
    }
    return date;
}

QUuid ObjectReader::uuid(QLatin1String key) {
    const QJsonValue value = required(key);
    std::optional<QUuid> uuid;
    if (value.isString()) {
        uuid = parseUuid(value.toString());
    }
    if (!uuid) {
        m_ok = false;
        return {};
    }
    return *uuid;
}

// Only the container's own type is checked; its elements are left for the caller to check.
QJsonArray ObjectReader::array(QLatin1String key) {
    const QJsonValue value = required(key);
    if (!value.isArray()) {
        m_ok = false;
        return {};
    }
    return value.toArray();
}

QJsonObject ObjectReader::jsonObject(QLatin1String key) {
    const QJsonValue value = required(key);
    if (!value.isObject()) {
        m_ok = false;
        return {};
    }
    return value.toObject();
}

} // namespace tavril::JSONCoding
