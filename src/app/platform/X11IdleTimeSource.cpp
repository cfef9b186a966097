#include "platform/X11IdleTimeSource.h"

#include <memory>

// Xlib last: its macros (None, Bool, Status…) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace tavril {

std::optional<double> X11IdleTimeSource::read() {
    if (m_display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) {
        return std::nullopt;
    }
    const std::unique_ptr<Display, int (*)(Display*)> display(
        XOpenDisplay(m_display.isEmpty() ? nullptr : m_display.constData()), XCloseDisplay);
    if (!display) {
        return std::nullopt;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display.get(), &eventBase, &errorBase)) {
        return std::nullopt;
    }
    const std::unique_ptr<XScreenSaverInfo, int (*)(void*)> info(XScreenSaverAllocInfo(), XFree);
    if (!info || !XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info.get())) {
        return std::nullopt;
    }
    return static_cast<double>(info->idle) / 1000.0;
}

} // namespace tavril
