#include "support/TypedText.h"

#include "core/QtPrinters.h"

#include <gtest/gtest.h>

namespace tavril {
namespace {

// What a typed (or pasted) name or line keeps: it stays on one line and reads in its own direction.
TEST(TypedTextTest, KeepsATypedTextOnOneLineInItsOwnDirection) {
    struct Case {
        const char* what;
        QStringView typed;
        QStringView kept;
    };
    const Case cases[] = {
        {"plain text is left alone", u" Informe  mensual ", u" Informe  mensual "},
        {"a line feed keeps the words apart", u"Informe\nmensual", u"Informe mensual"},
        {"a run of breaks is one space", u"Informe\r\n\r\nmensual", u"Informe mensual"},
        {"a break at an end becomes a blank", u"\nInforme\n", u" Informe "},
        {"vertical tab, form feed, next line", u"a\vb\fc\u0085d", u"a b c d"},
        {"line and paragraph separators", u"a\u2028b\u2029c", u"a b c"},
        {"a tab is a space", u"a\tb", u"a b"},
        {"NUL and other controls go", QStringView(u"a\0b\u001bc\u007fd\u009fe", 9), u"abcde"},
        {"a right-to-left override goes", u"\u202Efnoc.exe", u"fnoc.exe"},
        {"embeddings and their end", u"\u202Aa\u202Bb\u202C\u202Dc", u"abc"},
        {"isolates", u"\u2066a\u2067b\u2068c\u2069", u"abc"},
        {"direction marks", u"a\u200Eb\u200Fc\u061Cd", u"abcd"},
        {"only invisible characters", QStringView(u"\u202E\0\u2066", 3), u""},
        // Joiners, no-break spaces and letters of right-to-left scripts are text.
        {"joiners and right-to-left letters stay", u"👩\u200D💻 \u05E9\u05DC\u05D5\u05DD\u00A0x",
         u"👩\u200D💻 \u05E9\u05DC\u05D5\u05DD\u00A0x"},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString typed = c.typed.toString();
        EXPECT_EQ(TypedText::oneLine(typed), c.kept.toString());
        // What is kept is kept again unchanged.
        EXPECT_EQ(TypedText::oneLine(TypedText::oneLine(typed)), TypedText::oneLine(typed));
    }
}

} // namespace
} // namespace tavril
