#include "features/design/Icons.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tavril {

namespace {

const QString kResourceFolder = QStringLiteral("/tavrilon/icons/");

// A symbol is a bundled SVG's file name without ".svg": the folder itself is the list, so adding a symbol is
// adding its file under src/app/resources/icons/. Read once: the resources never change while running.
const QStringList& bundledNames() {
    static const QStringList names = [] {
        QStringList list;
        // No wildcard filter: Qt would compile it into a regular expression at the status item's first
        // drawing.
        const QStringList files = QDir(QLatin1Char(':') + kResourceFolder).entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
                list.append(file.chopped(4));
            }
        }
        return list;
    }();
    return names;
}

bool isBundled(const QString& symbol) {
    return bundledNames().contains(symbol);
}

} // namespace

Icons::Icons(QObject* parent)
    : QObject(parent) {}

QStringList Icons::symbols() {
    return bundledNames();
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
