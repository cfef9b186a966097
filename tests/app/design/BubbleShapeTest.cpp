#include "features/design/BubbleShape.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tavril {
namespace {

TEST(BubbleShapeTip, NeverReachesIntoACorner) {
    struct Case {
        qreal wanted, width, tip;
    };
    const Case cases[] = {
        {160, 320, 160},                  // free
        {0, 320, 22},                     // the left end: arrowSize + radius
        {22, 320, 22},   {310, 320, 298}, // the right end
        {500, 320, 298}, {10, 30, 8},     // narrower than both limits: the right-hand one wins
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(BubbleShape::tipOffset(c.wanted, c.width), c.tip) << c.wanted << " in " << c.width;
    }
}

TEST(BubbleShapeTip, OutlineHasTheArrowOnTheChosenEdge) {
    const QRectF rect(0, 0, 320, 100);
    const QPainterPath up = BubbleShape::path(rect, 100);
    EXPECT_TRUE(up.contains(QPointF(100, 2)));  // inside the arrow, near its tip
    EXPECT_FALSE(up.contains(QPointF(140, 2))); // beside the arrow, above the body
    EXPECT_TRUE(up.contains(QPointF(160, 50))); // the body
    const QPainterPath down = BubbleShape::path(rect, 100, 8, 14, BubbleShape::ArrowEdge::Bottom);
    EXPECT_TRUE(down.contains(QPointF(100, 98)));
    EXPECT_FALSE(down.contains(QPointF(140, 98)));
    EXPECT_TRUE(down.contains(QPointF(160, 50)));
    EXPECT_EQ(up.boundingRect(), rect);
}

// Beside a panel at the screen's side the arrow stands on the side facing it, at the anchor's height, kept
// out of the rounded corners as on the top edge; the item draws the side its edge names, from its arrowY.
TEST(BubbleShapeTip, OutlineHasTheArrowOnASideAtTheWantedHeight) {
    using Edge = BubbleShape::ArrowEdge;
    const QRectF rect(0, 0, 320, 100);
    struct Case {
        Edge edge;
        qreal wanted;
        qreal tip;
        qreal outerX; // a column inside the arrow's room, outside the body
    };
    const Case cases[] = {
        {Edge::Left, 50, 50, 2},
        {Edge::Right, 50, 50, 318},
        {Edge::Left, 95, 78, 2},   // near the bottom: out of the corner
        {Edge::Right, 0, 22, 318}, // near the top
    };
    for (const Case& c : cases) {
        const QPainterPath outline = BubbleShape::path(rect, c.wanted, 8, 14, c.edge);
        EXPECT_TRUE(outline.contains(QPointF(c.outerX, c.tip))) << c.wanted;       // the arrow, near its tip
        EXPECT_FALSE(outline.contains(QPointF(c.outerX, c.tip + 12))) << c.wanted; // beside it
        EXPECT_FALSE(outline.contains(QPointF(c.outerX, c.tip - 12))) << c.wanted;
        // The body fills the rest, up to the other side and the top and bottom edges: no room for an arrow
        // there.
        EXPECT_TRUE(outline.contains(QPointF(320 - c.outerX, c.tip))) << c.wanted;
        EXPECT_TRUE(outline.contains(QPointF(160, 1)));
        EXPECT_TRUE(outline.contains(QPointF(160, 99)));
        EXPECT_EQ(outline.boundingRect(), rect);
    }

    BubbleShape shape;
    shape.setSize(QSizeF(320, 100));
    shape.setArrowX(300);
    shape.setArrowY(40);
    shape.setArrowEdge(Edge::Right);
    EXPECT_EQ(shape.outline(), BubbleShape::path(rect, 40, 8, 14, Edge::Right));
    shape.setArrowEdge(Edge::Top);
    EXPECT_EQ(shape.outline(), BubbleShape::path(rect, 300, 8, 14, Edge::Top));
}

TEST(BubbleShapeTip, DrawnOpaqueItLeavesNoSeeThroughPixelInsideItsOutline) {
    // Where no compositor blends the window, a half see-through pixel shows darkened: drawn opaque, every
    // pixel the window's shape keeps is solid, the body's colour at full strength.
    BubbleShape shape;
    shape.setSize(QSizeF(320, 100));
    shape.setArrowX(100);
    shape.setFillColor(QColor(246, 246, 246, 245));
    const auto draw = [&shape] {
        QImage image(320, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shape.paint(&painter);
        return image;
    };
    const auto seeThroughInside = [&shape](const QImage& image) {
        int count = 0;
        const QPainterPath outline = shape.outline();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (outline.contains(QPointF(x + 0.5, y + 0.5)) && qAlpha(image.pixel(x, y)) < 255) {
                    ++count;
                }
            }
        }
        return count;
    };
    EXPECT_GT(seeThroughInside(draw()), 1000);
    shape.setOpaque(true);
    const QImage opaque = draw();
    EXPECT_EQ(seeThroughInside(opaque), 0);
    EXPECT_EQ(opaque.pixelColor(160, 50), QColor(246, 246, 246));
}

} // namespace
} // namespace tavril
