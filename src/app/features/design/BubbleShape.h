#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace tavril {

// The outline of the speech bubble the reminders and the main panel share: a rounded body with an arrow on
// the edge that faces what it points at (its top edge under a status item, its bottom edge above one, a
// side beside a panel standing at the screen's left or right), and the QML item that fills and strokes it
// (`BubbleShape { arrowX: 40 }`). The arrow never reaches into a rounded corner.
class BubbleShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal arrowX READ arrowX WRITE setArrowX NOTIFY shapeChanged)
    Q_PROPERTY(qreal arrowY READ arrowY WRITE setArrowY NOTIFY shapeChanged)
    Q_PROPERTY(ArrowEdge arrowEdge READ arrowEdge WRITE setArrowEdge NOTIFY shapeChanged)
    Q_PROPERTY(qreal arrowSize READ arrowSize WRITE setArrowSize NOTIFY shapeChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY shapeChanged)
    Q_PROPERTY(bool opaque READ opaque WRITE setOpaque NOTIFY shapeChanged)

public:
    // The edge that carries the arrow (capitalised, as QML sees only such values:
    // BubbleShape.ArrowEdge.Left).
    enum class ArrowEdge { Top, Bottom, Left, Right };
    Q_ENUM(ArrowEdge)

    static constexpr qreal defaultArrowSize = 8;
    static constexpr qreal defaultRadius = 14;

    explicit BubbleShape(QQuickItem* parent = nullptr);

    // Where the arrow's tip stands along its edge, for a wanted place on an edge of that length (from its
    // left or top end): at least arrowSize + radius from the first end, at most that far from the other (the
    // far limit wins when both cannot hold).
    static qreal tipOffset(qreal wanted, qreal length, qreal arrowSize = defaultArrowSize,
                           qreal radius = defaultRadius);
    // The outline for a rectangle (y grows downward), filled with the non-zero rule. `arrowAt` is the
    // wanted place of the tip along the arrow's edge: an x on the top and bottom edges, a y on the sides.
    static QPainterPath path(const QRectF& rect, qreal arrowAt, qreal arrowSize = defaultArrowSize,
                             qreal radius = defaultRadius, ArrowEdge edge = ArrowEdge::Top);

    // The wanted place of the tip: its x on the top or bottom edge, its y on a side.

    qreal arrowX() const { return m_arrowX; }
    void setArrowX(qreal value);
    qreal arrowY() const { return m_arrowY; }
    void setArrowY(qreal value);
    qreal arrowSize() const { return m_arrowSize; }
    void setArrowSize(qreal value);
    qreal radius() const { return m_radius; }
    void setRadius(qreal value);
    ArrowEdge arrowEdge() const { return m_arrowEdge; }
    void setArrowEdge(ArrowEdge value);
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& value);
    QColor strokeColor() const { return m_stroke; }
    void setStrokeColor(const QColor& value);

    // Drawn without a see-through pixel: the fill at full strength over the whole rectangle, the edge in
    // the stroke as it shows over the fill, nothing smoothed. For a window without a compositor, where
    // see-through pixels show black; the window is shaped to the outline then, which cuts the corners.
    bool opaque() const { return m_opaque; }
    void setOpaque(bool value);
    // The outline in the item's own coordinates.
    QPainterPath outline() const;

    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    qreal m_arrowX = 0;
    qreal m_arrowY = 0;
    qreal m_arrowSize = defaultArrowSize;
    qreal m_radius = defaultRadius;
    ArrowEdge m_arrowEdge = ArrowEdge::Top;
    bool m_opaque = false;
    QColor m_fill{246, 246, 246, 245};
    QColor m_stroke{0, 0, 0, 40};
};

} // namespace tavril
