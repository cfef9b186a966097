/*
 * Runs two trimming functions over one table of inputs: the first strips plain spaces and tabs
 * from the ends, the second strips the wider Unicode space separators as well. Rows whose two
 * expected columns differ, such as the no-break space ones, show where the functions part ways.
 */
#include "support/Blanks.h"

#include "core/QtPrinters.h"

#include <gtest/gtest.h>

namespace tavril {
namespace {

TEST(BlanksTest, TrimsBlanksAtTheEndsAndKeepsLineBreaks) {
    struct Case {
        const char* what;
        const char16_t* text;
        const char16_t* ofSpacesAndTabs;
        const char16_t* ofBlanks;
    };
    // Each text is written as escapes where the character is invisible, so an edit can't silently
    // change it.
    const Case cases[] = {
        {"empty", u"", u"", u""},
        {"spaces and tabs", u" \t Ana \t", u"Ana", u"Ana"},
        {"only blanks", u" \t ", u"", u""},
        {"inner blanks stay", u" Ana  María ", u"Ana  María", u"Ana  María"},
        {"line breaks stay", u"\nAna\n", u"\nAna\n", u"\nAna\n"},
        {"blanks inside line breaks", u"\n x \n", u"\n x \n", u"\n x \n"},
        {"a carriage return stays", u"\r Ana\r", u"\r Ana\r", u"\r Ana\r"},
        {"no-break spaces", u"\u00a0 informe\t\u202f", u"\u00a0 informe\t\u202f", u"informe"},
        {"only no-break and ideographic spaces", u"\u00a0\u3000", u"\u00a0\u3000", u""},
        {"spaces of other widths", u"\u2003x\u2009", u"\u2003x\u2009", u"x"},
        // Not space separators: the zero-width space and the line separator.
        {"zero-width and line separators", u"\u200bx\u2028", u"\u200bx\u2028", u"\u200bx\u2028"},
        {"a combining mark after a trimmed space stays", u" \u0301a ", u"\u0301a", u"\u0301a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fromUtf16 without a length stops at the first null character, so a row can't hold one
        // inside its text.
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Blanks::trimmedOfSpacesAndTabs(text), QString::fromUtf16(c.ofSpacesAndTabs));
        EXPECT_EQ(Blanks::trimmed(text), QString::fromUtf16(c.ofBlanks));
    }
}

} // namespace
} // namespace tavril
