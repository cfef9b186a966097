#include "support/ActivityLog.h"

#include "ManualClock.h"
#include "NonFilesAtPath.h"
#include "core/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavril {
namespace {

class ActivityLogTest : public ::testing::Test {
protected:
    QByteArray content() const {
        QFile file(log.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QList<QByteArray> lines() const { return content().split('\n'); }
    void replaceContent(const QByteArray& bytes) {
        QDir().mkpath(folder);
        QFile file(log.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir{testing::TestEnvironment::instance()->root() + QStringLiteral("/log-XXXXXX")};
    // Not there yet: the first write makes it.
    QString folder = dir.path() + QStringLiteral("/Tavrilon");
    testing::ManualClock clock{QDateTime(QDate(2025, 3, 4), QTime(9, 15, 7, 750), QTimeZone::utc())};
    ActivityLog log{folder, clock};
};

TEST_F(ActivityLogTest, FirstWriteMakesOneStampedLine) {
    log.write(QStringLiteral("Completada «Informe» → cerrado"));
    EXPECT_EQ(log.filePath(), folder + QStringLiteral("/activity.log"));
    EXPECT_EQ(content(), QStringLiteral("2025-03-04T09:15:07Z Completada «Informe» → cerrado\n").toUtf8());
}

TEST_F(ActivityLogTest, KeepsExactlyTheLast300Lines) {
    for (int i = 1; i <= 301; ++i) {
        log.write(QStringLiteral("línea %1").arg(i));
        clock.advance(std::chrono::seconds(1));
    }
    QList<QByteArray> all = lines();
    ASSERT_EQ(all.takeLast(), QByteArray()); // the final line feed
    ASSERT_EQ(all.size(), 300);
    EXPECT_TRUE(all.first().endsWith(" línea 2"));
    EXPECT_TRUE(all.last().endsWith(" línea 301"));

    // A message of two lines counts as two: still exactly 300, the two oldest gone.
    log.write(QStringLiteral("primera\nsegunda"));
    all = lines();
    all.removeLast();
    ASSERT_EQ(all.size(), 300);
    EXPECT_TRUE(all.first().endsWith(" línea 4"));
    EXPECT_TRUE(all[298].endsWith(" primera"));
    EXPECT_EQ(all[299], QByteArray("segunda"));
}

TEST_F(ActivityLogTest, BlankLinesOfAHandEditedFileVanish) {
    replaceContent("2025-01-01T00:00:00Z uno\n\n\n2025-01-01T00:00:01Z dos\n\n");
    log.write(QStringLiteral("tres"));
    EXPECT_EQ(content(), QByteArray("2025-01-01T00:00:00Z uno\n2025-01-01T00:00:01Z dos\n"
                                    "2025-03-04T09:15:07Z tres\n"));
}

TEST_F(ActivityLogTest, AFileThatIsNotUtf8IsReplacedByTheNewLine) {
    replaceContent("2025-01-01T00:00:00Z \xff\xfe roto\n");
    log.write(QStringLiteral("nuevo"));
    EXPECT_EQ(content(), QByteArray("2025-03-04T09:15:07Z nuevo\n"));
}

TEST_F(ActivityLogTest, AFailedWriteLeavesTheOldFileWhole) {
    log.write(QStringLiteral("uno"));
    // A folder in the way of the temporary file's rename: the atomic replace cannot happen.
    QFile::remove(log.filePath());
    ASSERT_TRUE(QDir().mkpath(log.filePath()));
    log.write(QStringLiteral("dos")); // must neither crash nor throw
    EXPECT_TRUE(QFileInfo(log.filePath()).isDir());
}

TEST_F(ActivityLogTest, WhatIsNotARegularFileIsNeitherReadNorWrittenThrough) {
    for (const testing::NonFileAtPath& kind : testing::nonFilesAtPath()) {
        SCOPED_TRACE(kind.what);
        QTemporaryDir other;
        ActivityLog elsewhere(other.path(), clock);
        if (!kind.make(elsewhere.filePath())) {
            continue; // a device where this machine cannot make one
        }
        // A pipe must not hang the completion that logs, nor a device flood it.
        elsewhere.write(QStringLiteral("uno"));
        EXPECT_TRUE(kind.untouched(elsewhere.filePath()));
        EXPECT_EQ(QDir(other.path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("activity.log")});
    }
}

} // namespace
} // namespace tavril
