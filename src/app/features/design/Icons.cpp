#include "features/design/Icons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tavril {

namespace {

// Symbol name -> bundled SVG. Sorted by symbol; add the SVG under src/app/resources/icons/ and a line here.
constexpr Icons::Entry kTable[] = {
    {"arrow.triangle.2.circlepath", "arrow-repeat.svg"},
    {"bell.badge", "bell.svg"},
    {"calendar", "calendar.svg"},
    {"chart.pie", "pie-chart.svg"},
    {"checklist", "list-check.svg"},
    {"checkmark.circle", "check-circle.svg"},
    {"checkmark.circle.fill", "check-circle-fill.svg"},
    {"chevron.backward", "chevron-left.svg"},
    {"chevron.down", "chevron-down.svg"},
    {"chevron.right", "chevron-right.svg"},
    {"circle.fill", "circle-fill.svg"},
    {"clock", "clock.svg"},
    {"clock.badge.questionmark", "question-circle.svg"},
    {"doc.on.clipboard", "clipboard.svg"},
    {"exclamationmark.triangle", "exclamation-triangle.svg"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill.svg"},
    {"eye", "eye.svg"},
    {"eye.slash", "eye-slash.svg"},
    {"gearshape", "gear.svg"},
    {"hourglass", "hourglass-split.svg"},
    {"info", "info-lg.svg"},
    {"info.circle", "info-circle.svg"},
    {"magnifyingglass", "search.svg"},
    {"minus.circle", "dash-circle.svg"},
    {"pencil", "pencil.svg"},
    {"person.2", "people.svg"},
    {"plus", "plus-lg.svg"},
    {"plus.circle.fill", "plus-circle-fill.svg"},
    {"repeat.circle.fill", "repeat.svg"},
    {"scissors", "scissors.svg"},
    {"square.and.arrow.up", "box-arrow-up.svg"},
    {"square.stack.3d.up", "stack.svg"},
    {"stop.fill", "stop-fill.svg"},
    {"text.bubble", "chat-left-text.svg"},
    {"timer", "stopwatch.svg"},
    {"timer.circle.fill", "stopwatch-fill.svg"},
    {"trash", "trash.svg"},
    {"waveform", "soundwave.svg"},
    {"xmark.circle.fill", "x-circle-fill.svg"},
};

const Icons::Entry* find(const QString& symbol) {
    for (const Icons::Entry& entry : kTable) {
        if (symbol == QLatin1String(entry.symbol)) {
            return &entry;
        }
    }
    return nullptr;
}

const QString kResourceFolder = QStringLiteral("/tavrilon/icons/");

} // namespace

Icons::Icons(QObject* parent)
    : QObject(parent) {}

std::span<const Icons::Entry> Icons::table() {
    return kTable;
}

QStringList Icons::symbols() {
    QStringList list;
    for (const Entry& entry : kTable) {
        list.append(QLatin1String(entry.symbol));
    }
    return list;
}

bool Icons::contains(const QString& symbol) {
    return find(symbol) != nullptr;
}

QString Icons::fileName(const QString& symbol) {
    const Entry* entry = find(symbol);
    return entry ? QLatin1String(entry->file) : QString();
}

QString Icons::resourcePath(const QString& symbol) {
    const Entry* entry = find(symbol);
    return entry ? QLatin1Char(':') + kResourceFolder + QLatin1String(entry->file) : QString();
}

QUrl Icons::url(const QString& symbol) {
    const Entry* entry = find(symbol);
    return entry ? QUrl(QStringLiteral("qrc:") + kResourceFolder + QLatin1String(entry->file)) : QUrl();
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
