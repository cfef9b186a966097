#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// The one rule for a name or a line the user types (a new task's name, an environment's name, a reminder
// message, an entry's note). Such a text is shown on one line beside others, in titles, rows and bubbles:
// a character that breaks the line or turns the direction of what follows would break or mirror every
// place it is shown, so it never gets stored.
namespace tavril::TypedText {

// Line feed, vertical tab, form feed, carriage return, next line (U+0085), and the line and paragraph
// separators (U+2028, U+2029).
bool isLineBreak(QChar c);

// The marks that set the direction of the text around them: the embeddings and overrides (U+202A to
// U+202E), the isolates (U+2066 to U+2069) and the direction marks (U+200E, U+200F, U+061C).
bool isDirectionFormat(QChar c);

// The text on one line: each run of line breaks, and each tab, becomes one space, so the words they
// separated stay apart; every other control character (NUL among them) and every direction mark goes.
// Nothing else changes: the blanks at the ends are each field's own business.
QString oneLine(QStringView text);

// A new task's name or a ClickUp token as it is used: on one line (oneLine) and without the blanks at its
// ends (Blanks::trimmed), no-break and ideographic spaces among them. Whatever decides whether such a text
// may be used (a button's enabled state) asks this too, so a text of blanks alone is refused by both.
QString usedLine(QStringView text);

} // namespace tavril::TypedText
