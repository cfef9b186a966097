/*
 * Answers read() from one Xlib connection, held with the extension check's result until
 * destruction; an open that fails leaves the pointer null, so the next call starts over.
 */
#include "platform/X11IdleTimeSource.h"

// Xlib last: its macros (None, Bool, Status…) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace tavril {

X11IdleTimeSource::X11IdleTimeSource(QByteArray display)
    : m_display(std::move(display))
    , m_connection(nullptr, XCloseDisplay) {}

X11IdleTimeSource::~X11IdleTimeSource() = default;

std::optional<double> X11IdleTimeSource::read() {
    if (!m_connection) {
        if (m_display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) {
            return std::nullopt;
        }
        m_connection.reset(XOpenDisplay(m_display.isEmpty() ? nullptr : m_display.constData()));
        if (!m_connection) {
            return std::nullopt;
        }
        int eventBase = 0;
        int errorBase = 0;
        // Asked once per connection: on a server without the extension, later reads give nullopt
        // without another query.
        m_hasExtension = XScreenSaverQueryExtension(m_connection.get(), &eventBase, &errorBase);
    }
    if (!m_hasExtension) {
        return std::nullopt;
    }
    // XFree releases the block on every return path, and is not called when the allocation gave
    // null.
    const std::unique_ptr<XScreenSaverInfo, int (*)(void*)> info(XScreenSaverAllocInfo(), XFree);
    if (!info ||
        !XScreenSaverQueryInfo(m_connection.get(), DefaultRootWindow(m_connection.get()), info.get())) {
        return std::nullopt;
    }
    // The extension counts in milliseconds: 2500 becomes 2.5 seconds.
    return static_cast<double>(info->idle) / 1000.0;
}

} // namespace tavril
