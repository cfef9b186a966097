/*
 * Cleans typed text in a single pass over its UTF-16 units, with the two predicates sorting out
 * breaks and direction marks; trimming comes last, so spaces made from breaks or tabs at the ends
 * go too.
 */
#include "support/TypedText.h"

#include "support/Blanks.h"

namespace tavril::TypedText {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool isDirectionFormat(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F ||
           u == 0x061C;
}

QString oneLine(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    bool changed = false;
    bool afterBreak = false;
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            if (!afterBreak) {
                kept.append(u' ');
            }
            afterBreak = true;
            changed = true;
            continue;
        }
        // Any other character ends the run, even one dropped below: "a\r\nb" gets one space,
        // "a\n\tb" two.
        afterBreak = false;
        // Breaks and tabs are control characters too, so they must be tested before the category
        // check, which would drop them and join the words.
        if (c == u'\t') {
            kept.append(u' ');
            changed = true;
        } else if (c.category() == QChar::Other_Control || isDirectionFormat(c)) {
            changed = true;
        } else {
            kept.append(c);
        }
    }
    return changed ? kept : text.toString();
}

QString usedLine(QStringView text) {
    return Blanks::trimmed(oneLine(text));
}

} // namespace tavril::TypedText
