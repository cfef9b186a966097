/*
 * Creates a tree of folders under a fresh temporary root, points the process's environment
 * variables at them and then publishes the object through a global pointer, which is null before
 * construction and after destruction.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace tavril::testing {
namespace {
TestEnvironment* g_instance = nullptr;

// Creates missing parent folders too, and replaces any value the variable inherited. Without
// permissions given, the folder keeps the ones it was created with.
void setFolder(const char* variable, const QString& path, QFile::Permissions permissions = {}) {
    QDir().mkpath(path);
    if (permissions) {
        QFile::setPermissions(path, permissions);
    }
    ::setenv(variable, QFile::encodeName(path).constData(), 1);
}
} // namespace

TestEnvironment::TestEnvironment()
    : m_root(QDir::tempPath() + QStringLiteral("/tavrilon-test-XXXXXX")) {
    const QString root = m_root.path();
    setFolder("HOME", root + QStringLiteral("/home"));
    setFolder("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
    setFolder("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
    setFolder("XDG_CACHE_HOME", root + QStringLiteral("/home/.cache"));
    setFolder("XDG_STATE_HOME", root + QStringLiteral("/home/.local/state"));
    // The runtime folder must be open to its owner alone (0700), which Qt checks before using it.
    setFolder("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only the test's own folders count as data and config folders.
    ::setenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/share")).constData(), 1);
    ::setenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/etc")).constData(), 1);
    ::unsetenv("TAVRILON_CLICKUP_API");
    g_instance = this;
}

TestEnvironment::~TestEnvironment() {
    g_instance = nullptr;
}

TestEnvironment* TestEnvironment::instance() {
    return g_instance;
}

} // namespace tavril::testing
