/*
 * Checks the ClickUpAccount value, the functions that choose from a list of accounts, and the JSON
 * form of an account. The order of the list carries meaning: the first account answers for a
 * missing id in accountFor and owns the ClickUp tasks that name no account. An id that is given
 * but unknown gets no such fallback. JSON is compared with golden files in both directions.
 */
#include "models/ClickUpAccount.h"
#include "GoldenFile.h"
#include "QtPrinters.h"
#include "models/TaskRef.h"
#include "storage/JSONCoding.h"
#include "storage/RecordCoding.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavril;
using tavril::testing::jsonValue;
using tavril::testing::readGolden;

namespace {

// The macro must expand to a string literal, because QStringLiteral builds its data at compile
// time.
const QString data = QStringLiteral(TAVRILON_TEST_DATA);

ClickUpAccount account(const QString& id, int colorIndex = 0, QStringList spaceIds = {}) {
    return {.id = id, .name = "Entorno " + id, .colorIndex = colorIndex, .spaceIds = std::move(spaceIds)};
}

} // namespace

TEST(ClickUpAccountTest, TokenKeyIsThePrefixFollowedByTheId) {
    EXPECT_EQ(account("A1").tokenKey(), "clickup.token.A1");
}

TEST(ClickUpAccountTest, IncludesEverySpaceWhenNoneIsChosen) {
    const ClickUpAccount all = account("A1");
    EXPECT_TRUE(all.includes(std::nullopt));
    EXPECT_TRUE(all.includes(QString("s9")));
    const ClickUpAccount some = account("A1", 0, {"s1", "s2"});
    // An empty spaceIds lets even an unknown space through; once spaces are chosen, nullopt is
    // left out.
    EXPECT_FALSE(some.includes(std::nullopt));
    EXPECT_TRUE(some.includes(QString("s2")));
    EXPECT_FALSE(some.includes(QString("s3")));
}

TEST(ClickUpAccountTest, Initials) {
    // Up to two words give one upper-cased character each, where a character is what a reader
    // sees: a letter with its combining accent, or an emoji made of two UTF-16 units. Upper-casing
    // can lengthen the result, as ß becomes SS and "ßeta x" gives "SSX". A name without words
    // gives "?".
    const std::pair<QString, QString> cases[] = {
        {"Acme corp", "AC"},
        {"mi-equipo_dos", "ME"},
        {QStringLiteral("élite"), QStringLiteral("É")},
        {QStringLiteral("e\u0301lite"), QStringLiteral("E\u0301")}, // combining accent stays with its letter
        {"uno", "U"},
        {"uno dos tres", "UD"},
        {"", "?"},
        {" -_ _", "?"},
        {"a.b c", "AC"},
        {"a/b\tc d", "AD"},
        {QStringLiteral("\U0001F600 smile"), QStringLiteral("\U0001F600S")},
        {QStringLiteral("straße"), "S"},
        {QStringLiteral("ßeta x"), "SSX"},
    };
    for (const auto& [name, expected] : cases) {
        ClickUpAccount a = account("A1");
        a.name = name;
        EXPECT_EQ(a.initials(), expected) << name.toStdString();
    }
}

TEST(ClickUpAccountTest, AccountForAnId) {
    // The second B2 differs in colour only, so comparing with accounts[1] proves that the first
    // match wins.
    const QList<ClickUpAccount> accounts{account("A1"), account("B2"), account("B2", 3)};
    EXPECT_EQ(accountFor({}, std::nullopt), std::nullopt);
    EXPECT_EQ(accountFor({}, QString("A1")), std::nullopt);
    EXPECT_EQ(accountFor(accounts, std::nullopt), accounts[0]);
    EXPECT_EQ(accountFor(accounts, QString("B2")), accounts[1]);
    EXPECT_EQ(accountFor(accounts, QString("Z9")), std::nullopt);
}

TEST(ClickUpAccountTest, NextColorIndex) {
    const auto withColors = [](std::initializer_list<int> colors) {
        QList<ClickUpAccount> accounts;
        for (const int color : colors) {
            accounts << account(QString::number(accounts.size()), color);
        }
        return accounts;
    };
    // The lowest index not yet used is chosen, so {1, 5} gives 0. Colours outside the palette do
    // not count: with 8 colours, {0, 9} gives 1.
    EXPECT_EQ(nextColorIndex({}, 8), 0);
    EXPECT_EQ(nextColorIndex(withColors({0, 1, 2}), 8), 3);
    EXPECT_EQ(nextColorIndex(withColors({1, 5}), 8), 0);
    EXPECT_EQ(nextColorIndex(withColors({0, 9}), 8), 1);
    // With the palette used up, the results follow the number of accounts modulo its size: 8 % 8 =
    // 0, then 9 % 8 = 1, even though colour 0 is used just once.
    EXPECT_EQ(nextColorIndex(withColors({0, 1, 2, 3, 4, 5, 6, 7}), 8), 0);
    EXPECT_EQ(nextColorIndex(withColors({0, 1, 2, 3, 4, 5, 6, 7, 3}), 8), 1);
    // A palette size of zero or less gives 0 and must not end in a division by zero.
    EXPECT_EQ(nextColorIndex(withColors({0, 1}), 0), 0);
    EXPECT_EQ(nextColorIndex(withColors({0, 1}), -3), 0);
}

TEST(ClickUpAccountTest, TaskBelongsToItsEnvironment) {
    const QList<ClickUpAccount> accounts{account("A1"), account("B2")};
    TaskRef task{.id = "t", .name = "Tarea", .source = TaskSource::clickup};
    // No accountId: the first environment only.
    EXPECT_TRUE(task.belongs(accounts[0], accounts));
    EXPECT_FALSE(task.belongs(accounts[1], accounts));
    task.accountId = "B2";
    EXPECT_FALSE(task.belongs(accounts[0], accounts));
    EXPECT_TRUE(task.belongs(accounts[1], accounts));
    // A task of an account that is not in the list belongs to neither, with no fallback to the
    // first.
    task.accountId = "Z9";
    EXPECT_FALSE(task.belongs(accounts[0], accounts));
    EXPECT_FALSE(task.belongs(accounts[1], accounts));
    // Local tasks have no environment of their own, so they pass for either account, even with an
    // empty list.
    const TaskRef local{.id = "l", .name = "Local", .source = TaskSource::local};
    EXPECT_TRUE(local.belongs(accounts[1], accounts));
    EXPECT_TRUE(local.belongs(accounts[0], {}));
}

TEST(ClickUpAccountTest, EqualityCoversTheOrderOfSpaces) {
    EXPECT_EQ(account("A1", 0, {"s1", "s2"}), account("A1", 0, {"s1", "s2"}));
    EXPECT_NE(account("A1", 0, {"s1", "s2"}), account("A1", 0, {"s2", "s1"}));
}

TEST(ClickUpAccountTest, JsonMatchesTheGoldenTextsAndIsStrict) {
    const ClickUpAccount full{.id = "5C1D",
                              .name = "Acme",
                              .colorIndex = 2,
                              .teamId = "900",
                              .teamName = "Acme Corp",
                              .userId = 4242,
                              .userName = "Ana",
                              .spaceIds = {"s1", "s2"},
                              .onlyMyTasks = true};
    const ClickUpAccount minimal{.id = "E1", .name = "Personal", .colorIndex = 0};
    EXPECT_EQ(JSONCoding::encode(RecordCoding::toJson(full)), readGolden(data, "account-full.json"));
    EXPECT_EQ(JSONCoding::encode(RecordCoding::toJson(minimal)), readGolden(data, "account-minimal.json"));
    EXPECT_EQ(RecordCoding::fromJson<ClickUpAccount>(jsonValue(readGolden(data, "account-full.json"))), full);
    EXPECT_EQ(RecordCoding::fromJson<ClickUpAccount>(jsonValue(readGolden(data, "account-minimal.json"))),
              minimal);

    // Each row breaks one rule. colorIndex, onlyMyTasks and spaceIds must be present, 0 does not
    // pass for false, and 99999999999 does not fit a 32-bit int. userId may be absent, but as text
    // it makes the whole account unreadable.
    const char* unreadable[] = {
        R"({"id":"E1","name":"P","colorIndex":0,"spaceIds":[]})",
        R"({"id":"E1","name":"P","colorIndex":0,"onlyMyTasks":false})",
        R"({"id":"E1","name":"P","onlyMyTasks":false,"spaceIds":[]})",
        R"({"id":"E1","name":"P","colorIndex":"0","onlyMyTasks":false,"spaceIds":[]})",
        R"({"id":"E1","name":"P","colorIndex":0,"onlyMyTasks":0,"spaceIds":[]})",
        R"({"id":"E1","name":"P","colorIndex":0,"onlyMyTasks":false,"spaceIds":[1]})",
        R"({"id":"E1","name":"P","colorIndex":0,"onlyMyTasks":false,"spaceIds":[],"userId":"42"})",
        R"({"id":"E1","name":"P","colorIndex":99999999999,"onlyMyTasks":false,"spaceIds":[]})",
        R"({"id":"E1","name":null,"colorIndex":0,"onlyMyTasks":false,"spaceIds":[]})",
    };
    for (const char* text : unreadable) {
        EXPECT_EQ(RecordCoding::fromJson<ClickUpAccount>(jsonValue(text)), std::nullopt) << text;
    }
    // Null is allowed for an optional field such as teamId, and the unknown key x is ignored.
    const auto withNulls = RecordCoding::fromJson<ClickUpAccount>(jsonValue(
        R"({"id":"E1","name":"Personal","colorIndex":0,"onlyMyTasks":false,"spaceIds":[],"teamId":null,"x":1})"));
    EXPECT_EQ(withNulls, minimal);
}
