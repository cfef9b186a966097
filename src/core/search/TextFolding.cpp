#include "search/TextFolding.h"

#include <QTextBoundaryFinder>

#include <array>

namespace tavril::TextFolding {

namespace {

QString foldSlowly(QStringView text) {
    QString widened;
    widened.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const auto tag = QChar::decompositionTag(c);
        if (tag == QChar::Wide || tag == QChar::Narrow) {
            widened += QChar::decomposition(c);
        } else {
            widened += QStringView(QChar::fromUcs4(c));
        }
    }
    const auto withoutMarks = [](const QString& source) {
        QString result;
        result.reserve(source.size());
        for (const char32_t c : source.toUcs4()) {
            if (QChar::category(c) != QChar::Mark_NonSpacing) {
                result += QStringView(QChar::fromUcs4(c));
            }
        }
        return result;
    };
    // Marks go before case folding (so "İ" loses its dot before it could turn into "i" plus a mark) and
    // once more after it, in case folding uncovered a decomposable letter.
    QString folded = withoutMarks(widened.normalized(QString::NormalizationForm_D)).toCaseFolded();
    folded = withoutMarks(folded.normalized(QString::NormalizationForm_D));
    return folded.normalized(QString::NormalizationForm_C);
}

// Below U+0300 (before the combining marks) no character combines with its neighbours under
// normalisation, so a text made only of such characters folds character by character. Task names are
// almost all Latin, and this table makes their folding a lookup per character.
constexpr char16_t tableEnd = 0x0300;

struct LatinTable {
    std::array<QString, tableEnd> folded;
    LatinTable() {
        for (char16_t c = 0; c < tableEnd; ++c) {
            const QChar ch(c);
            folded[c] = foldSlowly(QStringView(&ch, 1));
        }
    }
};

const LatinTable& latinTable() {
    static const LatinTable table;
    return table;
}

} // namespace

QString fold(QStringView text) {
    bool latin = true;
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= tableEnd) {
            latin = false;
            break;
        }
        ascii = ascii && c.unicode() < 0x80;
    }
    if (!latin) {
        return foldSlowly(text);
    }
    QString result(text.size(), Qt::Uninitialized);
    if (ascii) {
        char16_t* out = reinterpret_cast<char16_t*>(result.data());
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            *out++ = (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
        }
        return result;
    }
    const LatinTable& table = latinTable();
    result.clear();
    for (const QChar c : text) {
        const QString& piece = table.folded[c.unicode()];
        if (piece.size() == 1) {
            result += piece.front();
        } else {
            result += piece;
        }
    }
    return result;
}

bool isWhiteSpace(char32_t c) {
    switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

QStringList splitAtWhiteSpace(QStringView text) {
    // Every White_Space character lies in the Basic Multilingual Plane, so code units suffice.
    QStringList pieces;
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isWhiteSpace(text[i].unicode())) {
            if (i > begin) {
                pieces.append(text.mid(begin, i - begin).toString());
            }
            begin = i + 1;
        }
    }
    return pieces;
}

qsizetype graphemeCount(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

} // namespace tavril::TextFolding
