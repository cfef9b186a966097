#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <initializer_list>

namespace tavril {

// One function to find in a library loaded at run time: its name and where its address goes.
struct LibrarySymbol {
    const char* name;
    std::function<void(QFunctionPointer)> store;
};

// The function pointer `slot` receives the address found for `name`.
template <typename Function>
LibrarySymbol librarySymbol(Function*& slot, const char* name) {
    return {name, [&slot](QFunctionPointer found) { slot = reinterpret_cast<Function*>(found); }};
}

// Loads a library that only some uses need (the keyring, a sound, a scheme handler) when the first of them
// comes rather than at every start, and finds its functions. `name` and `majorVersion` pick the file as
// QLibrary does ("secret-1" and 0 is libsecret-1.so.0). All or nothing: when the library does not load or
// lacks one of the functions, every slot is left null, and when `what` names it for the user the log says
// which of the two happened; a library that may well be missing passes none and stays silent. The library
// stays loaded for the life of the process, as the functions found stay in use.
bool loadLibrary(const QString& name, int majorVersion, std::initializer_list<LibrarySymbol> symbols,
                 const char* what = nullptr);

} // namespace tavril
