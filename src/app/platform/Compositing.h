#pragma once

#include <QPainterPath>

#include <optional>

class QQuickWindow;

namespace tavril {

// Whether a compositing manager runs on the application's X screen: some client owns the selection
// `_NET_WM_CM_S<screen>`. Without one, the see-through pixels of a window show as black. Asked again at each
// call (one round trip), so a compositor started or stopped since is seen at the next showing. Anywhere but
// on X11 (Wayland, the offscreen platform) the answer is yes: windows there are always composited.
bool compositingManagerRunning();

// Where there is no display to ask (the offscreen platform), tests stand in a desktop with or without a
// compositor; std::nullopt asks the display again.
void overrideCompositingManager(std::optional<bool> running);

// Makes a window whose background is see-through fit where no compositor runs: shaped to the outline (in the
// window's coordinates), so the corners outside it show what lies beneath rather than black. With a
// compositor the window keeps no shape. Returns whether the window was shaped.
bool shapeWhereNotComposited(QQuickWindow& window, const QPainterPath& outline, bool composited);

} // namespace tavril
