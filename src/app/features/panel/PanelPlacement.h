#pragma once

#include "features/design/BubbleShape.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace tavril {

// What the panel hangs from, as well as the desktop lets us know it: the tray icon's geometry (not every
// tray reports one), the point of the click that opened it, the status window standing in for the tray, and
// where the desktop's panel keeps the tray when none of these is known (DesktopPanels::panelCorner).
struct PanelAnchor {
    std::optional<QRect> trayIcon;
    std::optional<QPoint> clickPoint;
    std::optional<QRect> statusWindow;
    std::optional<QRect> panelCorner = std::nullopt;
};

// Where the panel goes on screen, and where its arrow's tip points from its top left corner.
struct PanelPlacement {
    QRect frame;
    qreal arrowX = 0;
    qreal arrowY = 0;
    // No room below the anchor: the panel opens above it, its arrow on the bottom edge.
    bool above = false;
    // The edge that carries the arrow: a side when the panel stands beside a desktop panel at the screen's
    // left or right.
    BubbleShape::ArrowEdge arrowEdge = BubbleShape::ArrowEdge::Top;

    bool operator==(const PanelPlacement&) const = default;
};

namespace PanelGeometry {

// The margin kept from the screen's sides, and the gap between the anchor and the panel.
inline constexpr int screenMargin = 8;
inline constexpr int anchorGap = 2;

// The rectangle to hang from: the tray icon when its geometry is known, else the click point, else the
// status window, else the desktop panel's corner, else a point at the top right of the free area.
QRect anchorRect(const PanelAnchor& anchor, const QRect& available);

// The reminder bubble's placement (BubblePanelController::placement), whole pixels: centred under the
// anchor, kept 8 inside the free area's sides (the right side wins when both cannot hold), its top 2 below
// the anchor's bottom; above the anchor, its bottom 2 above it, when the free area has no room below; beside
// a desktop panel at the screen's left or right, 2 from it, its arrow on the side facing it (the arrow's
// room, included in `size` on the top or bottom edge, goes to that side). An anchor in a desktop panel's
// strut counts as reaching the free area's edge, so the panel never covers the desktop's panel.
PanelPlacement place(const QRect& anchor, const QRect& available, const QSize& size);

} // namespace PanelGeometry
} // namespace tavril
