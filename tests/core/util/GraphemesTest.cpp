/*
 * Checks counting and cutting of text by user-perceived character. A table of texts, each with its
 * expected count and first two characters, drives one test through both `count` and `leading`. A
 * second test takes a Latin text and the same text with an ideograph added, so the two ways of
 * counting can be compared on the same characters.
 */
#include "util/Graphemes.h"

#include "core/QtPrinters.h"

#include <gtest/gtest.h>

namespace tavril {
namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Each text with how many user-perceived characters it holds and what the first two of them are.
struct Case {
    const char* what;
    const char* text;
    qsizetype count;
    // The whole text when it holds two characters or fewer, as in the row with two marks on one
    // letter.
    const char* firstTwo;
};

// Counts are not UTF-16 units: the family row takes nine units (three emoji of two, two joiners
// and the x) but counts as 2.
const Case kCases[] = {
    {"empty", "", 0, ""},
    {"plain letters", "Caf\u00e9", 4, "Ca"},
    {"a combining accent stays with its letter", "e\u0301e\u0301e\u0301", 3, "e\u0301e\u0301"},
    {"two marks on one letter", "a\u0323\u0302b", 2, "a\u0323\u0302b"},
    {"a family joined by zero-width joiners", "\U0001f469\u200d\U0001f469\u200d\U0001f467x", 2,
     "\U0001f469\u200d\U0001f469\u200d\U0001f467x"},
    {"a skin tone stays with its emoji", "\U0001f44d\U0001f3fd!", 2, "\U0001f44d\U0001f3fd!"},
    {"a flag is two regional indicators", "\U0001f1ea\U0001f1f8\U0001f1f2\U0001f1fd ES", 5,
     "\U0001f1ea\U0001f1f8\U0001f1f2\U0001f1fd"},
    {"a keycap sequence", "1\ufe0f\u20e3 2", 3, "1\ufe0f\u20e3 "},
    {"CJK ideographs one each", "\u4e2d\u6587\u5b57", 3, "\u4e2d\u6587"},
    {"full-width letters one each", "\uff21\uff22\uff23", 3, "\uff21\uff22"},
    {"Hangul jamo make one syllable", "\u1100\u1161\u11a8\uac00", 2, "\u1100\u1161\u11a8\uac00"},
    {"a carriage return before a line feed is one", "a\r\nb", 3, "a\r\n"},
    {"only blanks", " \t ", 3, " \t"},
    {"non-breaking and ideographic spaces", "\u00a0\u3000\u202f", 3, "\u00a0\u3000"},
    {"a lone mark at the start", "\u0301ab", 3, "\u0301a"},
};

TEST(GraphemesTest, CountsAndCutsUserPerceivedCharacters) {
    for (const Case& c : kCases) {
        // Names the row in a failure message, since the expectations let the loop go on after a
        // failure.
        SCOPED_TRACE(c.what);
        const QString text = u8(c.text);
        EXPECT_EQ(Graphemes::count(text), c.count);
        EXPECT_EQ(Graphemes::leading(text, 2), u8(c.firstTwo));
        // Asking for as many as there are, or more, gives the text back whole.
        EXPECT_EQ(Graphemes::leading(text, c.count), text);
        EXPECT_EQ(Graphemes::leading(text, c.count + 1), text);
        // QString's comparison takes null and empty as equal, so this accepts either for a limit
        // of zero or below.
        EXPECT_EQ(Graphemes::leading(text, 0), QString());
        EXPECT_EQ(Graphemes::leading(text, -3), QString());
    }
}

// Texts below U+0300 are counted without the boundary finder: the two ways agree.
TEST(GraphemesTest, TheQuickCountForLatinTextsAgreesWithTheFinder) {
    const QString latin = u8("Reuni\u00f3n\r\n\u00bfqu\u00e9?\n\r\t\u00ad\u00a0x");
    const QString forcing = latin + u8("\u4e2d");
    // 20 UTF-16 units give 19 because \r\n counts once, while the later \n\r stays two.
    EXPECT_EQ(Graphemes::count(latin), 19);
    EXPECT_EQ(Graphemes::count(forcing), 20);
    EXPECT_EQ(Graphemes::count(QStringView(forcing).left(latin.size())), 19);
}

} // namespace
} // namespace tavril
