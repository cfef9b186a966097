/*
 * Draws one bundled symbol in one colour as a Qt Quick item. The setters store a changed value,
 * ask for a repaint and signal it, and `paint` then renders through `Icons::image` into a cached
 * image that is reused until its key changes.
 */
#include "features/design/SymbolIcon.h"

#include "features/design/Icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QQuickWindow>
#include <QtQml/qqmlinfo.h>

#include <cmath>

namespace tavril {

SymbolIcon::SymbolIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_color(QGuiApplication::palette().color(QPalette::WindowText)) {
    setImplicitSize(m_size, m_size);
}

void SymbolIcon::setSymbol(const QString& symbol) {
    if (symbol == m_symbol) {
        return;
    }
    m_symbol = symbol;
    // While QML is still creating the item the check waits for `componentComplete`, so an unknown
    // name set there warns once.
    if (isComponentComplete()) {
        checkSymbol();
    }
    update();
    emit symbolChanged();
}

void SymbolIcon::setColor(const QColor& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
    emit colorChanged();
}

void SymbolIcon::setSize(qreal size) {
    if (qFuzzyCompare(size, m_size)) {
        return;
    }
    m_size = size;
    setImplicitSize(size, size);
    update();
    emit sizeChanged();
}

void SymbolIcon::componentComplete() {
    QQuickPaintedItem::componentComplete();
    checkSymbol();
}

void SymbolIcon::checkSymbol() {
    if (!m_symbol.isEmpty() && !Icons::contains(m_symbol)) {
        qmlWarning(this) << "unknown symbol \"" << m_symbol << "\"";
    }
}

void SymbolIcon::paint(QPainter* painter) {
    // Rounded up to whole units: an item 16.5 wide gets a box of 17.
    const QSize box(static_cast<int>(std::ceil(width())), static_cast<int>(std::ceil(height())));
    if (m_symbol.isEmpty() || box.isEmpty()) {
        return;
    }
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rendering an SVG costs more than a frame should; redraw it only when what it shows changed.
    const QString key = QStringLiteral("%1|%2|%3x%4@%5")
                            .arg(m_symbol, m_color.name(QColor::HexArgb))
                            .arg(box.width())
                            .arg(box.height())
                            .arg(ratio);
    // The key is stored even when the image comes back null, so an unknown symbol is not looked up
    // again at each repaint.
    if (key != m_cacheKey) {
        m_cache = Icons::image(m_symbol, box, m_color, ratio);
        m_cacheKey = key;
    }
    if (!m_cache.isNull()) {
        painter->drawImage(QRectF(QPointF(0, 0), QSizeF(box)), m_cache);
    }
}

} // namespace tavril
