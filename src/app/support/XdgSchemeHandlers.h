#pragma once

#include <QString>

namespace tavril {

// Whether some installed application declares itself the handler of a URL scheme ("x-scheme-handler/"
// + scheme), as the freedesktop.org MIME-applications rules read it: associations in the mimeapps.list
// files of the XDG config and data folders, and the MimeType lists of the desktop entries in the XDG
// applications folders. Entries that are hidden, removed by a mimeapps.list or whose TryExec program is
// missing do not count. Reads the files afresh on every call.
bool hasXdgSchemeHandler(const QString& scheme);

} // namespace tavril
