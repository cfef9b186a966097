/*
 * Pins down the colour rules of Design: the order of the two palettes, how an index or a client's
 * key picks a colour, and the contrast of texts and fills. A key goes through clientHash to
 * clientColorIndex to an entry of clientPalette, so a change in the hash or in the palette's order
 * gives existing clients other colours. The contrast tests ask for at least 4.5:1 and for the
 * tint's hue to survive the adjustment.
 */
#include "features/design/Design.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tavril {
namespace {

namespace Named = Design::Named;

TEST(DesignPalettes, EnvironmentPaletteIsTheEightColoursInOrder) {
    const std::vector<QColor> expected{Named::blue, Named::purple, Named::orange, Named::green,
                                       Named::pink, Named::teal,   Named::indigo, Named::red};
    const auto& palette = Design::accountPalette();
    // Both sizes are asserted so that the loop cannot read past the end of either list.
    ASSERT_EQ(Design::paletteCount, 8);
    ASSERT_EQ(palette.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(palette[i], expected[i]) << "index " << i;
    }
}

// The order differs from the environment palette: purple is at 1 there and at 4 here. An index is
// only meaningful within its own palette.
TEST(DesignPalettes, ClientPaletteIsTheTwelveColoursInItsOwnOrder) {
    const std::vector<QColor> expected{Named::blue,   Named::orange, Named::green,  Named::pink,
                                       Named::purple, Named::teal,   Named::indigo, Named::mint,
                                       Named::red,    Named::cyan,   Named::yellow, Named::brown};
    const auto& palette = Design::clientPalette();
    ASSERT_EQ(palette.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(palette[i], expected[i]) << "index " << i;
    }
}

TEST(DesignPalettes, NamedColoursAreTwelveDistinctOpaqueColours) {
    const auto& palette = Design::clientPalette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        EXPECT_EQ(palette[i].alpha(), 255);
        // Starting at i + 1 compares each pair once and no colour with itself.
        for (std::size_t j = i + 1; j < palette.size(); ++j) {
            EXPECT_NE(palette[i], palette[j]) << i << " and " << j;
        }
    }
}

TEST(DesignPalettes, EnvironmentColourWrapsItsIndexIntoThePalette) {
    struct Case {
        int colorIndex;
        int paletteIndex;
    };
    // A plain % keeps the sign in C++: -9 % 8 is -1, outside the palette. The expected 7 is that
    // remainder plus 8, while 803 leaves 3 directly.
    const Case cases[] = {{0, 0},
                          {3, 3},
                          {7, 7},
                          {8, 0},
                          {9, 1},
                          {15, 7},
                          {16, 0},
                          {803, 3},
                          // Only hand-edited settings hold these; they still land inside the palette.
                          {-1, 7},
                          {-8, 0},
                          {-9, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(Design::accountColor(c.colorIndex), Design::accountPalette()[c.paletteIndex])
            << "colorIndex " << c.colorIndex;
    }
}

TEST(DesignClientColour, HashAndColourOfKnownKeys) {
    struct Case {
        QString key;
        std::uint64_t hash; // 0: not checked
        int index;
        QColor colour;
    };
    // The values fit h * 33 + byte over the UTF-8 bytes, starting from 5381, in 64 unsigned bits;
    // the index is the hash modulo 12. For "a", 5381 * 33 + 97 = 177670, which leaves 10, yellow.
    const Case cases[] = {
        {QString(), 5381, 5, Named::teal},
        {QStringLiteral(""), 5381, 5, Named::teal},
        {QStringLiteral("abc"), 193485963, 3, Named::pink},
        {QStringLiteral("_none"), 210704289908, 8, Named::red},
        // Passes 2^63: the index comes from the unsigned value.
        {QStringLiteral("abcdefghijklm"), 10542862064498824160ULL, 8, Named::red},
        {QStringLiteral("a"), 177670, 10, Named::yellow},
        {QStringLiteral("b"), 177671, 11, Named::brown},
        {QStringLiteral("901234567"), 249822473844522106ULL, 10, Named::yellow},
        {QStringLiteral("Sin cliente"), 13844808581017842195ULL, 3, Named::pink},
        {QStringLiteral("Cliente Ñandú"), 16107039743355811693ULL, 1, Named::orange},
        {QStringLiteral("🙂"), 6390244111, 7, Named::mint},
        // Case counts as it is encoded.
        {QStringLiteral("Diseño"), 229421910926253, 9, Named::cyan},
        {QStringLiteral("DISEÑO"), 229420619493133, 1, Named::orange},
        // A precomposed ñ is two bytes, n with a combining tilde three: no normalisation.
        {QStringLiteral("ma\u00f1ana"), 229474645525783, 7, Named::mint},
        {QStringLiteral("man\u0303ana"), 7572660009070528, 4, Named::purple},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(Design::clientHash(c.key), c.hash);
        EXPECT_EQ(Design::clientColorIndex(c.key), c.index);
        EXPECT_EQ(Design::color(c.key), c.colour);
    }
}

TEST(DesignClientColour, EveryKeyGivesAPaletteColour) {
    // Long keys wrap many times; the colour is always one of the twelve.
    QString key;
    // The key grows by a letter each time. At 13 letters it is the "abcdefghijklm" of the table
    // above, already past 2^63, so from the next letter on the hash overflows and wraps.
    for (int i = 0; i < 200; ++i) {
        key += QChar(u'a' + i % 26);
        const int index = Design::clientColorIndex(key);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, Design::clientPaletteCount);
        EXPECT_EQ(Design::color(key), Design::clientPalette()[index]);
    }
}

} // namespace
} // namespace tavril

TEST(DesignContrast, ProminentFillsKeepTheirHueUnderReadableWhiteText) {
    // The two ends of the WCAG scale: (1 + 0.05) / (0 + 0.05) = 21 for white on black, and 1 for
    // equal colours.
    EXPECT_NEAR(tavril::Design::contrastRatio(Qt::white, Qt::black), 21.0, 0.01);
    EXPECT_NEAR(tavril::Design::contrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    for (const QColor& tint : {tavril::Design::Named::red, tavril::Design::Named::blue,
                               tavril::Design::Named::orange, QColor(Qt::black)}) {
        const QColor fill = tavril::Design::fillForWhiteText(tint);
        EXPECT_GE(tavril::Design::contrastRatio(fill, Qt::white), 4.5) << tint.name().toStdString();
        // Black has no hue and Qt reports -1 for it, so the comparison holds for that tint as
        // well.
        EXPECT_EQ(fill.hslHue(), tint.hslHue()) << tint.name().toStdString();
    }
    // A tint that already reads well is left alone.
    EXPECT_EQ(tavril::Design::fillForWhiteText(Qt::black), QColor(Qt::black));
}

TEST(DesignContrast, SelectionFillsReadUnderTheirFadedSecondLine) {
    // The second argument is the opacity of the white text. Faded text contrasts less than pure
    // white, so the fill has to be dark enough for the blend: a channel of 0.2 in the fill gives
    // 0.8 + 0.2 * 0.2 = 0.84 in the text.
    const QColor fill = tavril::Design::fillForWhiteText(tavril::Design::Named::blue, 0.8);
    // White at 80 % over the fill, as the second line of a selected row draws.
    const QColor faded = QColor::fromRgbF(static_cast<float>(0.8 + fill.redF() * 0.2),
                                          static_cast<float>(0.8 + fill.greenF() * 0.2),
                                          static_cast<float>(0.8 + fill.blueF() * 0.2));
    EXPECT_GE(tavril::Design::contrastRatio(fill, faded), 4.5);
    EXPECT_EQ(fill.hslHue(), tavril::Design::Named::blue.hslHue());
}

TEST(DesignContrast, TintedTextsReadOnLightAndDarkBackgrounds) {
    struct Case {
        QColor background;
        bool darker;
    };
    // The flag says which way a tint has to move to be read: darker on the two light backgrounds,
    // lighter on the two dark ones.
    for (const Case& c : {Case{QColor(0xef, 0xef, 0xef), true}, Case{QColor(Qt::white), true},
                          Case{QColor(0x35, 0x35, 0x35), false}, Case{QColor(Qt::black), false}}) {
        for (const QColor& tint : {tavril::Design::Named::red, tavril::Design::Named::orange,
                                   tavril::Design::Named::blue, tavril::Design::Named::green}) {
            const QColor text = tavril::Design::textTintOn(tint, c.background);
            const std::string what = tint.name().toStdString() + " on " + c.background.name().toStdString();
            EXPECT_GE(tavril::Design::contrastRatio(text, c.background), 4.5) << what;
            // Two degrees of tolerance, as rounding the adjusted colour to whole channel values
            // can shift its hue slightly.
            EXPECT_NEAR(text.hslHue(), tint.hslHue(), 2) << what;
            // The direction is checked only for tints that fall short by themselves. One that
            // already reads may come back unchanged, and equal lightness would fail the test for
            // darker.
            if (tavril::Design::contrastRatio(tint, c.background) < 4.5) {
                EXPECT_EQ(text.lightness() < tint.lightness(), c.darker) << what;
            }
        }
    }
}
