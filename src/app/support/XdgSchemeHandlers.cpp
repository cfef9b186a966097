// GIO pulls in GLib, whose headers use "signals" as a name: include it before any Qt header.
#include <gio/gio.h>

#include "support/XdgSchemeHandlers.h"

#include <QLibrary>

namespace tavril {
namespace {

// GIO is loaded with the first question (a task opened in ClickUp), not at every start, and stays loaded
// when the QLibrary goes. Null when it cannot be loaded. GObject's own function comes through GIO's handle,
// which reaches the libraries it depends on.
struct Gio {
    decltype(&g_app_info_get_default_for_uri_scheme) defaultForUriScheme = nullptr;
    decltype(&g_object_unref) unref = nullptr;

    static const Gio* get() {
        static const Gio loaded = [] {
            Gio functions;
            QLibrary library(QStringLiteral("gio-2.0"), 0);
            library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (!library.load()) {
                qWarning("Tavrilon: no se pudo cargar GIO: %s", qPrintable(library.errorString()));
                return functions;
            }
            functions.defaultForUriScheme = reinterpret_cast<decltype(functions.defaultForUriScheme)>(
                library.resolve("g_app_info_get_default_for_uri_scheme"));
            functions.unref = reinterpret_cast<decltype(functions.unref)>(library.resolve("g_object_unref"));
            if (!functions.defaultForUriScheme || !functions.unref) {
                qWarning("Tavrilon: la GIO instalada no tiene las funciones esperadas");
                return Gio{};
            }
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
