/*
 * Checks that OptionalText and OptionalDateTime can stand in for std::optional of the Qt types,
 * with conversions both ways. The two treat null differently: a null QString given as a value is a
 * present, empty text, while a null QDateTime means absent.
 */
#include "models/CompactOptional.h"
#include "QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavril;

TEST(CompactOptionalTest, AbsentAndEmptyTextsStayApartWhereverTheyGo) {
    const OptionalText absent;
    const OptionalText fromNullopt = std::nullopt;
    const OptionalText empty = QStringLiteral("");
    // Qt makes many empty strings null; given as a present text, it must stay present.
    const OptionalText fromNullString = QString();
    const OptionalText fromOptionalNull = std::optional<QString>(QString());
    const OptionalText text = QStringLiteral("Acme");

    EXPECT_FALSE(absent.has_value());
    EXPECT_FALSE(fromNullopt.has_value());
    for (const OptionalText& present : {empty, fromNullString, fromOptionalNull}) {
        EXPECT_TRUE(present.has_value());
        EXPECT_EQ(present, empty);
        EXPECT_NE(present, absent);
        // In Qt a null QString equals an empty one, so this comparison cannot tell absent from
        // empty; has_value and the comparison with absent do that.
        EXPECT_EQ(*present, QString());
        EXPECT_EQ(std::optional<QString>(present), std::optional<QString>(QStringLiteral("")));
    }
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_EQ(std::optional<QString>(absent), std::nullopt);
    EXPECT_NE(empty, std::nullopt);
    EXPECT_EQ(text, QStringLiteral("Acme"));
    EXPECT_NE(absent, QString());
    EXPECT_EQ(absent.value_or(QStringLiteral("Sin cliente")), QStringLiteral("Sin cliente"));
    EXPECT_EQ(empty.value_or(QStringLiteral("Sin cliente")), QString());
    EXPECT_THROW((void)absent.value(), std::bad_optional_access);

    OptionalText changed = text;
    changed.reset();
    EXPECT_EQ(changed, absent);
    // Assigning a null string after reset must make the value present again.
    changed = QString();
    EXPECT_EQ(changed, empty);
}

TEST(CompactOptionalTest, ADateIsKeptAndANullDateReadsAsAbsent) {
    const QDateTime at(QDate(2024, 5, 6), QTime(9, 0), QTimeZone::utc());
    const OptionalDateTime present = at;
    EXPECT_TRUE(present.has_value());
    EXPECT_EQ(*present, at);
    EXPECT_EQ(std::optional<QDateTime>(present), at);
    EXPECT_EQ(OptionalDateTime(std::optional<QDateTime>()), std::nullopt);
    EXPECT_EQ(OptionalDateTime(QDateTime()), std::nullopt);
    // Present but not a moment: kept, so that writing it fails as it did before.
    const QDateTime noDay(QDate(), QTime(9, 0), QTimeZone::utc());
    // QDateTime is null only when both date and time are null. Here the time is set, so the value
    // is invalid but not null.
    EXPECT_TRUE(OptionalDateTime(noDay).has_value());
}
