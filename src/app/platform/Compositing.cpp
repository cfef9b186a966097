#include "platform/Compositing.h"

#include <QGuiApplication>
#include <QPolygonF>
#include <QQuickWindow>
#include <QRegion>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

// Xlib last: its macros (None, Bool, Status…) clash with Qt's names.
#include <X11/Xlib.h>

namespace tavril {
namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

std::optional<bool> compositingOverride;

} // namespace

void overrideCompositingManager(std::optional<bool> running) {
    compositingOverride = running;
}

bool compositingManagerRunning() {
    if (compositingOverride) {
        return *compositingOverride;
    }
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        return true;
    }
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return true;
    }
    Display* display = x11->display();
    const int screen = display ? DefaultScreen(display) : 0;
    // The atom is interned once per screen number: the name never changes while the process runs.
    static int internedFor = -1;
    static xcb_atom_t selection = XCB_NONE;
    if (internedFor != screen) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<quint16>(name.size()), name.constData()),
            nullptr));
        if (!atom) {
            return true;
        }
        selection = atom->atom;
        internedFor = screen;
    }
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

bool shapeWhereNotComposited(QQuickWindow& window, const QPainterPath& outline, bool composited) {
    if (composited || outline.isEmpty()) {
        if (!window.mask().isEmpty()) {
            window.setMask(QRegion());
        }
        return false;
    }
    // The X shape is a set of whole pixels: the body and the arrow are separate polygons of one outline.
    QRegion region;
    for (const QPolygonF& polygon : outline.toFillPolygons()) {
        region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    }
    window.setMask(region);
    return true;
}

} // namespace tavril
