#include "util/Graphemes.h"

#include <QTextBoundaryFinder>

namespace tavril::Graphemes {

qsizetype count(QStringView text) {
    // Below U+0300 every code unit is a character of its own, but for a carriage return before a line feed:
    // most names are counted without the boundary finder.
    qsizetype pairs = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x300) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
            qsizetype clusters = 0;
            while (finder.toNextBoundary() != -1) {
                ++clusters;
            }
            return clusters;
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++pairs;
        }
    }
    return text.size() - pairs;
}

QString leading(const QString& text, qsizetype count) {
    if (text.size() <= count) {
        return text; // never more characters than code units
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype taken = 0; taken < count; ++taken) {
        if (finder.toNextBoundary() < 0) {
            return text;
        }
    }
    return text.left(finder.position());
}

} // namespace tavril::Graphemes
