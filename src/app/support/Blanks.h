#pragma once

#include <QString>
#include <QStringView>

// Trimming what users type of the blanks around it. Line breaks always stay: where they matter, the text
// is split at them first or they are the caller's own business.
namespace tavril::Blanks {

// The text without the spaces (U+0020) and tabs at its ends; every other character stays, no-break spaces
// among them. Environment names, and the status item's title where it is cut, are trimmed so.
QString trimmedOfSpacesAndTabs(QStringView text);

// The text without the blanks at its ends: tabs and every Unicode space separator (the space, the no-break
// spaces, the ideographic space and the spaces of other widths). Lines of messages, the search text, new
// tasks' names and tokens (TypedText::usedLine) are trimmed so.
QString trimmed(QStringView text);

} // namespace tavril::Blanks
