/*
 * Stores each named look as PNG files, one per size in a hicolor tree plus a flat copy of the
 * largest, and describes the tree once in an index.theme. A name is remembered only after all its
 * files were written, so a repeated call costs nothing and a failed one is tried again in full.
 * Files are put in place through QSaveFile, so a reader finds either the old content or the
 * complete new one.
 */
#include "features/statusitem/StatusItemIconFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace tavril {

namespace {

Q_LOGGING_CATEGORY(lcIconFiles, "tavrilon.statusicon")

QString sizeFolder(int size) {
    // Both markers take the same number: 22 gives "22x22".
    return QStringLiteral("%1x%1").arg(size);
}

} // namespace

StatusItemIconFiles::StatusItemIconFiles()
    : StatusItemIconFiles(defaultFolder()) {}

StatusItemIconFiles::StatusItemIconFiles(QString folder)
    : m_folder(std::move(folder)) {}

QString StatusItemIconFiles::defaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable that names a folder which does not exist counts as unset.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(QStringLiteral("tavrilon-icons"));
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Tavrilon/icons"));
}

QString StatusItemIconFiles::flatFile(const QString& name) const {
    return QDir(m_folder).filePath(name + QStringLiteral(".png"));
}

bool StatusItemIconFiles::write(const QString& name, const QList<QImage>& images) {
    if (m_written.contains(name)) {
        return true;
    }
    // The search for the largest image below dereferences its result, so the list must not be
    // empty. An empty folder name would make QDir mean the current directory.
    if (images.isEmpty() || name.isEmpty() || m_folder.isEmpty()) {
        return false;
    }
    const QDir root(m_folder);
    if (!root.mkpath(QStringLiteral("."))) {
        qCWarning(lcIconFiles) << "Tavrilon: no se pudo crear la carpeta de iconos" << m_folder;
        return false;
    }
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QList<int> sizes;
    bool ok = true;
    for (const QImage& image : images) {
        const int size = image.width();
        sizes.append(size);
        const QString folder = QStringLiteral("hicolor/") + sizeFolder(size) + QStringLiteral("/apps");
        // The earlier result stands last in the chain so that a failure at one size does not
        // short-circuit the writing of the others.
        ok = root.mkpath(folder) &&
             writeFile(root.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png")), image) && ok;
    }
    const auto largest =
        std::max_element(images.cbegin(), images.cend(),
                         [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
    ok = writeFile(flatFile(name), *largest) && ok;

    if (!m_themeWritten) {
        // Where no hicolor theme is installed, the folders above are known from this description.
        std::sort(sizes.begin(), sizes.end());
        QString theme = QStringLiteral("[Icon Theme]\nName=Hicolor\nComment=Tavrilon\nDirectories=");
        QStringList folders;
        for (const int size : std::as_const(sizes)) {
            folders << sizeFolder(size) + QStringLiteral("/apps");
        }
        theme += folders.join(QLatin1Char(',')) + QLatin1Char('\n');
        for (const int size : std::as_const(sizes)) {
            theme += QStringLiteral("\n[%1/apps]\nSize=%2\nContext=Applications\nType=Fixed\n")
                         .arg(sizeFolder(size))
                         .arg(size);
        }
        const QString path = root.filePath(QStringLiteral("hicolor/index.theme"));
        if (QFileInfo(path).isSymLink() || (QFileInfo::exists(path) && !QFileInfo(path).isFile())) {
            QFile::remove(path);
        }
        QSaveFile file(path);
        // The flag stays false when any step fails, so the next new look writes the description
        // again.
        m_themeWritten = file.open(QIODevice::WriteOnly) && file.write(theme.toUtf8()) >= 0 && file.commit();
        ok = m_themeWritten && ok;
    }
    if (!ok) {
        qCWarning(lcIconFiles) << "Tavrilon: no se pudieron escribir los iconos en" << m_folder;
        return false;
    }
    m_written.insert(name);
    return true;
}

bool StatusItemIconFiles::writeFile(const QString& path, const QImage& image) {
    // Only a plain file of our own is replaced: whatever else stands there (a link put there by someone
    // else) goes first, so that nothing is written through it.
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        if (!QFile::remove(path)) {
            return false;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding into memory first means that a failed encoding leaves the existing file alone, and
    // gives a byte count to check the write against.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return false;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace tavril
