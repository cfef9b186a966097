#pragma once

#include <dlfcn.h>

namespace tavril {

// A system library loaded when first needed instead of linked: what is linked loads and relocates before
// main() at every start, even when the feature it serves is seldom used.
class LoadedLibrary {
public:
    // Opens the library by its soname; isLoaded() tells whether that worked, error() why not.
    explicit LoadedLibrary(const char* soname)
        : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
        , m_error(m_handle ? nullptr : dlerror()) {}

    bool isLoaded() const { return m_handle != nullptr; }
    const char* error() const { return m_error ? m_error : ""; }

    // Sets the pointer to the library's function of that name; false (and null) when it has none.
    template <typename Function>
    bool find(Function*& function, const char* name) const {
        function = m_handle ? reinterpret_cast<Function*>(dlsym(m_handle, name)) : nullptr;
        return function != nullptr;
    }

private:
    // Never closed: the functions found stay in use for the life of the process.
    void* m_handle;
    const char* m_error;
};

} // namespace tavril
