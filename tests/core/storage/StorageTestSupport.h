#pragma once

#include "FileSizeLimit.h"
#include "ManualClock.h"
#include "NonFilesAtPath.h"
#include "models/TimeEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tavril::testing {

inline QDateTime utcAt(int hour, int minute = 0, int second = 0, int msec = 0) {
    return QDateTime(QDate(2024, 5, 6), QTime(hour, minute, second, msec), QTimeZone::utc());
}

// A present date that no stored text can say: a time of day without a day. (A null date reads as absent.)
inline QDateTime unstorableDate() {
    return QDateTime(QDate(), QTime(9, 0), QTimeZone::utc());
}

inline QUuid entryUuid(int n) {
    return QUuid::fromString(QStringLiteral("AAAAAAAA-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline TimeEntry makeEntry(int n, QDateTime start, std::optional<QDateTime> end = std::nullopt) {
    return {.id = entryUuid(n),
            .task = {.id = QStringLiteral("local-%1").arg(n), .name = QStringLiteral("Tarea %1").arg(n)},
            .start = std::move(start),
            .end = std::move(end),
            .origin = EntryOrigin::menuBar};
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What can stand at a stored file's path, for tests that hold two ways of reading to every case alike.
struct FileAtPath {
    const char* what;
    // Written as the file; none leaves nothing there, or a folder.
    std::optional<QByteArray> content;
    bool folder = false;

    void placeAt(const QString& path) const {
        if (content) {
            writeBytes(path, *content);
        } else if (folder) {
            QDir().mkpath(path);
        }
    }
};

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// A fresh temporary folder per test and a clock pinned at 2026-03-02 09:00:00 UTC.
class StorageTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_dir.filePath(name); }
    QStringList filesInFolder() const {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
};

} // namespace tavril::testing
