#include "features/panel/PanelPlacement.h"
#include "features/reminders/BubblePanelController.h"
#include "platform/WindowPlacement.h"

#include <QList>
#include <QRect>

#include <optional>
#include <ostream>
#include <utility>

#include <gtest/gtest.h>

using tavril::BubblePanelController;
using tavril::PanelCorner;
using tavril::ReservedStrip;
using tavril::ScreenArea;
using tavril::ScreenEdge;
namespace DesktopPanels = tavril::DesktopPanels;
namespace PanelGeometry = tavril::PanelGeometry;

namespace {

const QRect kScreen(0, 0, 1280, 800);

struct Case {
    const char* name;
    QList<ScreenArea> screens;
    int primary;
    QList<ReservedStrip> strips;
    // Where things hang from, which edge holds the panel and whether a bubble stands under the anchor.
    QRect anchor;
    std::optional<ScreenEdge> edge;
    bool arrowUp;
    int screen;
    // The strip of the panel the bubble must leave uncovered (empty: none).
    QRect panel;
};

// Two screens side by side, the second one smaller and set lower than the root window's bottom: a bottom
// strut of 86 (from the root's bottom edge) keeps the second screen's last 30 rows.
const QRect kLeftScreen(0, 0, 1920, 1080);
const QRect kRightScreen(1920, 0, 1280, 1024);

const QList<Case> kCases = {
    {"BottomPanelFromTheWorkArea",
     {{kScreen, QRect(0, 0, 1280, 770)}},
     0,
     {},
     QRect(1232, 770, 40, 30),
     ScreenEdge::bottom,
     false,
     0,
     QRect(0, 770, 1280, 30)},
    {"TopPanelFromTheWorkArea",
     {{kScreen, QRect(0, 26, 1280, 774)}},
     0,
     {},
     QRect(1232, 0, 40, 26),
     ScreenEdge::top,
     true,
     0,
     QRect(0, 0, 1280, 26)},
    {"LeftPanelTheBubbleStandsBesideItsBottomEnd",
     {{kScreen, QRect(48, 0, 1232, 800)}},
     0,
     {},
     QRect(0, 799, 48, 1),
     ScreenEdge::left,
     false,
     0,
     QRect(0, 0, 48, 800)},
    {"RightPanelTheBubbleStandsBesideItsBottomEnd",
     {{kScreen, QRect(0, 0, 1232, 800)}},
     0,
     {},
     QRect(1232, 799, 48, 1),
     ScreenEdge::right,
     false,
     0,
     QRect(1232, 0, 48, 800)},
    {"NoReservedStripTheTopRightCornerOfTheScreen",
     {{kScreen, kScreen}},
     0,
     {},
     QRect(1232, 0, 40, 1),
     std::nullopt,
     true,
     0,
     QRect()},
    {"TopAndBottomPanelsTheTrayIsInTheTopOne",
     {{kScreen, QRect(0, 26, 1280, 744)}},
     0,
     {},
     QRect(1232, 0, 40, 26),
     ScreenEdge::top,
     true,
     0,
     QRect(0, 0, 1280, 26)},
    {"ADockStrutWithoutAWindowManagerComputingTheWorkArea",
     {{kScreen, kScreen}},
     0,
     {{ScreenEdge::bottom, QRect(1000, 776, 280, 24)}},
     QRect(1232, 776, 40, 24),
     ScreenEdge::bottom,
     false,
     0,
     QRect(1000, 776, 280, 24)},
    {"TwoScreensThePanelIsOnTheSecondOne",
     {{kLeftScreen, kLeftScreen}, {kRightScreen, kRightScreen}},
     0,
     {{ScreenEdge::bottom, QRect(1920, 994, 1280, 86)}},
     QRect(3152, 994, 40, 30),
     ScreenEdge::bottom,
     false,
     1,
     QRect(1920, 994, 1280, 30)},
    {"TwoScreensWithPanelsThePrimaryOnesWins",
     {{kLeftScreen, kLeftScreen}, {kRightScreen, kRightScreen}},
     1,
     {{ScreenEdge::bottom, QRect(0, 1050, 1920, 30)}, {ScreenEdge::bottom, QRect(1920, 994, 1280, 86)}},
     QRect(3152, 994, 40, 30),
     ScreenEdge::bottom,
     false,
     1,
     QRect(1920, 994, 1280, 30)},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class PanelCornerTest : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(PanelCornerTest, HangsAgainstThePanelThatHoldsTheTray) {
    const Case& c = GetParam();
    const PanelCorner corner = DesktopPanels::panelCorner(c.screens, c.primary, c.strips);
    EXPECT_EQ(corner.anchor, c.anchor);
    EXPECT_EQ(corner.edge, c.edge);
    EXPECT_EQ(corner.arrowUp, c.arrowUp);
    EXPECT_EQ(corner.screen, c.screen);

    // The bubble and the main panel hung from it stand on that screen's free part, in its corner next to the
    // panel, pointing at the panel, without covering it: beside a side panel, pointing sideways at it from
    // the free area's bottom corner, 2 points from the panel and 8 above the free bottom edge.
    const QRect free = DesktopPanels::freeArea(c.screens.at(c.screen), c.strips);
    const QSize size(320, 140);
    const tavril::BubblePlacement bubble =
        BubblePanelController::placement(QRectF(corner.anchor), QRectF(free), QSizeF(size));
    const QRect bubbleFrame = bubble.frame.toRect();
    const tavril::PanelPlacement panel = PanelGeometry::place(corner.anchor, free, size);
    using Edge = tavril::BubblePlacement::ArrowEdge;
    const Edge bubbleEdge = c.edge == ScreenEdge::left    ? Edge::Left
                            : c.edge == ScreenEdge::right ? Edge::Right
                            : c.arrowUp                   ? Edge::Top
                                                          : Edge::Bottom;
    EXPECT_EQ(bubble.arrowEdge, bubbleEdge);
    const bool sideways = bubbleEdge == Edge::Left || bubbleEdge == Edge::Right;
    // The main panel stands where the bubble would, its arrow on the same edge.
    EXPECT_EQ(panel.arrowEdge, bubble.arrowEdge);
    if (!sideways) {
        EXPECT_EQ(!panel.above, c.arrowUp);
    }
    for (const QRect& frame : {bubbleFrame, panel.frame}) {
        EXPECT_TRUE(free.contains(frame)) << frame.x() << "," << frame.y();
        EXPECT_FALSE(frame.intersects(c.panel));
        if (sideways) {
            EXPECT_EQ(free.bottom() - frame.bottom(), 8);
            if (bubbleEdge == Edge::Left) {
                EXPECT_EQ(frame.left(), free.left() + 2);
            } else {
                EXPECT_EQ(frame.right(), free.right() - 2);
            }
            continue;
        }
        if (c.arrowUp) {
            EXPECT_LE(frame.top() - free.top(), 3);
        } else {
            EXPECT_LE(free.bottom() - frame.bottom(), 3);
        }
        if (c.edge == ScreenEdge::left) {
            EXPECT_EQ(frame.left(), free.left() + 8);
        } else {
            EXPECT_EQ(frame.right(), free.right() - 8);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, PanelCornerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(PanelStrut, EachSideOfAStrutIsAStripOfTheRootWindow) {
    const QSize root(3200, 1080);
    // A partial strut: the bottom 86 rows between x 1920 and 3199, the left 48 columns between y 100 and
    // 599.
    EXPECT_EQ(DesktopPanels::stripsOfStrut({48, 0, 0, 86, 100, 599, 0, 0, 0, 0, 1920, 3199}, root),
              (QList<ReservedStrip>{{ScreenEdge::left, QRect(0, 100, 48, 500)},
                                    {ScreenEdge::bottom, QRect(1920, 994, 1280, 86)}}));
    // The old four-value strut, and a partial one with no span: the whole side.
    EXPECT_EQ(DesktopPanels::stripsOfStrut({0, 30, 24, 0}, root),
              (QList<ReservedStrip>{{ScreenEdge::right, QRect(3170, 0, 30, 1080)},
                                    {ScreenEdge::top, QRect(0, 0, 3200, 24)}}));
    EXPECT_EQ(DesktopPanels::stripsOfStrut({0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0}, root),
              (QList<ReservedStrip>{{ScreenEdge::top, QRect(0, 0, 3200, 24)}}));
    // Nothing kept, too few values, or a strip thicker than the root: nothing, or the root's size.
    EXPECT_TRUE(DesktopPanels::stripsOfStrut({0, 0, 0, 0}, root).isEmpty());
    EXPECT_TRUE(DesktopPanels::stripsOfStrut({0, 30}, root).isEmpty());
    EXPECT_EQ(DesktopPanels::stripsOfStrut({0, 0, 0, 5000}, QSize(100, 50)),
              (QList<ReservedStrip>{{ScreenEdge::bottom, QRect(0, 0, 100, 50)}}));
}
