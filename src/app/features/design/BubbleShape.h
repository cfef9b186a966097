#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace tavril {

// The outline of the speech bubble the reminders and the main panel share: a rounded body with an arrow on
// its top edge (or, for a bubble that had to hang above its anchor, on its bottom edge), and the QML item
// that fills and strokes it (`BubbleShape { arrowX: 40 }`). The arrow never reaches into a rounded corner.
class BubbleShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal arrowX READ arrowX WRITE setArrowX NOTIFY shapeChanged)
    Q_PROPERTY(qreal arrowSize READ arrowSize WRITE setArrowSize NOTIFY shapeChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(bool arrowUp READ arrowUp WRITE setArrowUp NOTIFY shapeChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY shapeChanged)
    Q_PROPERTY(bool opaque READ opaque WRITE setOpaque NOTIFY shapeChanged)

public:
    static constexpr qreal defaultArrowSize = 8;
    static constexpr qreal defaultRadius = 14;

    explicit BubbleShape(QQuickItem* parent = nullptr);

    // The x of the arrow's tip for a wanted x inside a shape of that width: at least arrowSize + radius from
    // the left end, at most that far from the right end (the right-hand limit wins when both cannot hold).
    static qreal tipX(qreal wantedX, qreal width, qreal arrowSize = defaultArrowSize,
                      qreal radius = defaultRadius);
    // The outline for a rectangle (y grows downward), filled with the non-zero rule.
    static QPainterPath path(const QRectF& rect, qreal arrowX, qreal arrowSize = defaultArrowSize,
                             qreal radius = defaultRadius, bool arrowUp = true);

    qreal arrowX() const { return m_arrowX; }
    void setArrowX(qreal value);
    qreal arrowSize() const { return m_arrowSize; }
    void setArrowSize(qreal value);
    qreal radius() const { return m_radius; }
    void setRadius(qreal value);
    bool arrowUp() const { return m_arrowUp; }
    void setArrowUp(bool value);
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
    qreal m_arrowSize = defaultArrowSize;
    qreal m_radius = defaultRadius;
    bool m_arrowUp = true;
    bool m_opaque = false;
    QColor m_fill{246, 246, 246, 245};
    QColor m_stroke{0, 0, 0, 40};
};

} // namespace tavril
