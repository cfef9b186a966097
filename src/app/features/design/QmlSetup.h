#pragma once

class QQmlEngine;

namespace tavril {

// The import URI of the application's QML module (types, views and shared pieces).
inline constexpr const char* kQmlModuleUri = "Tavrilon";

// Makes the application's QML module visible to an engine. Every QML engine of the application, and of the
// tests, goes through here before it loads anything that imports Tavrilon.
void prepareQmlEngine(QQmlEngine& engine);

} // namespace tavril
