/*
 * Reduces the known anchors to one rectangle, then turns that into the panel's frame and arrow
 * tip. The positioning itself is left to the reminder bubble's code, whose result is rounded to
 * whole pixels here.
 */
#include "features/panel/PanelPlacement.h"

#include "features/reminders/BubblePanelController.h"

#include <algorithm>

namespace tavril::PanelGeometry {

QRect anchorRect(const PanelAnchor& anchor, const QRect& available) {
    if (anchor.trayIcon && anchor.trayIcon->isValid() && !anchor.trayIcon->isEmpty()) {
        return *anchor.trayIcon;
    }
    // The size of one pixel makes the click point a non-empty rectangle with a middle the arrow
    // can aim at.
    if (anchor.clickPoint) {
        return QRect(*anchor.clickPoint, QSize(1, 1));
    }
    if (anchor.statusWindow && anchor.statusWindow->isValid() && !anchor.statusWindow->isEmpty()) {
        return *anchor.statusWindow;
    }
    if (anchor.panelCorner && anchor.panelCorner->isValid() && !anchor.panelCorner->isEmpty()) {
        return *anchor.panelCorner;
    }
    // QRect::right() is left + width - 1, so a free area 1920 wide from 0 gives x = 1919 - 8 - 40
    // = 1871.
    return QRect(available.right() - screenMargin - 40, available.top(), 40, 0);
}

PanelPlacement place(const QRect& anchor, const QRect& available, const QSize& size) {
    const BubblePlacement hung =
        BubblePanelController::placement(QRectF(anchor), QRectF(available), QSizeF(size));
    PanelPlacement placement;
    placement.frame = QRect(qRound(hung.frame.x()), qRound(hung.frame.y()), qRound(hung.frame.width()),
                            qRound(hung.frame.height()));
    // Measured from the rounded frame, so the tip still meets the anchor's middle: a middle at
    // 112.5 and a frame at 10 give 102.5.
    const QPointF middle = QRectF(anchor).center();
    placement.arrowX = middle.x() - placement.frame.x();
    placement.arrowY = middle.y() - placement.frame.y();
    placement.arrowEdge = hung.arrowEdge;
    placement.above = hung.arrowEdge == BubbleShape::ArrowEdge::Bottom;
    return placement;
}

} // namespace tavril::PanelGeometry
