#include "search/TextFolding.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace TextFolding = tavril::TextFolding;

namespace {
QString u8(const char* text) {
    return QString::fromUtf8(text);
}
} // namespace

TEST(TextFoldingTest, CaseAccentsAndWidthFoldAway) {
    const std::pair<const char*, const char*> cases[] = {
        {"\u00c1rbol", "arbol"}, // precomposed capital
        {"\u00c1RBOL", "arbol"},
        {"arbol", "arbol"},
        {"Caf\u00e9", "cafe"},        // é precomposed
        {"Cafe\u0301", "cafe"},       // é decomposed
        {"\u00d1and\u00fa", "nandu"}, // ñ folds to n
        {"N\u0303", "n"},
        {"\uff21\uff42\uff43\uff11\uff12\uff13", "abc123"}, // full-width letters and digits
        {"\uff23\uff41\uff46\u00e9", "cafe"},
        {"\uff76", "\u30ab"},                        // half-width katakana widens
        {"a\u3000b", "a b"},                         // the ideographic space is a wide space
        {"a\u00a0b", "a\u00a0b"},                    // NBSP is not a width variant
        {"\u0130stanbul", "istanbul"},               // dotted capital I loses its dot
        {"\u00c5ngstr\u00f6m \u212b", "angstrom a"}, // the Ångström sign is canonically Å
        {"Stra\u00dfe", "stra\u00dfe"},
        {"\u00c6sir \u00d8re", "\u00e6sir \u00f8re"}, // letters without a decomposition stay
        {"\u03a3\u039f\u03a6\u0399\u0391", "\u03c3\u03bf\u03c6\u03b9\u03b1"},
        {"\ufb01n", "\ufb01n"}, // ligatures are not width variants
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(TextFolding::fold(u8(input)), u8(expected));
    }
}

TEST(TextFoldingTest, LatinTextsFoldTheSameAsTheFullRoute) {
    // A CJK character forces the general route and folds to itself, so it shows whether the per-character
    // route for Latin texts gives exactly what the general one gives.
    const QString forcing = u8("\u4e2d");
    for (char16_t c = 0; c < 0x300; ++c) {
        const QString single(QChar{c});
        ASSERT_EQ(TextFolding::fold(single) + forcing, TextFolding::fold(single + forcing)) << int(c);
    }
    QRandomGenerator random(12345);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(random.bounded(1, 24));
        for (int i = 0; i < length; ++i) {
            text += QChar(char16_t(random.bounded(0x20, 0x300)));
        }
        ASSERT_EQ(TextFolding::fold(text) + forcing, TextFolding::fold(text + forcing)) << text.toStdString();
    }
}

TEST(TextFoldingTest, SplitsAtEveryUnicodeWhiteSpace) {
    const QStringList expected{"caf", "ter", "x", "y", "z", "w"};
    EXPECT_EQ(TextFolding::splitAtWhiteSpace(u8("  caf\u00a0ter\u3000x\n y\u2003z\u202f\u2028w\t")),
              expected);
    EXPECT_TRUE(TextFolding::splitAtWhiteSpace(u8(" \u00a0\u3000\r\n")).isEmpty());
    EXPECT_EQ(TextFolding::splitAtWhiteSpace(u8("ab ab")), (QStringList{"ab", "ab"}));
    // Not White_Space: the zero-width space and the word joiner stay inside a token.
    EXPECT_EQ(TextFolding::splitAtWhiteSpace(u8("a\u200bb\u2060c")), QStringList{u8("a\u200bb\u2060c")});
}
