/*
 * Fixes the exact text the JSON layer writes and how much it accepts back. Writing has a single
 * form for dates, UUIDs and values, and throws EncodingError for what has none. Reading is strict
 * and answers bad text with nullopt instead of an exception. The two directions are tied together:
 * a date that reads must be writable again, and an encoded object must decode to an equal value.
 */
#include "storage/JSONCoding.h"
#include "QtPrinters.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavril;

namespace {
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}
} // namespace

TEST(JSONCodingTest, DatesAreWrittenInUtcWholeSecondsWithTheFractionDropped) {
    EXPECT_EQ(JSONCoding::formatDate(utc(2024, 5, 6, 7, 8, 9)), "2024-05-06T07:08:09Z");
    // Dropped, not rounded: 999 milliseconds still give second 9.
    EXPECT_EQ(JSONCoding::formatDate(utc(2024, 5, 6, 7, 8, 9, 999)), "2024-05-06T07:08:09Z");
    // This instant lies half a second before 1970. Cutting a negative count of seconds towards
    // zero would give 1970-01-01T00:00:00Z, so the fraction has to be dropped towards the past.
    EXPECT_EQ(JSONCoding::formatDate(utc(1969, 12, 31, 23, 59, 59, 500)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(JSONCoding::formatDate(utc(2024, 2, 29, 23, 59, 59)), "2024-02-29T23:59:59Z");
    // Madrid is two hours ahead of UTC in May, so half past one falls on the previous day.
    EXPECT_EQ(JSONCoding::formatDate(QDateTime(QDate(2024, 5, 6), QTime(1, 30), QTimeZone("Europe/Madrid"))),
              "2024-05-05T23:30:00Z");
    EXPECT_EQ(JSONCoding::formatDate(utc(1, 1, 1)), "0001-01-01T00:00:00Z");
    EXPECT_EQ(JSONCoding::formatDate(utc(9999, 12, 31, 23, 59, 59)), "9999-12-31T23:59:59Z");
}

TEST(JSONCodingTest, DatesThatCannotBeStoredFailToEncode) {
    // Three dates without a four-digit form: a null one, one in the year 10000, and one in the
    // year 0, which QDate itself holds invalid.
    EXPECT_THROW(JSONCoding::formatDate(QDateTime()), JSONCoding::EncodingError);
    EXPECT_THROW(JSONCoding::formatDate(utc(10000, 1, 1)), JSONCoding::EncodingError);
    EXPECT_THROW(JSONCoding::formatDate(utc(0, 12, 31)), JSONCoding::EncodingError);
}

TEST(JSONCodingTest, DateReadingIsStrict) {
    // Offsets are taken off to reach UTC: 09:08:09 at +02:00 and 03:38:09 at -03:30 are both
    // 07:08:09. The year 2000 has a 29 February; 1900, among the unreadable ones, has not.
    const std::pair<const char16_t*, QDateTime> readable[] = {
        {u"2024-05-06T07:08:09Z", utc(2024, 5, 6, 7, 8, 9)},
        {u"2024-05-06T09:08:09+02:00", utc(2024, 5, 6, 7, 8, 9)},
        {u"2024-05-06T03:38:09-03:30", utc(2024, 5, 6, 7, 8, 9)},
        {u"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
        {u"2000-02-29T00:00:00Z", utc(2000, 2, 29)},
        {u"1969-07-20T20:17:40Z", utc(1969, 7, 20, 20, 17, 40)},
    };
    for (const auto& [text, expected] : readable) {
        const auto read = JSONCoding::parseDate(text);
        ASSERT_TRUE(read) << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(*read, expected);
        // QDateTime compares instants, so the equality above would also hold for a result in
        // another zone; the UTC form needs its own check.
        EXPECT_EQ(read->timeSpec(), Qt::UTC);
    }
    // Near misses of the one accepted form: fractions, lower-case letters, missing parts,
    // impossible dates and times, loose offsets. One has a full-width six, a digit to Unicode, so
    // a reader that asks only whether a character is a digit would let it in.
    const char16_t* unreadable[] = {
        u"2024-05-06T07:08:09.000Z",  u"2024-05-06T07:08:09.5Z",
        u"2024-05-06T07:08:09",       u"2024-05-06 07:08:09Z",
        u"2024-05-06t07:08:09Z",      u"2024-05-06T07:08:09z",
        u"2024-05-06T07:08Z",         u"2024-05-06",
        u"2024-13-06T07:08:09Z",      u"2023-02-29T07:08:09Z",
        u"1900-02-29T00:00:00Z",      u"2024-04-31T00:00:00Z",
        u"2024-05-06T24:00:00Z",      u"2024-05-06T07:60:00Z",
        u"2024-05-06T07:08:60Z",      u"0000-01-01T00:00:00Z",
        u"2024-05-06T07:08:09+0200",  u"2024-05-06T07:08:09+02",
        u"2024-05-06T07:08:09 02:00", u"+2024-05-06T07:08:09Z",
        u"2024-05-0６T07:08:09Z",     u"",
    };
    for (const char16_t* text : unreadable) {
        EXPECT_EQ(JSONCoding::parseDate(text), std::nullopt) << QString::fromUtf16(text).toStdString();
    }
}

TEST(JSONCodingTest, EveryDateThatReadsCanBeWrittenAgain) {
    // Offsets can carry an instant past either end of the four-digit years; those must not read.
    const std::pair<const char16_t*, const char*> edges[] = {
        {u"9999-12-31T23:30:00-00:29", "9999-12-31T23:59:00Z"},
        {u"9999-12-31T23:30:00-00:30", nullptr},
        {u"9999-12-31T23:30:00-23:59", nullptr},
        {u"0001-01-01T00:30:00+00:30", "0001-01-01T00:00:00Z"},
        {u"0001-01-01T00:30:00+00:31", nullptr},
        {u"0001-01-01T00:00:00+23:59", nullptr},
        {u"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
    };
    // At the upper end, 23:30 with offset -00:29 becomes 23:59 and reads, while -00:30 reaches the
    // year 10000 and doesn't. At the lower end, 00:30 with +00:30 lands on the first instant of
    // year 1, and one minute more falls before it.
    for (const auto& [text, written] : edges) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        const auto read = JSONCoding::parseDate(text);
        // The overload for bytes must agree with the UTF-16 one on refusals as well as on values.
        // The texts are plain ASCII, so Latin-1 loses nothing.
        const auto readBytes = JSONCoding::parseDate(QByteArrayView(QString::fromUtf16(text).toLatin1()));
        EXPECT_EQ(read, readBytes);
        if (!written) {
            EXPECT_EQ(read, std::nullopt);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(JSONCoding::formatDate(*read), QLatin1String(written));
    }
}

TEST(JSONCodingTest, UuidsAreWrittenUpperCaseAndReadInEitherCaseOnlyInTheHyphenatedForm) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
    EXPECT_EQ(JSONCoding::formatUuid(uuid), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    EXPECT_EQ(JSONCoding::parseUuid(u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), uuid);
    EXPECT_EQ(JSONCoding::parseUuid(u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), uuid);
    EXPECT_EQ(JSONCoding::parseUuid(u"{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"), std::nullopt);
    EXPECT_EQ(JSONCoding::parseUuid(u"0f1e2d3c4b5a69788796a5b4c3d2e1f0"), std::nullopt);
    EXPECT_EQ(JSONCoding::parseUuid(u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fg"), std::nullopt);
    // Right length and valid hex digits, but the last hyphen sits one place late, so counting
    // characters isn't enough.
    EXPECT_EQ(JSONCoding::parseUuid(u"0f1e2d3c-4b5a-6978-8796a-5b4c3d2e1f0"), std::nullopt);
}

TEST(JSONCodingTest, EncodingIsCompactSortedAndEscapesSlashes) {
    QJsonObject inner{{"b", 1}, {"a", QJsonArray{true, false, QJsonValue()}}};
    QJsonObject object{
        {"zeta", "a/b \"c\" \\ \n\t\x01 ñ €"}, {"Alpha", inner}, {"mid", 2.5}, {"big", qint64(1) << 60}};
    EXPECT_EQ(JSONCoding::encode(object),
              QByteArray(R"({"Alpha":{"a":[true,false,null],"b":1},"big":1152921504606846976,"mid":2.5,)"
                         R"("zeta":"a\/b \"c\" \\ \n\t\u0001 ñ €"})"));
    EXPECT_EQ(JSONCoding::encode(QJsonArray{}), "[]");
    EXPECT_EQ(JSONCoding::encode(QJsonObject{}), "{}");
    // JSON has no number for infinity, so encoding throws instead of writing something else in its
    // place.
    EXPECT_THROW(JSONCoding::encode(QJsonValue(std::numeric_limits<double>::infinity())),
                 JSONCoding::EncodingError);
}

TEST(JSONCodingTest, DecodeTakesExactlyOneArrayOrObject) {
    EXPECT_TRUE(JSONCoding::decode("[]").has_value());
    EXPECT_TRUE(JSONCoding::decode(" {\"a\":1} ").has_value());
    // Nothing at all, an unclosed array, text after the value, a cut-off literal, a missing value
    // and a trailing comma are each refused whole; no partial result comes back.
    for (const char* text : {"", "[", "[] x", "nul", "{\"a\":}", "[1,]"}) {
        EXPECT_EQ(JSONCoding::decode(text), std::nullopt) << text;
    }
    // A round trip through our own text reads back the same value.
    const QJsonObject object{{"url", "https://x/y"}, {"n", -3}};
    // The slashes in the address are written escaped, so this also shows that decoding undoes the
    // escape.
    EXPECT_EQ(JSONCoding::decode(JSONCoding::encode(object)), QJsonValue(object));
}
