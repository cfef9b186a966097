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

qreal BubbleShape::tipOffset(qreal wanted, qreal length, qreal arrowSize, qreal radius) {
    qreal t = wanted;
    if (t <= arrowSize + radius) {
        t = arrowSize + radius;
    }
    return std::min(t, length - radius - arrowSize);
}

namespace {

// The outline with the arrow on the top edge, `arrowAt` from the rectangle's left end.
QPainterPath pointingUp(const QRectF& rect, qreal arrowAt, qreal a, qreal radius) {
    const QRectF body(rect.left(), rect.top() + a, rect.width(), rect.height() - a);
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    outline.addRoundedRect(body, radius, radius);

    const qreal t = rect.left() + BubbleShape::tipOffset(arrowAt, rect.width(), a, radius);
    const qreal base = rect.top() + a;
    // The base lies half a point inside the body so that no seam shows.
    QPainterPath arrow;
    arrow.moveTo(t - a, base + 0.5);
    arrow.quadTo(t - 0.35 * a, base, t, rect.top());
    arrow.quadTo(t + 0.35 * a, base, t + a, base + 0.5);
    arrow.closeSubpath();
    outline.addPath(arrow);
    return outline;
}

} // namespace

QPainterPath BubbleShape::path(const QRectF& rect, qreal arrowAt, qreal arrowSize, qreal radius,
                               ArrowEdge edge) {
    // Drawn with the arrow on top, then mirrored or turned onto its edge: the body and the arrow are
    // symmetric, so a mirror image across the diagonal is the outline turned a quarter.
    const bool sideways = edge == ArrowEdge::Left || edge == ArrowEdge::Right;
    const QRectF upright = sideways ? QRectF(rect.top(), rect.left(), rect.height(), rect.width()) : rect;
    QPainterPath outline = pointingUp(upright, arrowAt, arrowSize, radius);
    // x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
    QTransform onEdge;
    switch (edge) {
    case ArrowEdge::Top:
        return outline;
    case ArrowEdge::Bottom:
        onEdge = QTransform(1, 0, 0, -1, 0, rect.top() + rect.bottom());
        break;
    case ArrowEdge::Left:
        onEdge = QTransform(0, 1, 1, 0, 0, 0);
        break;
    case ArrowEdge::Right:
        onEdge = QTransform(0, 1, -1, 0, rect.left() + rect.right(), 0);
        break;
    }
    outline = onEdge.map(outline);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

void BubbleShape::setArrowX(qreal value) {
    if (!qFuzzyCompare(m_arrowX, value)) {
        m_arrowX = value;
        emit shapeChanged();
    }
}

void BubbleShape::setArrowY(qreal value) {
    if (!qFuzzyCompare(m_arrowY, value)) {
        m_arrowY = value;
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

void BubbleShape::setArrowEdge(ArrowEdge value) {
    if (m_arrowEdge != value) {
        m_arrowEdge = value;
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
    const bool sideways = m_arrowEdge == ArrowEdge::Left || m_arrowEdge == ArrowEdge::Right;
    return path(QRectF(0, 0, width(), height()), sideways ? m_arrowY : m_arrowX, m_arrowSize, m_radius,
                m_arrowEdge);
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
