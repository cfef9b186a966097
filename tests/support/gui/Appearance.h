#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace tavril::testing {

// The two desktop colour schemes a user may run: a light one and a dark one, with every role a view may read
// (the shape of the Fusion style's own palettes, as desktops hand them to Qt).
QPalette lightPalette();
QPalette darkPalette();

// A text as drawn: what it says, its colour after its opacity and its items' opacities, the colour that
// stands behind it in the picture, and the contrast of the two.
struct DrawnText {
    QString text;
    QColor color;
    QColor background;
    double contrast = 0;
};

// Every visible text of the window (Text, TextInput and TextEdit items, fields' placeholders among them,
// whatever the opacity of their shade; disabled controls' labels left out), with the background read from the
// picture as the most common colour inside the text's box. Only those under `part` when one is given (a sheet
// over the window: what it covers is not seen).
QList<DrawnText> drawnTexts(QQuickWindow* window, const QImage& picture, QQuickItem* part = nullptr);

// A symbol as drawn (a control's icon or a SymbolIcon): its name, the colour most common in its box (what
// stands behind it) and the contrast of its strongest pixel against that.
struct DrawnSymbol {
    QString name;
    QColor background;
    double contrast = 0;
};

// Every visible symbol of the window (or of `part`), at least half opaque.
QList<DrawnSymbol> drawnSymbols(QQuickWindow* window, const QImage& picture, QQuickItem* part = nullptr);

} // namespace tavril::testing
