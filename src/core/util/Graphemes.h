#pragma once

#include <QString>
#include <QStringView>

// User-perceived characters: Unicode's extended grapheme clusters, as Qt's boundary finder tells them. A
// letter with its combining marks ("e" + U+0301), a flag (two regional indicators), an emoji sequence joined
// by zero-width joiners, and a carriage return before a line feed each count as one; every CJK ideograph
// and full-width letter as one of its own. Texts users see are counted and cut with these, so a cut never
// leaves half an accent or half a family emoji.
namespace tavril::Graphemes {

// How many user-perceived characters the text holds; 0 for the empty text.
qsizetype count(QStringView text);

// The first `count` user-perceived characters of the text, whole; the text itself when it holds no more
// than that, and the empty text for a count of 0 or less.
QString leading(const QString& text, qsizetype count);

} // namespace tavril::Graphemes
