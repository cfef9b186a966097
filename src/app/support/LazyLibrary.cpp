/*
 * Loads a shared library and passes each function's address to its store callback in one pass over
 * the list. Each failure path resets every slot, so a caller can test any one slot to learn
 * whether all were found.
 */
#include "support/LazyLibrary.h"

#include <QLibrary>

namespace tavril {

bool loadLibrary(const QString& name, int majorVersion, std::initializer_list<LibrarySymbol> symbols,
                 const char* what) {
    const auto clear = [&symbols] {
        for (const LibrarySymbol& symbol : symbols) {
            symbol.store(nullptr);
        }
    };
    // The QLibrary going out of scope leaves the library loaded: only an explicit unload() would unload it.
    QLibrary library(name, majorVersion);
    // Binds every symbol now, so an unresolved one fails load() here rather than at a later call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        if (what) {
            qWarning("Tavrilon: no se pudo cargar %s: %s", what, qPrintable(library.errorString()));
        }
        clear();
        return false;
    }
    for (const LibrarySymbol& symbol : symbols) {
        const QFunctionPointer found = library.resolve(symbol.name);
        if (!found) {
            if (what) {
                qWarning("Tavrilon: la %s instalada no tiene las funciones esperadas", what);
            }
            clear();
            return false;
        }
        symbol.store(found);
    }
    return true;
}

} // namespace tavril
