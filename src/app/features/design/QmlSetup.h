#pragma once

class QQmlEngine;
class QQuickWindow;

namespace tavril {

// The import URI of the application's QML module (types, views and shared pieces).
inline constexpr const char* kQmlModuleUri = "Tavrilon";

// Makes the application's QML module visible to an engine. Every QML engine of the application, and of the
// tests, goes through here before it loads anything that imports Tavrilon.
void prepareQmlEngine(QQmlEngine& engine);

// Gives every control of the window the desktop's colours. Qt Quick Controls take theirs from the style's own
// theme, which falls back to the style's light palette wherever the Qt platform theme hands none over, while
// the windows and `Design` follow the application's palette: on a dark desktop the buttons and switches
// then stood light among dark cards. Every window of the application goes through here once it is made.
void followDesktopPalette(QQuickWindow& window);

} // namespace tavril
