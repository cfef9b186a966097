// GIO pulls in GLib, whose headers use "signals" as a name: include it before any Qt header.
#include <gio/gio.h>

#include "support/XdgSchemeHandlers.h"

#include "support/LazyLibrary.h"

namespace tavril {
namespace {

// GIO is loaded with the first question (a task opened in ClickUp), not at every start. Null when it cannot
// be loaded. GObject's own function comes through GIO's handle, which reaches the libraries it depends on.
struct Gio {
    decltype(&g_app_info_get_default_for_uri_scheme) defaultForUriScheme = nullptr;
    decltype(&g_object_unref) unref = nullptr;

    static const Gio* get() {
        static const Gio loaded = [] {
            Gio functions;
            loadLibrary(
                QStringLiteral("gio-2.0"), 0,
                {librarySymbol(functions.defaultForUriScheme, "g_app_info_get_default_for_uri_scheme"),
                 librarySymbol(functions.unref, "g_object_unref")},
                "GIO");
            return functions;
        }();
        return loaded.unref ? &loaded : nullptr;
    }
};

} // namespace

bool hasXdgSchemeHandler(const QString& scheme) {
    if (scheme.isEmpty()) {
        return false;
    }
    const Gio* const gio = Gio::get();
    if (!gio) {
        return false;
    }
    GAppInfo* const handler = gio->defaultForUriScheme(scheme.toUtf8().constData());
    if (!handler) {
        return false;
    }
    gio->unref(handler);
    return true;
}

} // namespace tavril
