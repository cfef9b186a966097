#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

#include <optional>

namespace tavril {

// The name of the X display the application itself is shown on (e.g. ":0"). Nothing when Qt is not on X11:
// under Wayland, or under the offscreen platform, where the X11 interface exists but has no connection.
std::optional<QByteArray> applicationX11Display();

// Whether the desktop session is a Wayland one. X11 programs there run on XWayland, which only sees the input
// that goes to X11 windows, so what it says about the keyboard and mouse is not the whole session's.
bool isWaylandSession(const QProcessEnvironment& environment);

} // namespace tavril
