#pragma once

class QQuickItem;

namespace tavril {

// Brings every animation running in the item's tree to its end (an endless one is stopped). A window that
// goes off screen stops driving its animations: one left running there never ends, and the event loop then
// wakes dozens of times a second for nothing. Called as a window is hidden.
void settleAnimations(QQuickItem* root);

// Lays out the item's tree now, innermost first, so that implicit sizes are final before anything is
// measured: Qt Quick layouts otherwise settle their sizes only while the window is being drawn, and a
// wrapping text then grows its layout after the window was already sized.
void settleLayouts(QQuickItem* root);

} // namespace tavril
