#include "features/panel/PanelPlacement.h"

#include <algorithm>

namespace tavril::PanelGeometry {

QRect anchorRect(const PanelAnchor& anchor, const QRect& available) {
    if (anchor.trayIcon && anchor.trayIcon->isValid() && !anchor.trayIcon->isEmpty()) {
        return *anchor.trayIcon;
    }
    if (anchor.clickPoint) {
        return QRect(*anchor.clickPoint, QSize(1, 1));
    }
    if (anchor.statusWindow && anchor.statusWindow->isValid() && !anchor.statusWindow->isEmpty()) {
        return *anchor.statusWindow;
    }
    if (anchor.panelCorner && anchor.panelCorner->isValid() && !anchor.panelCorner->isEmpty()) {
        return *anchor.panelCorner;
    }
    return QRect(available.right() - screenMargin - 40, available.top(), 40, 0);
}

PanelPlacement place(const QRect& anchor, const QRect& available, const QSize& size) {
    const int w = size.width();
    const int h = size.height();
    const qreal middle = anchor.x() + anchor.width() / 2.0;
    int x = qRound(middle - 0.5 * w);
    if (x <= available.left() + screenMargin) {
        x = available.left() + screenMargin;
    }
    x = std::min(x, available.x() + available.width() - w - screenMargin);

    PanelPlacement placement;
    // An anchor inside the desktop's panel (a click point on its icon) lies in the strut the panel keeps
    // for itself: the panel hangs below that strut rather than over the rest of it.
    const int top = std::max(anchor.y() + anchor.height(), available.y()) + anchorGap;
    const int bottom = std::min(anchor.y(), available.y() + available.height()) - anchorGap;
    int y = top;
    if (y + h > available.y() + available.height() && bottom - h >= available.y()) {
        y = bottom - h;
        placement.above = true;
    }
    placement.frame = QRect(x, y, w, h);
    placement.arrowX = middle - x;
    return placement;
}

} // namespace tavril::PanelGeometry
