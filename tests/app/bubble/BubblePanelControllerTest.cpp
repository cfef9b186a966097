#include "features/reminders/BubblePanelController.h"
#include "BubbleFakes.h"
#include "ManualClock.h"
#include "ManualScheduler.h"

#include <gtest/gtest.h>

namespace tavril {
namespace {

using namespace std::chrono_literals;
using testing::FakeSurfaces;
using testing::ManualClock;
using testing::ManualScheduler;
using testing::RecordingSound;

const QRectF kScreen(0, 0, 1440, 900);

struct PlacementCase {
    const char* name;
    QRectF anchor;
    QSizeF size;
    QRectF frame;
    qreal arrowX;
    bool arrowUp;
};

TEST(BubblePlacement, CentresUnderTheAnchorAndKeepsInsideTheScreen) {
    const PlacementCase cases[] = {
        // Room on both sides: centred, 2 points under the anchor, arrow at the anchor's centre.
        {"centred", QRectF(700, 0, 40, 24), QSizeF(320, 100), QRectF(560, 26, 320, 100), 160, true},
        // Near the right end: the right edge stays 8 inside; the arrow still points at the anchor.
        {"right edge", QRectF(1400, 0, 30, 24), QSizeF(320, 100), QRectF(1112, 26, 320, 100), 303, true},
        // Near the left end: 8 inside.
        {"left edge", QRectF(10, 0, 30, 24), QSizeF(320, 100), QRectF(8, 26, 320, 100), 17, true},
        // Exactly at the left limit counts as beyond it.
        {"left limit", QRectF(160, 0, 16, 24), QSizeF(320, 100), QRectF(8, 26, 320, 100), 160, true},
        // Wider than the screen less 16: the right-hand limit wins, left of the screen's left edge.
        {"too wide", QRectF(700, 0, 40, 24), QSizeF(1500, 100), QRectF(-68, 26, 1500, 100), 788, true},
        // A status item at the bottom of the screen: the bubble stands above it, pointing down.
        {"bottom panel", QRectF(700, 876, 40, 24), QSizeF(320, 100), QRectF(560, 774, 320, 100), 160, false},
    };
    for (const PlacementCase& c : cases) {
        const BubblePlacement placed = BubblePanelController::placement(c.anchor, kScreen, c.size);
        EXPECT_EQ(placed.frame, c.frame) << c.name;
        EXPECT_DOUBLE_EQ(placed.arrowX, c.arrowX) << c.name;
        EXPECT_EQ(placed.arrowEdge,
                  c.arrowUp ? BubblePlacement::ArrowEdge::Top : BubblePlacement::ArrowEdge::Bottom)
            << c.name;
    }
}

TEST(BubblePlacement, AnAnchorInADesktopPanelsStrutHangsTheBubbleOutsideThePanel) {
    // A click point on an icon of a 32 high desktop panel, whose strut the visible frame leaves out: the
    // bubble hangs below the desktop panel (above it, at the bottom), not over the rest of it.
    const PlacementCase cases[] = {
        {"top panel", QRectF(700, 16, 1, 1), QSizeF(320, 100), QRectF(540.5, 34, 320, 100), 160, true},
        {"bottom panel", QRectF(700, 884, 1, 1), QSizeF(320, 100), QRectF(540.5, 766, 320, 100), 160, false},
    };
    const QRectF top(0, 32, 1440, 868);
    const QRectF bottom(0, 0, 1440, 868);
    for (const PlacementCase& c : cases) {
        const BubblePlacement placed =
            BubblePanelController::placement(c.anchor, c.arrowUp ? top : bottom, c.size);
        EXPECT_EQ(placed.frame, c.frame) << c.name;
        EXPECT_DOUBLE_EQ(placed.arrowX, c.arrowX) << c.name;
        EXPECT_EQ(placed.arrowEdge,
                  c.arrowUp ? BubblePlacement::ArrowEdge::Top : BubblePlacement::ArrowEdge::Bottom)
            << c.name;
    }
}

TEST(BubblePlacement, ScreensWithAnOffsetCountFromTheirOwnEdges) {
    const QRectF second(1440, 30, 1920, 1050);
    const BubblePlacement placed =
        BubblePanelController::placement(QRectF(3350, 30, 10, 24), second, QSizeF(300, 80));
    EXPECT_EQ(placed.frame, QRectF(3360 - 300 - 8, 56, 300, 80));
}

// Beside a panel at the screen's side the bubble stands next to the panel with its arrow on the side facing
// it, whether the anchor is the panel's end where trays sit (nothing told yet where the item is), a click on
// the item or the tray's geometry; the arrow's place follows the anchor's height. The bubble is measured
// 320 by 100 with the arrow above its content, so beside a panel it is 328 by 92.
TEST(BubblePlacement, BesideAPanelAtTheScreensSideTheArrowPointsSideways) {
    using Edge = BubblePlacement::ArrowEdge;
    struct Case {
        const char* name;
        QRectF anchor;
        QRectF visible;
        QRectF frame;
        qreal arrowX, arrowY;
        Edge edge;
    };
    const QRectF leftPanel(48, 0, 1392, 900);
    const QRectF rightPanel(0, 0, 1392, 900);
    const Case cases[] = {
        // Not told yet: the panel's bottom end. The bubble stands in the screen's bottom corner beside it.
        {"left panel's end", QRectF(0, 899, 48, 1), leftPanel, QRectF(50, 800, 328, 92), -26, 99.5,
         Edge::Left},
        {"right panel's end", QRectF(1392, 899, 48, 1), rightPanel, QRectF(1062, 800, 328, 92), 354, 99.5,
         Edge::Right},
        // A click on the item: centred on its height.
        {"click on a left panel", QRectF(24, 400, 1, 1), leftPanel, QRectF(50, 354.5, 328, 92), -25.5, 46,
         Edge::Left},
        {"click on a right panel", QRectF(1410, 450, 1, 1), rightPanel, QRectF(1062, 404.5, 328, 92), 348.5,
         46, Edge::Right},
        // The tray's geometry near the screen's top corner: kept 8 inside, the arrow still at the item.
        {"tray near the top", QRectF(8, 4, 32, 32), leftPanel, QRectF(50, 8, 328, 92), -26, 12, Edge::Left},
        // A right panel above a bottom one: the item near the side panel's end, the bubble kept 8 inside the
        // free area's bottom edge.
        {"right panel above a bottom one", QRectF(1400, 850, 32, 16), QRectF(0, 0, 1392, 868),
         QRectF(1062, 768, 328, 92), 354, 90, Edge::Right},
        // Top and bottom panels keep their arrows on the top and bottom edges, also near a corner.
        {"top panel's left end", QRectF(4, 0, 24, 24), QRectF(0, 24, 1440, 876), QRectF(8, 26, 320, 100), 8,
         -14, Edge::Top},
        {"bottom panel's right end", QRectF(1392, 876, 40, 24), QRectF(0, 0, 1440, 876),
         QRectF(1112, 774, 320, 100), 300, 114, Edge::Bottom},
        // A status window at the screen's left edge stands inside the free area: the bubble hangs under it.
        {"status window at the left edge", QRectF(0, 300, 40, 24), kScreen, QRectF(8, 326, 320, 100), 12, -14,
         Edge::Top},
    };
    for (const Case& c : cases) {
        const BubblePlacement placed =
            BubblePanelController::placement(c.anchor, c.visible, QSizeF(320, 100));
        EXPECT_EQ(placed.frame, c.frame) << c.name;
        EXPECT_DOUBLE_EQ(placed.arrowX, c.arrowX) << c.name;
        EXPECT_DOUBLE_EQ(placed.arrowY, c.arrowY) << c.name;
        EXPECT_EQ(placed.arrowEdge, c.edge) << c.name;
        EXPECT_TRUE(c.visible.contains(placed.frame)) << c.name;
    }
}

class BubbleController : public ::testing::Test {
protected:
    BubbleController()
        : scheduler(clock)
        , bubble(scheduler, sound, surfaces.factory(), [](const QRectF&) { return kScreen; }) {
        QObject::connect(&bubble, &BubblePanelController::closed, [this] { ++closes; });
    }

    void showToast(double dismissAfter = 4, bool interactive = false) {
        bubble.show(BubbleContent{QStringLiteral("ToastView"), {}, nullptr}, anchor, dismissAfter,
                    interactive);
    }

    ManualClock clock;
    ManualScheduler scheduler;
    RecordingSound sound;
    FakeSurfaces surfaces;
    BubblePanelController bubble;
    QRectF anchor{700, 0, 40, 24};
    int closes = 0;
};

TEST_F(BubbleController, ShowsPlacedAndRestsWhereItWasPut) {
    showToast(0, true);
    ASSERT_TRUE(surfaces.last());
    EXPECT_TRUE(bubble.isShown());
    EXPECT_EQ(surfaces.last()->placement.frame, QRectF(560, 26, 320, 120));
    EXPECT_TRUE(surfaces.last()->interactive);
    EXPECT_EQ(bubble.restingOrigin(), QPointF(560, 26));
    EXPECT_EQ(surfaces.last()->content.viewType, QStringLiteral("ToastView"));
}

TEST_F(BubbleController, WithoutAnAnchorClosesTheOldBubbleAndShowsNothing) {
    showToast();
    bubble.show(BubbleContent{QStringLiteral("ToastView"), {}, nullptr}, QRectF(), 4, false);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(surfaces.made.size(), 1u);
    EXPECT_FALSE(bubble.panel());
}

TEST_F(BubbleController, EveryCloseRunsTheHookExactlyOnce) {
    showToast(0);
    auto* first = surfaces.last();
    // A second show closes the first at once, without a fade.
    showToast(0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(first->log.last(), QStringLiteral("hide"));
    EXPECT_TRUE(bubble.isShown());

    bubble.close(true);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(surfaces.last()->log.last(), QStringLiteral("fade out"));
    EXPECT_FALSE(bubble.restingOrigin());
    // Nothing shown any more: no second call.
    bubble.close(true);
    bubble.close(false);
    EXPECT_EQ(closes, 2);
}

TEST_F(BubbleController, ClosesItselfAfterTheGivenTime) {
    showToast(5);
    scheduler.advance(4999ms);
    EXPECT_TRUE(bubble.isShown());
    scheduler.advance(1ms);
    EXPECT_FALSE(bubble.isShown());
    EXPECT_EQ(surfaces.last()->log.last(), QStringLiteral("fade out"));
    EXPECT_EQ(closes, 1);
    scheduler.advance(60s);
    EXPECT_EQ(closes, 1);
}

TEST_F(BubbleController, NoAutomaticCloseForZeroOrLess) {
    for (const double seconds : {0.0, -3.0}) {
        showToast(seconds);
        EXPECT_FALSE(bubble.hasPendingDismiss());
        scheduler.advance(3600s);
        EXPECT_TRUE(bubble.isShown()) << seconds;
    }
}

TEST_F(BubbleController, AnEarlierCloseCancelsTheAutomaticOne) {
    showToast(4);
    bubble.close(true);
    showToast(10);
    // The first bubble's 4 s pass: the second one stays.
    scheduler.advance(4s);
    EXPECT_TRUE(bubble.isShown());
    EXPECT_EQ(closes, 1);
    scheduler.advance(6s);
    EXPECT_FALSE(bubble.isShown());
    EXPECT_EQ(closes, 2);
}

TEST_F(BubbleController, NudgeShakesAroundTheRestingPlaceWithTheSound) {
    showToast(0, true);
    bubble.nudge();
    auto* surface = surfaces.last();
    EXPECT_EQ(surface->log.last(), QStringLiteral("activate"));
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0], AlertSound::funk);

    scheduler.advance(0ms);
    scheduler.advance(300ms);
    const std::vector<QPointF> expected = {{550, 26}, {569, 26}, {553, 26}, {565, 26}, {557, 26}, {560, 26}};
    EXPECT_EQ(surface->moves, expected);
}

TEST_F(BubbleController, ShakeMovesGoOnForABubbleClosedMeanwhile) {
    showToast(0, true);
    bubble.nudge();
    auto* surface = surfaces.last();
    bubble.close(true);
    scheduler.advance(300ms);
    EXPECT_EQ(surface->moves.size(), 6u);
}

TEST_F(BubbleController, NudgeWithoutABubbleDoesNothing) {
    bubble.nudge();
    showToast(0);
    bubble.close(false);
    bubble.nudge();
    scheduler.advance(1s);
    EXPECT_TRUE(sound.played.empty());
    EXPECT_TRUE(surfaces.last()->moves.empty());
}

TEST_F(BubbleController, AHookThatShowsAnotherBubbleGetsItsOwnClose) {
    // The close hook runs before the old window goes; a new bubble shown from it is the current one.
    bool reshown = false;
    QObject::disconnect(&bubble, &BubblePanelController::closed, nullptr, nullptr);
    QObject::connect(&bubble, &BubblePanelController::closed, [&] {
        ++closes;
        if (!reshown) {
            reshown = true;
            showToast(0);
        }
    });
    showToast(0);
    bubble.close(false);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(bubble.isShown());
    bubble.close(false);
    EXPECT_EQ(closes, 2);
}

} // namespace
} // namespace tavril
