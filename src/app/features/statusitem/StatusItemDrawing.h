#pragma once

#include "features/statusitem/StatusItemTitle.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

class QPainter;

namespace tavril {

// How the status item looks: where its symbol pictures and the environment colours come from.
struct StatusItemLook {
    // The picture of a symbol name ("stopwatch", "stopwatch-fill"); a null icon, or no function, draws the
    // built-in stopwatch.
    std::function<QIcon(const QString& symbol)> symbolIcon{};
    // The colour of an environment's colour index (taken modulo the palette's size by the function).
    std::function<QColor(int colorIndex)> accountColor{};
    // The colour of the symbol and the text; invalid takes the application palette's text colour.
    QColor ink{};

    // The application's look: the bundled symbol images and the environment palette.
    static StatusItemLook standard();
};

// What the tray icon shows: the symbol and the environment's dot. Both tray views keep one and redraw only
// when it changes, so a tick that changes neither redraws nothing.
struct StatusIconFace {
    QString symbol = StatusTitles::idleSymbol;
    std::optional<QColor> dot;

    // Each answers whether the face changed.
    bool setSymbol(const QString& newSymbol);
    bool follow(const StatusItemLook& look, const StatusTitle& title);
};

namespace StatusItemDrawing {

// The built-in stopwatch of a symbol name: an outline when idle, a filled dial while running.
QImage builtInSymbol(const QString& symbol, int size, const QColor& ink);

// The environment's dot colour under the look; the palette's highlight colour when the look has none.
QColor dotColor(const StatusItemLook& look, const ClickUpAccount& account);

// The tray icon at one size: the symbol over the whole square and, when there is a dot, the environment's
// coloured disc in the lower right corner, cut out of the symbol. Panels are black or white and do not say
// which, and a shape in one ink vanishes on one of them: the whole drawing is ringed with a halo in the
// ink's opposite (haloColor), so it reads on both.
QImage trayIconImage(const StatusItemLook& look, const QString& symbol, const std::optional<QColor>& dot,
                     int size);
// The halo's colour for an ink: white around a dark ink, black around a light one.
QColor haloColor(const QColor& ink);
// How wide the halo is in an icon of that size, in pixels.
int haloWidth(int size);
// The ink the look draws with (its own, else the application palette's text colour).
QColor inkColor(const StatusItemLook& look);
// A name for the icon files of one look of the tray icon, different whenever the drawing differs (hosts
// that draw by name keep a drawing under its name): "tavrilon-idle-141414", "tavrilon-running-141414" and,
// with an environment's dot, "-" and the dot's colour after it ("tavrilon-running-141414-3b82f6").
QString iconName(const StatusItemLook& look, const QString& symbol, const std::optional<QColor>& dot);
// The tray icon at the sizes trays ask for.
QIcon trayIcon(const StatusItemLook& look, const QString& symbol, const std::optional<QColor>& dot);

// Where the disc's centre lies in a tray icon of that size, and its radius (for checks on the pixels).
QPointF trayDotCentre(int size);
qreal trayDotRadius(int size);

// The whole title as the status window draws it, from the left: the symbol; when there is a dot, a space and
// the coloured dot at 0.7 of the font's size, raised by one pixel; then the text (a space and the clock, and
// two spaces and the name when shown).
QSize titleSize(const StatusTitle& title, const QFont& font);
// What a title's size depends on in one font, so that a size once measured stands for every title with the
// same key: a running clock's digits change every second, and when the font draws all ten at one width (most
// do) those titles measure the same.
bool digitsShareOneWidth(const QFont& font);
QString titleSizeKey(const StatusTitle& title, bool digitsShareOneWidth);
void paintTitle(QPainter& painter, const QRect& area, const StatusItemLook& look, const StatusTitle& title,
                const QFont& font);

} // namespace StatusItemDrawing

} // namespace tavril
