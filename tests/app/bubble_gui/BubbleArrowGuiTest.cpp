#include "../bubble/BubbleFakes.h"
#include "Appearance.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QuickTestSupport.h"
#include "features/design/BubbleShape.h"
#include "features/reminders/BubblePanelController.h"
#include "features/reminders/BubbleWindow.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>
#include <QTest>

#include <ostream>

#include <gtest/gtest.h>

namespace tavril {
namespace {

using Edge = BubblePlacement::ArrowEdge;

struct ArrowCase {
    const char* name;
    QPalette (*palette)();
    // Where the status item is and the free area of its screen (a panel's strip left out).
    QRectF anchor;
    QRectF visible;
    Edge edge;
};

void PrintTo(const ArrowCase& c, std::ostream* out) {
    *out << c.name;
}

// The free area of an 800 by 600 screen beside a 40 wide panel at its left or right, or under a 24 high one
// at its top.
const QRectF kBesideLeft(40, 0, 760, 600);
const QRectF kBesideRight(0, 0, 760, 600);
const QRectF kUnderTop(0, 24, 800, 576);

const ArrowCase kCases[] = {
    {"LeftPanelLight", &testing::lightPalette, QRectF(8, 300, 24, 24), kBesideLeft, Edge::Left},
    {"LeftPanelDark", &testing::darkPalette, QRectF(8, 300, 24, 24), kBesideLeft, Edge::Left},
    {"RightPanelLight", &testing::lightPalette, QRectF(768, 300, 24, 24), kBesideRight, Edge::Right},
    {"RightPanelDark", &testing::darkPalette, QRectF(768, 300, 24, 24), kBesideRight, Edge::Right},
    // Nothing told yet: the side panel's bottom end, the arrow as low as the rounded body lets it go.
    {"LeftPanelsEndDark", &testing::darkPalette, QRectF(0, 599, 40, 1), kBesideLeft, Edge::Left},
    {"TopPanelLight", &testing::lightPalette, QRectF(700, 0, 24, 24), kUnderTop, Edge::Top},
};

// A notice on screen beside (or under) the desktop's panel, as a user on a light or a dark desktop sees it:
// the drawn outline carries its arrow on the side facing the status item, at the item's height, and nowhere
// else along that side.
class BubbleArrowOnScreen : public testing::QuickTest, public ::testing::WithParamInterface<ArrowCase> {
protected:
    void SetUp() override {
        m_previous = QGuiApplication::palette();
        QGuiApplication::setPalette(GetParam().palette());
    }
    void TearDown() override {
        bubble.reset();
        QuickTest::TearDown();
        QGuiApplication::setPalette(m_previous);
    }

    testing::ManualClock clock;
    testing::ManualScheduler scheduler{clock};
    testing::RecordingSound sound;
    std::unique_ptr<BubblePanelController> bubble;

private:
    QPalette m_previous;
};

TEST_P(BubbleArrowOnScreen, TheArrowStandsOnTheSideFacingTheStatusItem) {
    const ArrowCase& c = GetParam();
    const QRectF visible = c.visible;
    bubble = std::make_unique<BubblePanelController>(scheduler, sound,
                                                     BubblePanelController::quickSurfaces(host().engine()),
                                                     [visible](const QRectF&) { return visible; });
    // Three lines or so: the arrow has room to move along the side.
    QVariantMap properties{
        {QStringLiteral("text"),
         QStringLiteral("Entrada guardada en Rediseño de la web. El temporizador de ClickUp "
                        "sigue en marcha con la misma tarea.")},
        {QStringLiteral("symbol"), QStringLiteral("check-circle")}};
    bubble->show(BubbleContent{QStringLiteral("ToastView"), properties, nullptr}, c.anchor, 0, false);
    auto* surface = dynamic_cast<BubbleWindow*>(bubble->panel());
    ASSERT_TRUE(surface && surface->content()) << (surface ? surface->errors().toStdString() : "");
    QQuickWindow* window = surface->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The fade in runs its course (an animation, not the services' time).
    QTest::qWait(300);
    ASSERT_TRUE(testing::waitForFrame(window));

    const BubblePlacement placed = *bubble->lastPlacement();
    EXPECT_EQ(placed.arrowEdge, c.edge);
    EXPECT_TRUE(visible.contains(placed.frame));
    EXPECT_EQ(window->geometry(), placed.frame.toAlignedRect());
    // Of a fixed size: a tiling compositor (sway) floats it at that size instead of stretching it.
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(window->maximumSize(), window->size());
    const QImage drawn = testing::grabWindow(window);
    EXPECT_FALSE(testing::grabToPng(window, QStringLiteral("bubble-arrow-") + c.name).isEmpty());
    const int w = drawn.width();
    const int h = drawn.height();
    // The outline stands 1 point inside the window; its arrow is 8 deep and 8 either side of its tip, kept
    // out of the rounded corners.
    const auto tipOn = [](qreal wanted, int length) {
        return 1 + qRound(BubbleShape::tipOffset(wanted, length - 2));
    };
    // The body's colour, near its top edge, where the content leaves it bare.
    const QRgb body = drawn.pixel(w / 2, c.edge == Edge::Top ? 12 : 4);

    if (c.edge == Edge::Left || c.edge == Edge::Right) {
        const int tip = tipOn(placed.arrowY, h);
        // Where the anchor's centre lies inside the bubble's height, the arrow points right at it.
        if (c.anchor.center().y() > placed.frame.top() + 23 &&
            c.anchor.center().y() < placed.frame.bottom() - 23) {
            EXPECT_NEAR(placed.frame.top() + tip, c.anchor.center().y(), 1.5);
        }
        // A column inside the arrow's room: the arrow there, nothing of the bubble beside it.
        const int room = c.edge == Edge::Left ? 4 : w - 5;
        const int other = c.edge == Edge::Left ? w - 5 : 4;
        EXPECT_EQ(drawn.pixel(room, tip), body) << "x " << room << " y " << tip;
        EXPECT_NE(drawn.pixel(room, tip - 14), body);
        EXPECT_NE(drawn.pixel(room, tip + 14), body);
        // The body reaches the other side and the top edge: no arrow's room there.
        EXPECT_EQ(drawn.pixel(other, tip), body);
        EXPECT_EQ(drawn.pixel(w / 2, 2), body);
        // The arrow points at the anchor: the side facing it is the panel's.
        if (c.edge == Edge::Left) {
            EXPECT_GE(placed.frame.left(), c.anchor.right());
        } else {
            EXPECT_LE(placed.frame.right(), c.anchor.left());
        }
    } else {
        const int tip = tipOn(placed.arrowX, w);
        const int beside = tip > w / 2 ? tip - 40 : tip + 40;
        EXPECT_EQ(drawn.pixel(tip, 5), body);
        EXPECT_NE(drawn.pixel(beside, 4), body);
        // Neither side has an arrow's room: the body reaches both.
        EXPECT_EQ(drawn.pixel(3, h / 2), body);
        EXPECT_EQ(drawn.pixel(w - 4, h / 2), body);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, BubbleArrowOnScreen, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

} // namespace
} // namespace tavril
