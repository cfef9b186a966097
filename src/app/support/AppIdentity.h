#pragma once

namespace tavril {

// The application's reverse-domain name. It also names the keyring items' schema, so changing it would
// orphan every stored token.
inline constexpr char kAppId[] = "io.tavrilon.Tavrilon";

// The folder name under the XDG config and data folders.
inline constexpr char kAppFolderName[] = "Tavrilon";

} // namespace tavril
