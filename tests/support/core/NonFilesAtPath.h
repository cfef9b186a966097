#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

namespace tavril::testing {

// What can stand at a file's path and is not a regular file, for tests that hold every reader and writer to
// one rule: such a thing is never read through, written through, replaced or removed by a save.
struct NonFileAtPath {
    const char* what;
    // How messages and log lines name it.
    QString description;
    // Puts it at the path; false when this machine cannot make it (a device needs root).
    std::function<bool(const QString& path)> make;
    // It is still there as made, and whatever it leads to is as it was.
    std::function<bool(const QString& path)> untouched;
};

namespace detail {

// Where links point: outside the test's own folder, so its listing shows only the link.
inline QString linkTarget(const QString& name) {
    static QTemporaryDir targets;
    return targets.filePath(name);
}

inline bool lstatAt(const QString& path, struct stat& status) {
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace detail

inline QList<NonFileAtPath> nonFilesAtPath() {
    using detail::linkTarget;
    using detail::lstatAt;
    // The null device's numbers: whatever went wrong, writing to it would lose nothing.
    static const dev_t nullDevice = makedev(1, 3);
    return {
        {"a link to another file (as to /dev/zero)", QStringLiteral("es un enlace simbólico"),
         [](const QString& path) {
             const QString target = linkTarget(QUuid::createUuid().toString(QUuid::WithoutBraces));
             {
                 QFile file(target);
                 if (!file.open(QIODevice::WriteOnly) || file.write("kept") != 4) {
                     return false;
                 }
             }
             return QFile::link(target, path);
         },
         [](const QString& path) {
             const QString target = QFile::symLinkTarget(path);
             QFile file(target);
             return QFileInfo(path).isSymLink() && file.open(QIODevice::ReadOnly) && file.readAll() == "kept";
         }},
        {"a link to nothing", QStringLiteral("es un enlace simbólico"),
         [](const QString& path) {
             return QFile::link(linkTarget(QUuid::createUuid().toString(QUuid::WithoutBraces)), path);
         },
         [](const QString& path) {
             // Nothing was made through it.
             struct stat status {};
             return QFileInfo(path).isSymLink() && !lstatAt(QFile::symLinkTarget(path), status);
         }},
        {"a FIFO", QStringLiteral("no es un archivo normal"),
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         [](const QString& path) {
             struct stat status {};
             return lstatAt(path, status) && S_ISFIFO(status.st_mode);
         }},
        {"a folder", QStringLiteral("es una carpeta"),
         [](const QString& path) {
             QFile inside(path + QStringLiteral("/keep"));
             return QDir().mkpath(path) && inside.open(QIODevice::WriteOnly) && inside.write("kept") == 4;
         },
         [](const QString& path) {
             QFile inside(path + QStringLiteral("/keep"));
             return QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() &&
                    inside.open(QIODevice::ReadOnly) && inside.readAll() == "kept" &&
                    QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot) == QStringList{QStringLiteral("keep")};
         }},
        {"a device", QStringLiteral("no es un archivo normal"),
         [](const QString& path) {
             return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, nullDevice) == 0;
         },
         [](const QString& path) {
             struct stat status {};
             return lstatAt(path, status) && S_ISCHR(status.st_mode) && status.st_rdev == nullDevice;
         }},
    };
}

} // namespace tavril::testing
