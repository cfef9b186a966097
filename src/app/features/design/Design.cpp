/*
 * Supplies the colours and fonts that the interface draws with. A colour number or a text key is
 * mapped to an entry in one of two fixed palettes, so equal input gives an equal colour in every
 * run. DesignStyle derives its text shades, backgrounds and fonts from the application's palette
 * and font once, in its constructor. Its tinted text colours come from the contrast helpers at the
 * end, which shift a tint's lightness until it reads well on its background.
 */
#include "features/design/Design.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace tavril::Design {

// Entries are picked by position, so reordering them recolours the accounts that hold an index.
const std::array<QColor, paletteCount>& accountPalette() {
    static const std::array<QColor, paletteCount> palette{Named::blue,   Named::purple, Named::orange,
                                                          Named::green,  Named::pink,   Named::teal,
                                                          Named::indigo, Named::red};
    return palette;
}

const std::array<QColor, clientPaletteCount>& clientPalette() {
    static const std::array<QColor, clientPaletteCount> palette{
        Named::blue,   Named::orange, Named::green, Named::pink, Named::purple, Named::teal,
        Named::indigo, Named::mint,   Named::red,   Named::cyan, Named::yellow, Named::brown};
    return palette;
}

QColor accountColor(int colorIndex) {
    // The second remainder brings negative numbers into range: with eight colours, -1 gives -1,
    // then 7, which is red; 8 wraps to 0, blue.
    const int index = ((colorIndex % paletteCount) + paletteCount) % paletteCount;
    return accountPalette()[static_cast<std::size_t>(index)];
}

// Multiplies by 33 and adds each UTF-8 byte, wrapping on overflow as unsigned arithmetic does.
// Unlike qHash, it involves no per-process seed, so a key keeps its colour between runs. "a" gives
// 5381 * 33 + 97 = 177670, and with twelve colours that is index 10, yellow.
std::uint64_t clientHash(const QString& key) {
    std::uint64_t h = 5381;
    for (const char byte : key.toUtf8()) {
        // Through unsigned char, since plain char is signed on some platforms and bytes of
        // non-ASCII text would then hash differently there.
        h = h * 33 + static_cast<unsigned char>(byte);
    }
    return h;
}

int clientColorIndex(const QString& key) {
    return static_cast<int>(clientHash(key) % clientPaletteCount);
}

QColor color(const QString& key) {
    return clientPalette()[static_cast<std::size_t>(clientColorIndex(key))];
}

} // namespace tavril::Design

namespace tavril {

namespace {
QColor withAlpha(QColor color, qreal alpha) {
    // Replaces the alpha, whereas faded() multiplies the one already there.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}
} // namespace

DesignStyle::DesignStyle(QObject* parent)
    : QObject(parent) {
    // Shades of the palette's text colour, so a dark desktop theme still gets readable text.
    const QPalette palette = QGuiApplication::palette();
    const QColor text = palette.color(QPalette::WindowText);
    m_primaryText = withAlpha(text, 0.85);
    // 0.6 rather than a fainter shade: a dark scheme's grey text on its grey window reads at 4.5:1 from
    // there.
    m_secondaryText = withAlpha(text, 0.6);
    m_tertiaryText = withAlpha(text, 0.3);
    m_separator = withAlpha(text, 0.15);
    m_windowBackground = palette.color(QPalette::Window);
    m_controlBackground = palette.color(QPalette::Base);
    const QColor button = palette.color(QPalette::Button);
    // The theme counts as dark when its window colour contrasts more with white than with black.
    // This and the tints below read m_windowBackground, so it has to be set first.
    const bool dark = Design::contrastRatio(m_windowBackground, Qt::white) >
                      Design::contrastRatio(m_windowBackground, Qt::black);
    m_knobFill = dark ? QColor::fromRgbF(static_cast<float>(text.redF() * 0.8 + button.redF() * 0.2),
                                         static_cast<float>(text.greenF() * 0.8 + button.greenF() * 0.2),
                                         static_cast<float>(text.blueF() * 0.8 + button.blueF() * 0.2))
                      : button;
    m_accentText = Design::textTintOn(m_accent, m_windowBackground);
    m_redText = Design::textTintOn(m_red, m_windowBackground);
    m_orangeText = Design::textTintOn(m_orange, m_windowBackground);

    m_titleFont = textStyle(22);
    m_clockFont = textStyle(26, QFont::Light);
    m_title2Font = textStyle(17);
    m_title3Font = textStyle(15);
    m_headlineFont = textStyle(13, QFont::Bold);
    m_bodyFont = textStyle(13);
    m_calloutFont = textStyle(12);
    m_subheadlineFont = textStyle(11);
    m_footnoteFont = textStyle(10);
    m_captionFont = textStyle(11);
    m_caption2Font = textStyle(10);
}

QFont DesignStyle::textStyle(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor DesignStyle::faded(const QColor& color, qreal opacity) const {
    QColor result = color;
    // Scales the colour's own alpha: 0.5 faded by 0.5 becomes 0.25.
    result.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return result;
}

QFont DesignStyle::weighted(const QFont& font, int weight) const {
    QFont result = font;
    // QFont weights run from 1 to 1000, so a number from outside that range is clamped before the
    // cast.
    result.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return result;
}

QVariantList DesignStyle::accountPaletteList() {
    QVariantList list;
    for (const QColor& c : Design::accountPalette()) {
        list.append(QVariant::fromValue(c));
    }
    return list;
}

QVariantList DesignStyle::clientPaletteList() {
    QVariantList list;
    for (const QColor& c : Design::clientPalette()) {
        list.append(QVariant::fromValue(c));
    }
    return list;
}

namespace Design {

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. Alpha
// plays no part.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black on white (1.05 / 0.05).
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Darkens the tint until white text of the given opacity reaches 4.6:1 on it; a tint that already
// does keeps its lightness. The text is blended with the fill anew at each step, because
// translucent white darkens along with it. With very faint text the ratio is out of reach and the
// fill ends black.
QColor fillForWhiteText(const QColor& tint, qreal textOpacity) {
    QColor fill = tint.toHsl();
    fill.setAlpha(255);
    const qreal opacity = std::clamp(textOpacity, 0.0, 1.0);
    const auto textOn = [opacity](const QColor& under) {
        const QColor rgb = under.toRgb();
        return QColor::fromRgbF(static_cast<float>(opacity + rgb.redF() * (1 - opacity)),
                                static_cast<float>(opacity + rgb.greenF() * (1 - opacity)),
                                static_cast<float>(opacity + rgb.blueF() * (1 - opacity)));
    };
    // Lightness down in small steps keeps the hue the user knows (the accent, the warning red).
    for (int step = 0; step < 100 && contrastRatio(fill, textOn(fill)) < 4.6; ++step) {
        // Lightness runs from 0 to 255, so 85 steps of 3 reach black from anywhere, within the
        // loop's limit of 100.
        fill.setHsl(fill.hslHue(), fill.hslSaturation(), std::max(0, fill.lightness() - 3));
    }
    return fill.toRgb();
}

// Moves the tint towards black or white, whichever contrasts more with the background. On a
// mid-tone background even that end can stay just under 5:1; the loop then stops at its step limit
// with the best it reached.
QColor textTintOn(const QColor& tint, const QColor& background) {
    QColor text = tint.toHsl();
    text.setAlpha(255);
    const bool darken = contrastRatio(background, Qt::black) > contrastRatio(background, Qt::white);
    // 5:1 rather than 4.5: the bubble's chrome lets a little of what is beneath show through.
    for (int step = 0; step < 100 && contrastRatio(text, background) < 5.0; ++step) {
        const int lightness =
            darken ? std::max(0, text.lightness() - 3) : std::min(255, text.lightness() + 3);
        text.setHsl(text.hslHue(), text.hslSaturation(), lightness);
    }
    // In whole 8-bit channels, as QML hands colours on.
    return QColor::fromRgb(text.toRgb().rgb());
}

} // namespace Design

} // namespace tavril
