#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>

namespace tavril::TextFolding {

// The folding the task search compares by: letter case, diacritics and character width do not matter, so
// "Árbol", "ÁRBOL", "arbol" and the full-width "ａｒｂｏｌ" all fold to "arbol", and "ñ" to "n".
//
// Steps: width variants (the Unicode <wide> and <narrow> compatibility forms, the ideographic space among
// them) become their ordinary forms; the text is decomposed canonically and every non-spacing mark
// dropped; letters are case-folded; the result is composed again (NFC), so canonically equivalent inputs
// give the same code units and plain comparisons of folded texts respect canonical equivalence. Other
// compatibility forms (ligatures, superscripts) are left as they are. The folding is the same under every
// locale: Qt has no locale-dependent case folding, and Spanish needs none.
QString fold(QStringView text);

// Appends fold(text) to `out` without a text of its own: the search folds thousands of texts into one
// buffer.
void appendFolded(QStringView text, std::u16string& out);

// Whether a character has the Unicode White_Space property (line breaks, NBSP, the ideographic space…).
bool isWhiteSpace(char32_t c);

// The pieces of a text between runs of White_Space characters, empty pieces dropped, in order.
QStringList splitAtWhiteSpace(QStringView text);

} // namespace tavril::TextFolding
