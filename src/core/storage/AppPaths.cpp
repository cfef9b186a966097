#include "storage/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace tavril::AppPaths {

QString supportDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Never fall back to a relative path: that would put the user's data wherever the process happens to run.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    const QString folder = QDir::cleanPath(base + QStringLiteral("/Tavrilon"));
    QDir().mkpath(folder);
    return folder;
}

QString supportFile(const QString& fileName) {
    return supportDirectory() + u'/' + fileName;
}

} // namespace tavril::AppPaths
