/*
 * Checks the Spanish texts of the environment settings row by row: every test walks a local table
 * of inputs and expected results and passes each row to one function. The rows use EXPECT, so a
 * failing row does not hide the ones after it, and the value streamed after the check tells which
 * row failed. Expected texts are kept as UTF-8 literals and go through fromUtf8 before comparing,
 * which keeps accents, «» and the middle dot intact.
 */
#include "features/settings/environments/EnvironmentTexts.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavril::EnvironmentTexts {
namespace {

// The accounts share the name "X" and differ only in id, so the expected names can come from the
// size of the list but not from the names already in it.
QList<ClickUpAccount> environments(int count) {
    QList<ClickUpAccount> list;
    for (int i = 0; i < count; ++i) {
        list.append(ClickUpAccount{.id = QString::number(i), .name = QStringLiteral("X")});
    }
    return list;
}

TEST(EnvironmentTextsTest, NewEnvironmentsAreNamedClickUpThenByTheirCount) {
    // The number is the count plus one: three existing environments give "Entorno 4". The first
    // environment takes no number at all.
    const struct {
        int existing;
        const char* name;
    } cases[] = {{0, "ClickUp"}, {1, "Entorno 2"}, {3, "Entorno 4"}, {9, "Entorno 10"}};
    for (const auto& c : cases) {
        EXPECT_EQ(newEnvironmentName(environments(c.existing)), QString::fromUtf8(c.name)) << c.existing;
    }
}

TEST(EnvironmentTextsTest, OnlyTheNamesTheApplicationGivesAreReplacedByTheWorkspace) {
    // "ClickUp" has to match whole and with its case, while "Entorno " matches as a prefix with
    // its blank: "Entorno " alone counts as given, "Entorno" without the blank does not.
    const struct {
        const char* name;
        bool given;
    } cases[] = {{"ClickUp", true},     {"Entorno 2", true},        {"Entorno ", true},
                 {"Entorno", false},    {"ClickUp Agencia", false}, {"clickup", false},
                 {" Entorno 2", false}, {"Mi trabajo", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(hasGivenName(QString::fromUtf8(c.name)), c.given) << c.name;
    }
}

TEST(EnvironmentTextsTest, RowSubtitlesJoinWhatIsKnownOnlyWhenConnected) {
    // A nullopt stands for a name that is not known, which must leave no stray separator in the
    // subtitle.
    const auto account = [](std::optional<QString> team, std::optional<QString> user) {
        return ClickUpAccount{
            .id = QStringLiteral("a"), .name = QStringLiteral("A"), .teamName = team, .userName = user};
    };
    // The connection decides first: the last row knows both names and still reads "Sin conectar".
    const struct {
        ClickUpAccount account;
        bool connected;
        const char* subtitle;
    } cases[] = {
        {account(QStringLiteral("Acme"), QStringLiteral("ana")), true, "Acme · ana"},
        {account(std::nullopt, QStringLiteral("ana")), true, "ana"},
        {account(QStringLiteral("Acme"), std::nullopt), true, "Acme"},
        {account(std::nullopt, std::nullopt), true, ""},
        {account(QStringLiteral("Acme"), QStringLiteral("ana")), false, "Sin conectar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowSubtitle(c.account, c.connected), QString::fromUtf8(c.subtitle)) << c.subtitle;
    }
}

TEST(EnvironmentTextsTest, TheTokenHintCountsPerceivedCharactersOrWarnsAboutThePrefix) {
    const struct {
        QString token;
        const char* hint;
        bool warning;
    } cases[] = {
        {QString(), "", false},
        {QStringLiteral("pk_1234"), "Token pegado (7 caracteres)", false},
        // Untrimmed: the blank counts.
        {QStringLiteral("pk_12 "), "Token pegado (6 caracteres)", false},
        // One family emoji is one character however many code units it takes.
        {QStringLiteral("pk_") + QString::fromUtf8("👨‍👩‍👧"), "Token pegado (4 caracteres)",
         false},
        {QStringLiteral(" pk_1234"), "El token suele empezar por «pk_». Revisa que sea el correcto.", true},
        {QStringLiteral("PK_1234"), "El token suele empezar por «pk_». Revisa que sea el correcto.", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails, for the empty token too.
        bool warning = !c.warning;
        EXPECT_EQ(tokenHint(c.token, &warning), QString::fromUtf8(c.hint)) << c.token.size();
        EXPECT_EQ(warning, c.warning) << c.hint;
    }
}

TEST(EnvironmentTextsTest, RelativeTimesUseTheLargestWholeUnit) {
    // A fixed moment in UTC keeps the results free of the real clock and of daylight saving
    // changes.
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());
    // Units are cut, not rounded: 150 s is "hace 2 min" and 86399 s is still "hace 23 h", one
    // second short of a day. A negative age is a moment after now and reads "ahora".
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {{-5, "ahora"},         {0, "ahora"},
                 {5, "hace 5 s"},       {59, "hace 59 s"},
                 {60, "hace 1 min"},    {150, "hace 2 min"},
                 {3600, "hace 1 h"},    {86399, "hace 23 h"},
                 {86400, "hace 1 día"}, {3 * 86400, "hace 3 días"}};
    for (const auto& c : cases) {
        EXPECT_EQ(relativeTime(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text)) << c.secondsAgo;
    }
}

} // namespace
} // namespace tavril::EnvironmentTexts
