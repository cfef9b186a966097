#include "features/design/BubbleShape.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tavril {

BubbleShape::BubbleShape(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &BubbleShape::shapeChanged, this, [this] { update(); });
}

qreal BubbleShape::tipX(qreal wantedX, qreal width, qreal arrowSize, qreal radius) {
    qreal t = wantedX;
    if (t <= arrowSize + radius) {
        t = arrowSize + radius;
    }
    return std::min(t, width - radius - arrowSize);
}

QPainterPath BubbleShape::path(const QRectF& rect, qreal arrowX, qreal arrowSize, qreal radius,
                               bool arrowUp) {
    const qreal a = arrowSize;
    // Drawn with the arrow on top; a bubble hanging above its anchor is the mirror image.
    const QRectF body(rect.left(), rect.top() + a, rect.width(), rect.height() - a);
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    outline.addRoundedRect(body, radius, radius);

    const qreal t = rect.left() + tipX(arrowX, rect.width(), a, radius);
    const qreal base = rect.top() + a;
    // The base lies half a point inside the body so that no seam shows.
    QPainterPath arrow;
    arrow.moveTo(t - a, base + 0.5);
    arrow.quadTo(t - 0.35 * a, base, t, rect.top());
    arrow.quadTo(t + 0.35 * a, base, t + a, base + 0.5);
    arrow.closeSubpath();
    outline.addPath(arrow);

    if (!arrowUp) {
        QTransform flip;
        flip.translate(0, rect.top() + rect.bottom());
        flip.scale(1, -1);
        outline = flip.map(outline);
        outline.setFillRule(Qt::WindingFill);
    }
    return outline;
}

void BubbleShape::setArrowX(qreal value) {
    if (!qFuzzyCompare(m_arrowX, value)) {
        m_arrowX = value;
        emit shapeChanged();
    }
}

void BubbleShape::setArrowSize(qreal value) {
    if (!qFuzzyCompare(m_arrowSize, value)) {
        m_arrowSize = value;
        emit shapeChanged();
    }
}

void BubbleShape::setRadius(qreal value) {
    if (!qFuzzyCompare(m_radius, value)) {
        m_radius = value;
        emit shapeChanged();
    }
}

void BubbleShape::setArrowUp(bool value) {
    if (m_arrowUp != value) {
        m_arrowUp = value;
        emit shapeChanged();
    }
}

void BubbleShape::setFillColor(const QColor& value) {
    if (m_fill != value) {
        m_fill = value;
        emit shapeChanged();
    }
}

void BubbleShape::setStrokeColor(const QColor& value) {
    if (m_stroke != value) {
        m_stroke = value;
        emit shapeChanged();
    }
}

void BubbleShape::setOpaque(bool value) {
    if (m_opaque != value) {
        m_opaque = value;
        emit shapeChanged();
    }
}

QPainterPath BubbleShape::outline() const {
    return path(QRectF(0, 0, width(), height()), m_arrowX, m_arrowSize, m_radius, m_arrowUp);
}

void BubbleShape::paint(QPainter* painter) {
    const QPainterPath outline = this->outline();
    if (m_opaque) {
        QColor fill = m_fill;
        fill.setAlphaF(1.0);
        // The window's shape, made of whole pixels, decides the edge: everything it keeps is filled.
        painter->fillRect(QRectF(0, 0, width(), height()), fill);
        const qreal a = m_stroke.alphaF();
        const QColor edge = QColor::fromRgbF(m_stroke.redF() * a + fill.redF() * (1 - a),
                                             m_stroke.greenF() * a + fill.greenF() * (1 - a),
                                             m_stroke.blueF() * a + fill.blueF() * (1 - a));
        painter->strokePath(outline.simplified(), QPen(edge, 1));
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outline, m_fill);
    QPen pen(m_stroke, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter->strokePath(outline.simplified(), pen);
}

} // namespace tavril
