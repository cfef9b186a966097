/*
 * Tells the display system from two sides: Qt's own X11 connection for the application,
 * environment variables for the desktop session.
 */
#include "platform/X11Session.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// Xlib last: its macros (None, Bool, Status…) clash with Qt's names.
#include <X11/Xlib.h>

namespace tavril {

std::optional<QByteArray> applicationX11Display() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        return std::nullopt;
    }
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return std::nullopt;
    }
    if (Display* display = x11->display()) {
        return QByteArray(XDisplayString(display));
    }
    // Connected but without an Xlib display, the name comes from the environment; if unset, the
    // result holds an empty array, not nullopt.
    return qgetenv("DISPLAY");
}

bool isWaylandSession(const QProcessEnvironment& environment) {
    // Either variable is enough, and an empty WAYLAND_DISPLAY counts as unset.
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
}

} // namespace tavril
