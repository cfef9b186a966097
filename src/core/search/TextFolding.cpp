#include "search/TextFolding.h"

#include <algorithm>
#include <array>
#include <cstdint>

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
    // The folding of each character when it is a single code unit; otherwise `lengths` tells and `pieces`
    // holds it.
    std::array<char16_t, tableEnd> single{};
    std::array<std::uint8_t, tableEnd> lengths{};
    std::array<QString, tableEnd> pieces;
    // The longest folding of one character: a text of n characters folds to at most n times this.
    qsizetype longest = 1;

    LatinTable() {
        for (char16_t c = 0; c < tableEnd; ++c) {
            const QChar ch(c);
            const QString folded = foldSlowly(QStringView(&ch, 1));
            lengths[c] = static_cast<std::uint8_t>(std::min<qsizetype>(folded.size(), 0xff));
            if (folded.size() == 1) {
                single[c] = folded.front().unicode();
            } else {
                pieces[c] = folded;
            }
            longest = std::max(longest, folded.size());
        }
    }

    // Writes the folding of a Latin text to `out` (room for text.size() * longest code units) and gives
    // its length; -1, with `out` left in any state, as soon as a character is not Latin.
    qsizetype fold(QStringView text, char16_t* out) const {
        char16_t* const begin = out;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c >= tableEnd) {
                return -1;
            }
            if (lengths[c] == 1) {
                *out++ = single[c];
            } else {
                const QString& piece = pieces[c];
                const auto* from = reinterpret_cast<const char16_t*>(piece.constData());
                out = std::copy(from, from + piece.size(), out);
            }
        }
        return out - begin;
    }
};

const LatinTable& latinTable() {
    static const LatinTable table;
    return table;
}

} // namespace

QString fold(QStringView text) {
    const LatinTable& table = latinTable();
    QString result(text.size() * table.longest, Qt::Uninitialized);
    const qsizetype length = table.fold(text, reinterpret_cast<char16_t*>(result.data()));
    if (length < 0) {
        return foldSlowly(text);
    }
    result.truncate(length);
    return result;
}

void appendFolded(QStringView text, std::u16string& out) {
    const LatinTable& table = latinTable();
    const size_t at = out.size();
    out.resize(at + size_t(text.size() * table.longest));
    const qsizetype length = table.fold(text, out.data() + at);
    if (length >= 0) {
        out.resize(at + size_t(length));
        return;
    }
    out.resize(at);
    const QString folded = foldSlowly(text);
    out.append(reinterpret_cast<const char16_t*>(folded.constData()), size_t(folded.size()));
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

} // namespace tavril::TextFolding
