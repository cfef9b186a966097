/*
 * Supplies two fixed palettes and measures how well the texts and symbols of a Qt Quick window
 * stand out in a picture of it. Both measurements walk the item tree, map each item's box to
 * pixels of the picture and take the most common colour there as the background. A text's own
 * colour is worked out from its properties and opacities, while a symbol's contrast is taken from
 * its pixels. The picture has to show the whole window as it is at the time of the call, since
 * positions come from the live items.
 */
#include "Appearance.h"

#include "features/design/Design.h"

#include <QHash>

#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

namespace tavril::testing {

namespace {

// Derives a full palette from seven colours. The calls that name no group set a role for every
// group, so the disabled shades have to be set after them.
QPalette paletteOf(const QColor& window, const QColor& text, const QColor& base, const QColor& alternate,
                   const QColor& button, const QColor& highlight, const QColor& disabledText) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    // The percentages scale the brightness: a dark button of 0x35 (53) gives a Light of about 80
    // and a Dark of about 33. A light button of 0xef cannot go that far up, so its Light and
    // Midlight both end at white.
    palette.setColor(QPalette::Light, button.lighter(150));
    palette.setColor(QPalette::Midlight, button.lighter(125));
    palette.setColor(QPalette::Mid, button.darker(130));
    palette.setColor(QPalette::Dark, button.darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, highlight);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    return palette;
}

// The colour over an opaque background, as the picture shows it.
QColor over(const QColor& color, qreal opacity, const QColor& background) {
    // Black text at opacity 0.4 on white gives 0 * 0.4 + 1 * 0.6 = 0.6 per channel, a mid grey of
    // 153.
    const qreal alpha = color.alphaF() * opacity;
    return QColor::fromRgbF(static_cast<float>(color.redF() * alpha + background.redF() * (1 - alpha)),
                            static_cast<float>(color.greenF() * alpha + background.greenF() * (1 - alpha)),
                            static_cast<float>(color.blueF() * alpha + background.blueF() * (1 - alpha)));
}

// Opacity multiplies down the tree: an item at 0.5 in a parent at 0.5 shows at 0.25. An invisible
// item counts as 0.
qreal shownOpacity(const QQuickItem* item) {
    qreal opacity = 1;
    for (; item; item = item->parentItem()) {
        if (!item->isVisible()) {
            return 0;
        }
        opacity *= item->opacity();
    }
    return opacity;
}

// Matched by class name, as these are private Qt classes; inherits() takes subclasses too, such as
// the controls' labels and fields.
bool isText(const QQuickItem* item) {
    // Fields' placeholders included: they say what a field is for, and are read as any text is.
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit");
}

QColor mostCommonColour(const QImage& picture, const QRect& box) {
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // The alpha byte is forced to opaque so that pixels differing only in it are counted
            // as one colour.
            const QRgb pixel = picture.pixel(x, y) | 0xff000000u;
            const int count = ++counts[pixel];
            // On a tie, the colour that reached the count first wins. An empty box would give
            // black, which is why the callers turn away boxes under 2 pixels. The box must lie
            // inside the picture.
            if (count > bestCount) {
                bestCount = count;
                best = pixel;
            }
        }
    }
    return QColor::fromRgb(best);
}

// toAlignedRect() rounds outwards, so partly covered pixels count: at scale 1, a left edge of
// 10.25 and a width of 20 cover pixels 10 to 30, 21 in all. The part outside the picture is cut
// off, and an item wholly outside comes back empty.
QRect boxInPicture(const QQuickItem* item, const QImage& picture, qreal scale) {
    const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(inScene.topLeft() * scale, inScene.size() * scale).toAlignedRect() & picture.rect();
}

void collectSymbols(QQuickItem* item, const QImage& picture, qreal scale, QList<DrawnSymbol>& symbols) {
    // The children come first and are visited whatever becomes of this item, so the early returns
    // below drop only the item itself.
    for (QQuickItem* child : item->childItems()) {
        collectSymbols(child, picture, scale, symbols);
    }
    const bool symbol = item->inherits("QQuickIconImage") || item->inherits("tavril::SymbolIcon");
    if (!symbol || shownOpacity(item) < 0.5) {
        return;
    }
    const QRect box = boxInPicture(item, picture, scale);
    if (box.width() < 2 || box.height() < 2) {
        return;
    }
    DrawnSymbol drawn;
    drawn.name = item->property("symbol").toString();
    // Items without a "symbol" property are named after the file of their icon's source instead.
    if (drawn.name.isEmpty()) {
        drawn.name = item->property("source").toUrl().fileName();
    }
    drawn.background = mostCommonColour(picture, box);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // Pixels on a smoothed edge lie between the symbol's colour and the background, so the
            // largest contrast in the box is that of the symbol's solid parts. This counts on the
            // background covering more of the box than any one colour of the symbol does.
            drawn.contrast =
                std::max(drawn.contrast, Design::contrastRatio(picture.pixelColor(x, y), drawn.background));
        }
    }
    symbols.append(drawn);
}

void collect(QQuickItem* item, const QImage& picture, qreal scale, QList<DrawnText>& texts) {
    for (QQuickItem* child : item->childItems()) {
        collect(child, picture, scale, texts);
    }
    if (!isText(item)) {
        return;
    }
    const QString text = item->property("text").toString().trimmed();
    const QColor color = item->property("color").value<QColor>();
    // Includes the opacity of every ancestor up to the scene's root, even of those above the part
    // that is searched.
    const qreal opacity = shownOpacity(item);
    // However faint its shade, a text on screen is there to be read; only one faded out all the way (or
    // nearly, at the end of a fade) is not seen, and a disabled control's label is meant to stand back.
    if (text.isEmpty() || opacity < 0.01 || !item->isEnabled()) {
        return;
    }
    const QRect box = boxInPicture(item, picture, scale);
    if (box.width() < 2 || box.height() < 2) {
        return;
    }
    DrawnText drawn;
    drawn.text = text;
    drawn.background = mostCommonColour(picture, box);
    // Worked out rather than read from the picture, where thin strokes are smoothed into the
    // background and may never reach the full colour.
    drawn.color = over(color, opacity, drawn.background);
    drawn.contrast = Design::contrastRatio(drawn.color, drawn.background);
    texts.append(drawn);
}

} // namespace

// The arguments follow paletteOf()'s order; the last one serves both disabled text and
// placeholders. Window and button share one grey here, as they do in the dark palette.
QPalette lightPalette() {
    return paletteOf(QColor(0xef, 0xef, 0xef), Qt::black, Qt::white, QColor(0xf7, 0xf7, 0xf7),
                     QColor(0xef, 0xef, 0xef), QColor(0x30, 0x8c, 0xc6), QColor(0xbe, 0xbe, 0xbe));
}

QPalette darkPalette() {
    return paletteOf(QColor(0x35, 0x35, 0x35), QColor(0xf0, 0xf0, 0xf0), QColor(0x2a, 0x2a, 0x2a),
                     QColor(0x42, 0x42, 0x42), QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x82, 0xda),
                     QColor(0x7f, 0x7f, 0x7f));
}

QList<DrawnText> drawnTexts(QQuickWindow* window, const QImage& picture, QQuickItem* part) {
    QList<DrawnText> texts;
    if (window && !picture.isNull()) {
        // Picture pixels per scene unit: a picture 1600 wide of a window 800 wide gives 2. The
        // same factor is used for heights, so the picture must keep the window's proportions. The
        // lower bound of 1 avoids dividing by zero for a window without a width.
        const qreal scale = picture.width() / qMax<qreal>(1, window->width());
        collect(part ? part : window->contentItem(), picture, scale, texts);
    }
    return texts;
}

QList<DrawnSymbol> drawnSymbols(QQuickWindow* window, const QImage& picture, QQuickItem* part) {
    QList<DrawnSymbol> symbols;
    // Without a window or a picture the list is empty, just as it is when no symbol was found; a
    // test that expects symbols should check for that.
    if (window && !picture.isNull()) {
        const qreal scale = picture.width() / qMax<qreal>(1, window->width());
        collectSymbols(part ? part : window->contentItem(), picture, scale, symbols);
    }
    return symbols;
}

} // namespace tavril::testing
