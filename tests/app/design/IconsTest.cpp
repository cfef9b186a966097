/*
 * Checks that three sets of names agree: the symbols listed in kSymbolsInUse, the table behind
 * Icons, and the SVG files in the Qt resources. The tests work as a chain: a used symbol must be
 * mapped, a mapped symbol must have a file that draws, and a bundled file must be mapped back. A
 * missing, misnamed or orphaned icon therefore breaks at least one link. The last two tests fix
 * what a lookup gives for a name outside the table, and the size and pixels of a rendered image.
 */
#include "features/design/Icons.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>

#include <gtest/gtest.h>

namespace tavril {
namespace {

// Every symbol name the views draw.
const char* const kSymbolsInUse[] = {
    "arrow-repeat",
    "bell",
    "box-arrow-up",
    "calendar",
    "chat-left-text",
    "check-circle",
    "check-circle-fill",
    "chevron-down",
    "chevron-left",
    "chevron-right",
    "circle-fill",
    "clipboard",
    "clock",
    "dash-circle",
    "exclamation-triangle",
    "exclamation-triangle-fill",
    "eye",
    "eye-slash",
    "gear",
    "hourglass-split",
    "info-circle",
    "info-lg",
    "list-check",
    "pencil",
    "people",
    "pie-chart",
    "plus-circle-fill",
    "plus-lg",
    "question-circle",
    "repeat",
    "scissors",
    "search",
    "soundwave",
    "stack",
    "stop-fill",
    "stopwatch",
    "stopwatch-fill",
    "trash",
    "x-circle-fill",
};

// Any alpha above zero counts, so faint antialiased edges do too. A result of 0 means the image
// decoded but drew nothing, which isNull() alone would not show.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

TEST(Icons, EverySymbolTheViewsUseIsMapped) {
    for (const char* symbol : kSymbolsInUse) {
        EXPECT_TRUE(Icons::contains(QString::fromLatin1(symbol))) << symbol;
    }
}

TEST(Icons, EveryMappedSymbolHasABundledSvgThatDraws) {
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(Icons::symbols().empty());
    for (const QString& symbol : Icons::symbols()) {
        SCOPED_TRACE(symbol.toStdString());
        const QString path = Icons::resourcePath(symbol);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        // A symbol is named by its file: one name in the views and on disk.
        EXPECT_EQ(Icons::fileName(symbol), symbol + QStringLiteral(".svg"));
        EXPECT_EQ(path, QStringLiteral(":/tavrilon/icons/") + Icons::fileName(symbol));
        // QFile takes the ":/" form and QML the "qrc:/" form of one location, so
        // ":/tavrilon/icons/bell.svg" becomes "qrc:/tavrilon/icons/bell.svg".
        EXPECT_EQ(Icons::url(symbol), QUrl(QStringLiteral("qrc") + path));

        // The file itself reads as an image through Qt's SVG image plugin (what QML's Image uses)...
        QImageReader reader(path);
        // Must come before read(), so the SVG is rendered at 32x32 and not at its own default
        // size.
        reader.setScaledSize(QSize(32, 32));
        const QImage plain = reader.read();
        ASSERT_FALSE(plain.isNull()) << reader.errorString().toStdString();
        EXPECT_GT(opaquePixels(plain), 0);

        // ...and renders tinted for the C++ side.
        const QImage tinted = Icons::image(symbol, QSize(24, 24), Qt::red);
        ASSERT_FALSE(tinted.isNull());
        EXPECT_EQ(tinted.size(), QSize(24, 24));
        EXPECT_GT(opaquePixels(tinted), 0);
        EXPECT_FALSE(Icons::icon(symbol).isNull());
    }
}

TEST(Icons, EveryBundledSvgIsMappedAndTheLicenceShipsBesideThem) {
    QSet<QString> mapped;
    for (const QString& symbol : Icons::symbols()) {
        mapped.insert(Icons::fileName(symbol));
    }
    const QStringList bundled = QDir(QStringLiteral(":/tavrilon/icons")).entryList({QStringLiteral("*.svg")});
    // Equality works both ways: it fails for a file no symbol maps to and for a mapped name
    // without a file. Sets are used because the two lists need not share an order.
    EXPECT_EQ(QSet<QString>(bundled.begin(), bundled.end()), mapped);
    EXPECT_TRUE(QFile::exists(QStringLiteral(TAVRILON_SOURCE_DIR "/src/app/resources/icons/LICENSE")));
}

TEST(Icons, AnUnknownSymbolHasNothing) {
    // Beside a made-up name and a null string, these are near misses of "stop-fill": other letter
    // case, the file name with its suffix, and a relative path. Lookup has to match the exact
    // symbol, or such input would turn into a resource path.
    for (const QString& symbol : {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("Stop-Fill"),
                                  QStringLiteral("stop-fill.svg"), QStringLiteral("../icons/stop-fill")}) {
        EXPECT_FALSE(Icons::contains(symbol));
        EXPECT_TRUE(Icons::fileName(symbol).isEmpty());
        EXPECT_TRUE(Icons::resourcePath(symbol).isEmpty());
        EXPECT_TRUE(Icons::url(symbol).isEmpty());
        EXPECT_TRUE(Icons::image(symbol, QSize(16, 16)).isNull());
        EXPECT_TRUE(Icons::icon(symbol).isNull());
    }
}

TEST(Icons, ImageIsTheGlyphInOneColourOnTransparency) {
    const QColor colour(255, 59, 48);
    const QImage image = Icons::image(QStringLiteral("circle-fill"), QSize(16, 16), colour, 2.0);
    // The size is in logical pixels: 16x16 at a ratio of 2.0 gives 32x32 real ones.
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    // Pixel (16, 16) lies in the middle of the disc, away from blended edges, so it must hold the
    // exact colour. The two corners tested next lie outside the disc.
    EXPECT_EQ(QColor::fromRgba(image.pixel(16, 16)), colour);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0);

    // One zero side is enough to make the size empty, and the result is then a null image.
    EXPECT_TRUE(Icons::image(QStringLiteral("circle-fill"), QSize(0, 16)).isNull());
}

} // namespace
} // namespace tavril
