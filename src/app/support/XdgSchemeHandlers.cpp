#include "support/XdgSchemeHandlers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

namespace tavril {
namespace {

using Groups = QHash<QString, QHash<QString, QString>>;

// The groups and keys of an INI-like freedesktop file. Localised keys ("Name[es]") are kept as written,
// which is harmless: we only read unlocalised ones.
Groups readKeyFile(const QString& path) {
    Groups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return groups;
    }
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || group.isEmpty()) {
            continue;
        }
        groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList splitList(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty()) {
            items.append(trimmed);
        }
    }
    return items;
}

QStringList desktopNames() {
    QStringList names;
    for (const QString& name :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        names.append(name.toLower());
    }
    return names;
}

// mimeapps.list files from the most to the least important.
QStringList mimeAppsLists() {
    const QStringList desktops = desktopNames();
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops) {
            files.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        }
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

struct DesktopEntry {
    QStringList mimeTypes;
    bool usable = false;
};

bool tryExecFound(const QString& tryExec) {
    if (tryExec.isEmpty()) {
        return true;
    }
    if (QFileInfo(tryExec).isAbsolute()) {
        return QFileInfo(tryExec).isExecutable();
    }
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

DesktopEntry readDesktopEntry(const QString& path) {
    const Groups groups = readKeyFile(path);
    const auto group = groups.constFind(QStringLiteral("Desktop Entry"));
    DesktopEntry entry;
    if (group == groups.constEnd()) {
        return entry;
    }
    const QHash<QString, QString>& keys = group.value();
    entry.mimeTypes = splitList(keys.value(QStringLiteral("MimeType")));
    entry.usable = keys.value(QStringLiteral("Hidden")) != QLatin1String("true") &&
                   tryExecFound(keys.value(QStringLiteral("TryExec")));
    return entry;
}

// Every installed desktop entry by desktop id ("sub/app.desktop" has the id "sub-app.desktop"); the first
// folder that holds an id wins, as the XDG rules say.
QHash<QString, QString> installedDesktopFiles() {
    QHash<QString, QString> files;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QDir base(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = base.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!files.contains(id)) {
                files.insert(id, path);
            }
        }
    }
    return files;
}

} // namespace

bool hasXdgSchemeHandler(const QString& scheme) {
    if (scheme.isEmpty()) {
        return false;
    }
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    const QHash<QString, QString> installed = installedDesktopFiles();
    QHash<QString, DesktopEntry> entries;
    const auto entryFor = [&](const QString& id) -> const DesktopEntry* {
        const auto file = installed.constFind(id);
        if (file == installed.constEnd()) {
            return nullptr;
        }
        auto cached = entries.find(id);
        if (cached == entries.end()) {
            cached = entries.insert(id, readDesktopEntry(file.value()));
        }
        return &cached.value();
    };

    QSet<QString> removed;
    for (const QString& list : mimeAppsLists()) {
        const Groups groups = readKeyFile(list);
        for (const char* name : {"Default Applications", "Added Associations"}) {
            for (const QString& id : splitList(groups.value(QLatin1String(name)).value(mimeType))) {
                const DesktopEntry* entry = removed.contains(id) ? nullptr : entryFor(id);
                if (entry && entry->usable) {
                    return true;
                }
            }
        }
        for (const QString& id :
             splitList(groups.value(QStringLiteral("Removed Associations")).value(mimeType))) {
            removed.insert(id);
        }
    }

    for (auto it = installed.constBegin(); it != installed.constEnd(); ++it) {
        if (removed.contains(it.key())) {
            continue;
        }
        const DesktopEntry* entry = entryFor(it.key());
        if (entry && entry->usable && entry->mimeTypes.contains(mimeType, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace tavril
