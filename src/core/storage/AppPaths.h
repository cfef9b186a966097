#pragma once

#include <QString>

namespace tavril::AppPaths {

// The application's own folder, "Tavrilon" under the user's data folder ($XDG_DATA_HOME, normally
// ~/.local/share), where every file of the application lives. Made (with its parents) on every call, so a
// folder removed while the application runs comes back; a failure to make it is left to the later reads and
// writes in it. Never cached.
QString supportDirectory();

// A file directly in the support folder.
QString supportFile(const QString& fileName);

} // namespace tavril::AppPaths
