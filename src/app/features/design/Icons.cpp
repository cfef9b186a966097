#include "features/design/Icons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tavril {

namespace {

// The bundled SVGs, by their own names (the file name without ".svg"). Sorted; add the SVG under
// src/app/resources/icons/ and its name here.
constexpr const char* kNames[] = {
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

bool isBundled(const QString& symbol) {
    for (const char* name : kNames) {
        if (symbol == QLatin1String(name)) {
            return true;
        }
    }
    return false;
}

const QString kResourceFolder = QStringLiteral("/tavrilon/icons/");

} // namespace

Icons::Icons(QObject* parent)
    : QObject(parent) {}

QStringList Icons::symbols() {
    QStringList list;
    for (const char* name : kNames) {
        list.append(QLatin1String(name));
    }
    return list;
}

bool Icons::contains(const QString& symbol) {
    return isBundled(symbol);
}

QString Icons::fileName(const QString& symbol) {
    return isBundled(symbol) ? symbol + QStringLiteral(".svg") : QString();
}

QString Icons::resourcePath(const QString& symbol) {
    return isBundled(symbol) ? QLatin1Char(':') + kResourceFolder + fileName(symbol) : QString();
}

QUrl Icons::url(const QString& symbol) {
    return isBundled(symbol) ? QUrl(QStringLiteral("qrc:") + kResourceFolder + fileName(symbol)) : QUrl();
}

QImage Icons::image(const QString& symbol, const QSize& size, const QColor& color, qreal devicePixelRatio) {
    const QString path = resourcePath(symbol);
    if (path.isEmpty() || size.isEmpty() || devicePixelRatio <= 0) {
        return {};
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize().expandedTo(QSize(1, 1));
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);

    // Fit the view box into the image, keeping its proportions, centred.
    QSizeF box = renderer.viewBoxF().size();
    if (box.isEmpty()) {
        box = renderer.defaultSize();
    }
    const QSizeF fitted = box.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    const QRectF target(
        QPointF((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2), fitted);

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    // Keep the glyph's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon Icons::icon(const QString& symbol, const QColor& color) {
    if (!contains(symbol)) {
        return {};
    }
    QIcon result;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        result.addPixmap(QPixmap::fromImage(image(symbol, QSize(side, side), color)));
    }
    return result;
}

} // namespace tavril
