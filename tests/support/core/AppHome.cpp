/*
 * Builds the temporary home's folders on construction, then hands out files and an environment
 * that point into it. The constructor, `dataFolder` and `environment` spell the same folder names
 * separately, so a change to one has to be made in the others.
 */
#include "AppHome.h"

#include <QDir>
#include <QFile>

namespace tavril::testing {

AppHome::AppHome() {
    if (!m_dir.isValid()) {
        return;
    }
    const QString runtime = m_dir.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // The XDG specification wants the runtime folder open to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dataFolder());
}

QString AppHome::dataFolder() const {
    return m_dir.path() + QStringLiteral("/data/Tavrilon");
}

bool AppHome::writeData(const QString& name, const QByteArray& contents) const {
    QFile file(dataFolder() + QLatin1Char('/') + name);
    // The write is buffered, so a full disk may show only at the flush; both results count towards
    // success.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush();
}

QProcessEnvironment AppHome::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path() + QStringLiteral("/runtime"));
    return environment;
}

} // namespace tavril::testing
