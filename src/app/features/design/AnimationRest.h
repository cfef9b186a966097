#pragma once

class QQuickItem;

namespace tavril {

// Brings every animation running in the item's tree to its end (an endless one is stopped). A window that
// goes off screen stops driving its animations: one left running there never ends, and the event loop then
// wakes dozens of times a second for nothing. Called as a window is hidden.
void settleAnimations(QQuickItem* root);

} // namespace tavril
