#pragma once

#include "models/ClickUpAccount.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>

namespace tavril::Design {

// Environments pick their colour from this palette by index: one colour for each index a stored environment
// can name.
inline constexpr int paletteCount = accountColorCount;
inline constexpr int clientPaletteCount = 12;

// The platform's standard named colours (light appearance); every view takes its tints from here.
namespace Named {
inline const QColor blue{0, 122, 255};
inline const QColor purple{175, 82, 222};
inline const QColor orange{255, 149, 0};
inline const QColor green{52, 199, 89};
inline const QColor pink{255, 45, 85};
inline const QColor teal{48, 176, 199};
inline const QColor indigo{88, 86, 214};
inline const QColor red{255, 59, 48};
inline const QColor mint{0, 199, 190};
inline const QColor cyan{50, 173, 230};
inline const QColor yellow{255, 204, 0};
inline const QColor brown{162, 132, 94};
} // namespace Named

// Blue, purple, orange, green, pink, teal, indigo, red.
const std::array<QColor, paletteCount>& accountPalette();
// Blue, orange, green, pink, purple, teal, indigo, mint, red, cyan, yellow, brown: the hash picks by
// position.
const std::array<QColor, clientPaletteCount>& clientPalette();

// The colour of an environment's stored colour index, taken modulo the palette size. A negative index can
// only come from hand-edited settings; it is folded into the palette too rather than read outside it.
QColor accountColor(int colorIndex);

// djb2 over the key's UTF-8 bytes, wrapping modulo 2^64: the same on every machine and every launch, so a
// client keeps its colour everywhere. Nothing is normalised first.
std::uint64_t clientHash(const QString& key);
int clientColorIndex(const QString& key);
// The stable colour of a client key.
QColor color(const QString& key);

} // namespace tavril::Design

namespace tavril {

namespace Design {
// The contrast ratio of two opaque colours (1 to 21), as accessibility guidelines measure it.
double contrastRatio(const QColor& a, const QColor& b);
// The colour, darkened as little as needed for white text on it, drawn at that opacity, to read at a
// contrast of 4.5:1 or more.
QColor fillForWhiteText(const QColor& tint, qreal textOpacity = 1.0);
// The tint as the colour of text on that opaque background: darkened on a light background, lightened on a
// dark one, as little as needed to read at a contrast of 4.5:1 or more.
QColor textTintOn(const QColor& tint, const QColor& background);
} // namespace Design

// The look shared by every view, as the QML singleton `Design`: the palettes, the named colours, the
// foreground shades and the text styles. Immutable for the life of the process.
class DesignStyle : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Design)
    QML_SINGLETON

    Q_PROPERTY(QVariantList accountPalette READ accountPaletteList CONSTANT)
    Q_PROPERTY(QVariantList clientPalette READ clientPaletteList CONSTANT)
    Q_PROPERTY(int paletteCount READ paletteCount CONSTANT)
    // How long the pointer rests on a control before its help text shows, in ms.
    Q_PROPERTY(int helpDelay READ helpDelay CONSTANT)

    Q_PROPERTY(QColor blue MEMBER m_blue CONSTANT)
    Q_PROPERTY(QColor purple MEMBER m_purple CONSTANT)
    Q_PROPERTY(QColor orange MEMBER m_orange CONSTANT)
    Q_PROPERTY(QColor green MEMBER m_green CONSTANT)
    Q_PROPERTY(QColor pink MEMBER m_pink CONSTANT)
    Q_PROPERTY(QColor teal MEMBER m_teal CONSTANT)
    Q_PROPERTY(QColor indigo MEMBER m_indigo CONSTANT)
    Q_PROPERTY(QColor red MEMBER m_red CONSTANT)
    Q_PROPERTY(QColor mint MEMBER m_mint CONSTANT)
    Q_PROPERTY(QColor cyan MEMBER m_cyan CONSTANT)
    Q_PROPERTY(QColor yellow MEMBER m_yellow CONSTANT)
    Q_PROPERTY(QColor brown MEMBER m_brown CONSTANT)
    Q_PROPERTY(QColor accent MEMBER m_accent CONSTANT)
    // Behind a selected row, whose texts turn white and its second line white at 80 %: the accent, deep
    // enough for both to read.
    Q_PROPERTY(QColor selectionFill MEMBER m_selectionFill CONSTANT)
    // The tints as text (links, warnings, errors, destructive buttons) on the window background.
    Q_PROPERTY(QColor accentText MEMBER m_accentText CONSTANT)
    Q_PROPERTY(QColor redText MEMBER m_redText CONSTANT)
    Q_PROPERTY(QColor orangeText MEMBER m_orangeText CONSTANT)

    // Foreground shades over the window background, from the strongest to the faintest.
    Q_PROPERTY(QColor primaryText MEMBER m_primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER m_secondaryText CONSTANT)
    Q_PROPERTY(QColor tertiaryText MEMBER m_tertiaryText CONSTANT)
    Q_PROPERTY(QColor separator MEMBER m_separator CONSTANT)
    Q_PROPERTY(QColor windowBackground MEMBER m_windowBackground CONSTANT)
    // Behind cards, tiles and lists set on the window background: white on a light desktop, a dark grey on
    // a dark one.
    Q_PROPERTY(QColor controlBackground MEMBER m_controlBackground CONSTANT)
    // A switch's knob: the button colour on a light desktop; on a dark one the button grey would vanish
    // into the card, so a light grey from the text colour, as dark desktops draw their knobs.
    Q_PROPERTY(QColor knobFill MEMBER m_knobFill CONSTANT)

    // Text styles, named after the roles the views ask for.
    Q_PROPERTY(QFont titleFont MEMBER m_titleFont CONSTANT)
    // The running task's clock: 26, light.
    Q_PROPERTY(QFont clockFont MEMBER m_clockFont CONSTANT)
    Q_PROPERTY(QFont title2Font MEMBER m_title2Font CONSTANT)
    Q_PROPERTY(QFont title3Font MEMBER m_title3Font CONSTANT)
    Q_PROPERTY(QFont headlineFont MEMBER m_headlineFont CONSTANT)
    Q_PROPERTY(QFont bodyFont MEMBER m_bodyFont CONSTANT)
    Q_PROPERTY(QFont calloutFont MEMBER m_calloutFont CONSTANT)
    Q_PROPERTY(QFont subheadlineFont MEMBER m_subheadlineFont CONSTANT)
    Q_PROPERTY(QFont footnoteFont MEMBER m_footnoteFont CONSTANT)
    Q_PROPERTY(QFont captionFont MEMBER m_captionFont CONSTANT)
    Q_PROPERTY(QFont caption2Font MEMBER m_caption2Font CONSTANT)

public:
    explicit DesignStyle(QObject* parent = nullptr);

    // The stable colour of a client key (`Design.color(for:)`).
    Q_INVOKABLE QColor color(const QString& key) const { return Design::color(key); }
    Q_INVOKABLE QColor accountColor(int colorIndex) const { return Design::accountColor(colorIndex); }
    // The colour with its alpha multiplied by opacity (0 to 1), for tinted backgrounds.
    Q_INVOKABLE QColor faded(const QColor& color, qreal opacity) const;
    // A copy of the font with another weight (QFont::Weight values, as Font.Medium in QML).
    Q_INVOKABLE QFont weighted(const QFont& font, int weight) const;
    // The fill of a prominent button of that tint, under white text.
    Q_INVOKABLE QColor prominentFill(const QColor& tint) const { return Design::fillForWhiteText(tint); }

    static QFont textStyle(int pixelSize, QFont::Weight weight = QFont::Normal);

    static int helpDelay() { return s_helpDelay; }
    // Tests show help at once instead of waiting on the real clock; set before a view loads.
    static void setHelpDelay(int ms) { s_helpDelay = ms; }

private:
    static QVariantList accountPaletteList();
    static QVariantList clientPaletteList();
    static int paletteCount() { return Design::paletteCount; }

    static inline int s_helpDelay = 600;

    QColor m_blue = Design::Named::blue;
    QColor m_purple = Design::Named::purple;
    QColor m_orange = Design::Named::orange;
    QColor m_green = Design::Named::green;
    QColor m_pink = Design::Named::pink;
    QColor m_teal = Design::Named::teal;
    QColor m_indigo = Design::Named::indigo;
    QColor m_red = Design::Named::red;
    QColor m_mint = Design::Named::mint;
    QColor m_cyan = Design::Named::cyan;
    QColor m_yellow = Design::Named::yellow;
    QColor m_brown = Design::Named::brown;
    QColor m_accent = Design::Named::blue;
    QColor m_selectionFill = Design::fillForWhiteText(Design::Named::blue, 0.8);

    QColor m_primaryText;
    QColor m_secondaryText;
    QColor m_tertiaryText;
    QColor m_separator;
    QColor m_windowBackground;
    QColor m_accentText;
    QColor m_redText;
    QColor m_orangeText;
    QColor m_controlBackground;
    QColor m_knobFill;

    QFont m_titleFont;
    QFont m_clockFont;
    QFont m_title2Font;
    QFont m_title3Font;
    QFont m_headlineFont;
    QFont m_bodyFont;
    QFont m_calloutFont;
    QFont m_subheadlineFont;
    QFont m_footnoteFont;
    QFont m_captionFont;
    QFont m_caption2Font;
};

} // namespace tavril
