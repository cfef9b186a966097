/*
 * Turns a look and a status title into pixels: square tray images with a name for them, and the
 * title row painted by the status window. A tray image takes three steps whose order matters: the
 * symbol in ink, the disc cut into it, the halo round the result. Measuring and painting a title
 * share the same helpers, so a measured size fits what is painted. Between calls only the standard
 * look's icon cache and the face last shown are remembered.
 */
#include "features/statusitem/StatusItemDrawing.h"

#include "features/design/Design.h"
#include "features/design/Icons.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavril {

StatusItemLook StatusItemLook::standard() {
    StatusItemLook look;
    // The status window paints its title every second while a timer runs: render each symbol's SVG once,
    // not at every paint.
    look.symbolIcon = [rendered = std::make_shared<QHash<QString, QIcon>>()](const QString& symbol) {
        // Copies of the look share this cache through the pointer. A null icon is stored too, so a
        // symbol without a picture is asked for once.
        auto found = rendered->constFind(symbol);
        if (found == rendered->constEnd()) {
            found = rendered->insert(symbol, Icons::icon(symbol));
        }
        return *found;
    };
    look.accountColor = &Design::accountColor;
    return look;
}

bool StatusIconFace::setSymbol(const QString& newSymbol) {
    if (newSymbol == symbol) {
        return false;
    }
    symbol = newSymbol;
    return true;
}

// Compares the resolved colour, not the account, so two accounts drawn in the same colour count as
// no change. True tells the caller to redraw.
bool StatusIconFace::follow(const StatusItemLook& look, const StatusTitle& title) {
    std::optional<QColor> newDot;
    if (title.dot) {
        newDot = StatusItemDrawing::dotColor(look, *title.dot);
    }
    if (newDot == dot && title.symbol == symbol) {
        return false;
    }
    dot = newDot;
    symbol = title.symbol;
    return true;
}

namespace StatusItemDrawing {

namespace {

QColor inkOf(const StatusItemLook& look) {
    return look.ink.isValid() ? look.ink : QGuiApplication::palette().color(QPalette::WindowText);
}

// The drawing with a ring of the halo colour around everything it covers.
QImage withHalo(const QImage& drawing, const QColor& halo, int width) {
    QImage ring(drawing.size(), QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    // Stamps the drawing at every offset within a rough disc. The added width rounds the limit
    // outwards: width 1 allows 2, so the diagonal (1, 1) counts; width 2 allows 6, so (2, 1) at 5
    // counts and (2, 2) at 8 does not.
    for (int dy = -width; dy <= width; ++dy) {
        for (int dx = -width; dx <= width; ++dx) {
            if (dx * dx + dy * dy <= width * width + width) {
                painter.drawImage(QPoint(dx, dy), drawing);
            }
        }
    }
    // SourceIn keeps the alpha already there and changes only the colour, so the fill stays within
    // the stamped shape.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(ring.rect(), halo);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, 0), drawing);
    return ring;
}

// The look's picture of the symbol in the ink colour, or the built-in one.
QImage symbolImage(const StatusItemLook& look, const QString& symbol, int size) {
    const QColor ink = inkOf(look);
    const QIcon icon = look.symbolIcon ? look.symbolIcon(symbol) : QIcon();
    if (icon.isNull()) {
        return builtInSymbol(symbol, size, ink);
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would otherwise count as shape when the ink
    // is filled in.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, size, size));
    // Symbol pictures are single-coloured shapes: keep their shape, take the ink.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), ink);
    return image;
}

QFont dotFont(const QFont& font) {
    QFont small = font;
    // A font set in pixels reports a point size of -1, so the scaling follows the unit in use: 10
    // pt becomes 7 pt, 20 px becomes 14 px.
    if (font.pointSizeF() > 0) {
        small.setPointSizeF(font.pointSizeF() * 0.7);
    } else {
        small.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * 0.7))));
    }
    return small;
}

QString dotText() {
    return QLatin1Char(' ') + StatusTitles::dotCharacter;
}

int symbolSide(const QFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).height()));
}

} // namespace

QImage builtInSymbol(const QString& symbol, int size, const QColor& ink) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The dial spans 0.18 to 0.94 of the height, which leaves the crown 0.04 to 0.14. The stroke
    // is 1.5 at size 16 and 2 at size 22.
    const QPointF centre(s / 2, s * 0.56);
    const qreal radius = s * 0.38;
    const qreal stroke = std::max<qreal>(1.5, s / 11);
    const QPointF handEnd = centre + QPointF(radius * 0.45, -radius * 0.55);

    // The crown on top of the dial.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRect(QRectF(s * 0.4, centre.y() - radius - s * 0.14, s * 0.2, s * 0.1));

    if (symbol == StatusTitles::runningSymbol) {
        painter.drawEllipse(centre, radius, radius);
        // Clear erases whatever the pen's colour, so the hand becomes a gap in the dial that shows
        // the background.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre, handEnd);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap));
        // Half the stroke falls outside the path. Shrinking the radius by that much ends the
        // outline where the filled dial ends: at size 22, 7.36 + 1 = 8.36.
        painter.drawEllipse(centre, radius - stroke / 2, radius - stroke / 2);
        painter.drawLine(centre, handEnd);
    }
    return image;
}

QColor dotColor(const StatusItemLook& look, const ClickUpAccount& account) {
    if (look.accountColor) {
        return look.accountColor(account.colorIndex);
    }
    return QGuiApplication::palette().color(QPalette::Highlight);
}

QPointF trayDotCentre(int size) {
    return QPointF(size * 0.74, size * 0.74);
}

qreal trayDotRadius(int size) {
    return size * 0.24;
}

// Ink 141414 has a grey of 20 and gets a white halo; a grey of exactly 128 already gets black.
QColor haloColor(const QColor& ink) {
    return qGray(ink.rgb()) < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

int haloWidth(int size) {
    return std::max(1, static_cast<int>(std::lround(size / 20.0)));
}

QColor inkColor(const StatusItemLook& look) {
    return inkOf(look);
}

// The ink is resolved first, so a change of the palette's text colour leads to a new name too.
// Every symbol but the running one is named idle, the split builtInSymbol also makes.
QString iconName(const StatusItemLook& look, const QString& symbol, const std::optional<QColor>& dot) {
    const auto hex = [](const QColor& colour) { return colour.name(QColor::HexRgb).mid(1); };
    QString name =
        QStringLiteral("tavrilon-") +
        (symbol == StatusTitles::runningSymbol ? QStringLiteral("running") : QStringLiteral("idle")) +
        QLatin1Char('-') + hex(inkOf(look));
    if (dot) {
        name += QLatin1Char('-') + hex(*dot);
    }
    return name;
}

// The environment's disc in the lower right corner, with a transparent ring cut around it.
static void drawDot(QImage& image, const QColor& dot, int size) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = trayDotCentre(size);
    const qreal radius = trayDotRadius(size);
    // A transparent ring between the symbol and the disc.
    const qreal gap = std::max<qreal>(1, size / 16.0);
    // Clearing has to come before the disc, which then fills only the middle of the hole: at size
    // 48 the hole's radius is 14.52 and the disc's 11.52.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, radius + gap, radius + gap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(dot);
    painter.drawEllipse(centre, radius, radius);
}

QImage trayIconImage(const StatusItemLook& look, const QString& symbol, const std::optional<QColor>& dot,
                     int size) {
    // Room for the halo inside the square.
    const int halo = haloWidth(size);
    const int inner = size - 2 * halo;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // An image takes one painter at a time, so this one must end with its block before drawDot
        // opens another.
        QPainter painter(&image);
        painter.drawImage(QPoint(halo, halo), symbolImage(look, symbol, inner));
    }
    if (dot) {
        drawDot(image, *dot, size);
    }
    // The halo goes on last so that it rings the disc as well. It also grows into the cleared gap
    // from both sides: at size 48 the gap is 3 and the halo 2, so halo colour parts symbol and
    // disc.
    return withHalo(image, haloColor(inkOf(look)), halo);
}

QIcon trayIcon(const StatusItemLook& look, const QString& symbol, const std::optional<QColor>& dot) {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(trayIconImage(look, symbol, dot, size)));
    }
    return icon;
}

// Adds up the same advances as paintTitle, so a change to one needs the same change in the other.
// Rounding up comes last: a side of 16 and a text of 41.3 give 58.
QSize titleSize(const StatusTitle& title, const QFont& font) {
    const QFontMetricsF metrics(font);
    qreal width = symbolSide(font);
    if (title.dot) {
        width += QFontMetricsF(dotFont(font)).horizontalAdvance(dotText());
    }
    width += metrics.horizontalAdvance(title.text);
    return QSize(static_cast<int>(std::ceil(width)), symbolSide(font));
}

bool digitsShareOneWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero) {
            return false;
        }
    }
    return true;
}

// With equal digits, " 12:34" and " 56:08" both become "- 00:00". The first character records only
// whether there is a dot, since its colour does not affect the width.
QString titleSizeKey(const StatusTitle& title, bool digitsShareOneWidth) {
    QString text = title.text;
    if (digitsShareOneWidth) {
        for (QChar& c : text) {
            if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
                c = QLatin1Char('0');
            }
        }
    }
    return QLatin1Char(title.dot ? '*' : '-') + text;
}

void paintTitle(QPainter& painter, const QRect& area, const StatusItemLook& look, const StatusTitle& title,
                const QFont& font) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(font);
    const int side = symbolSide(font);
    qreal x = area.left();
    // Sharp on dense screens: the symbol is drawn at the device's own pixel size.
    const qreal ratio = std::max<qreal>({1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0,
                                         painter.deviceTransform().m11()});
    QImage symbol = symbolImage(look, title.symbol, static_cast<int>(std::ceil(side * ratio)));
    symbol.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(x, area.top() + (area.height() - side) / 2.0), symbol);
    x += side;

    // drawText takes the baseline, not the top: in an area 24 high, a font 16 high with ascent 12
    // has it at 4 + 12 = 16.
    const qreal baseline = area.top() + (area.height() - metrics.height()) / 2.0 + metrics.ascent();
    if (title.dot) {
        const QFont small = dotFont(font);
        painter.setFont(small);
        painter.setPen(dotColor(look, *title.dot));
        painter.drawText(QPointF(x, baseline - 1), dotText());
        x += QFontMetricsF(small).horizontalAdvance(dotText());
    }
    painter.setFont(font);
    painter.setPen(inkOf(look));
    painter.drawText(QPointF(x, baseline), title.text);
    painter.restore();
}

} // namespace StatusItemDrawing

} // namespace tavril
