/*
 * Both trims run one shared scan that moves two indices inward from the ends and copies out what
 * lies between; only the blank test differs.
 */
#include "support/Blanks.h"

namespace tavril::Blanks {
namespace {

template <typename IsBlank>
QString trimmedOf(QStringView text, IsBlank isBlank) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin).toString();
}

} // namespace

QString trimmedOfSpacesAndTabs(QStringView text) {
    return trimmedOf(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

QString trimmed(QStringView text) {
    // A tab is a control character, not a Separator_Space, so it is tested separately.
    return trimmedOf(text, [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
}

} // namespace tavril::Blanks
