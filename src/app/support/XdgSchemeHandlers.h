#pragma once

#include <QString>

namespace tavril {

// Whether some installed application handles a URL scheme ("x-scheme-handler/" + scheme), asked of GIO's
// default-handler lookup, the one desktops and xdg-open go by: the defaults and associations of the
// mimeapps.list files, then the applications the desktop database (mimeinfo.cache) lists for the scheme.
// Entries that are hidden, removed by a mimeapps.list, or whose TryExec or Exec program is missing do not
// count. GIO is loaded with the first question; without it no scheme has a handler. GIO keeps what it read
// and reads a folder again once it sees a change there, so a file written a moment ago may not count yet.
bool hasXdgSchemeHandler(const QString& scheme);

} // namespace tavril
