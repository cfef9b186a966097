/*
 * Checks how UserDefaults keeps typed values in one JSON file: what survives a reopen, what reads
 * as absent, when a change reaches the disk, and what happens to a file that cannot be read or
 * written. The tests share a fixture that gives them a temporary folder, a path inside it and a
 * stopped clock. Most write through one object and then build another on the same path, so that
 * the second answer can come only from the disk. Where a file is bad, the log is captured before
 * the object is built, because reading and reporting happen in the constructor.
 */
#include "services/UserDefaults.h"

#include "LogCapture.h"
#include "ManualClock.h"
#include "NonFilesAtPath.h"
#include "core/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavril {
namespace {

// A file that cannot be opened gives the same empty array as an empty one, so comparing with
// non-empty content also proves that the file exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folder is made first, since opening a file for writing does not create it. A failed
// ASSERT here returns from this helper alone; the calling test carries on, marked as failed.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class UserDefaultsTest : public ::testing::Test {
protected:
    // The order of these members matters: path is built from dir.path(), so dir has to be declared
    // first. The folder goes away with the fixture, and each test gets its own.
    QTemporaryDir dir{testing::TestEnvironment::instance()->root() + QStringLiteral("/defaults-XXXXXX")};
    QString path = dir.path() + QStringLiteral("/Tavrilon/defaults.json");
    // A fixed instant makes file names that carry the time predictable: 2026-03-04 09:15:07 UTC
    // becomes 20260304T091507Z in the name of a file set aside.
    testing::ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 15, 7), QTimeZone::utc())};
};

TEST_F(UserDefaultsTest, StandardFileLivesInTheXdgConfigFolder) {
    EXPECT_EQ(UserDefaults::standardFilePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavrilon/defaults.json"));
}

TEST_F(UserDefaultsTest, TypedValuesSurviveAReopen) {
    {
        UserDefaults defaults(path, &clock);
        // The value is 2^53 + 1. Stored as a double it would round to 9007199254740992, so getting
        // it back exactly proves that integers keep all their digits on the way through the file.
        EXPECT_TRUE(defaults.setInteger(QStringLiteral("int"), 9007199254740993LL)); // beyond a double
        EXPECT_TRUE(defaults.setNumber(QStringLiteral("double"), 12.5));
        EXPECT_TRUE(defaults.setBoolean(QStringLiteral("bool"), false));
        EXPECT_TRUE(defaults.setString(QStringLiteral("text"), QStringLiteral("Ñandú ✓")));
        EXPECT_TRUE(defaults.setString(QStringLiteral("empty"), QString()));
        // The second element is a null QString. Qt compares null and empty text as equal, so the
        // check after reopening asks for an empty element that is still there, not for nullness.
        EXPECT_TRUE(defaults.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QString()}));
        EXPECT_TRUE(defaults.setValue(QStringLiteral("json"), QJsonArray{QJsonObject{{"id", "A1"}}}));
    }
    // The block above has ended, so the writing object is gone and these values come from the
    // file.
    const UserDefaults reopened(path, &clock);
    EXPECT_EQ(reopened.integer(QStringLiteral("int")), 9007199254740993LL);
    EXPECT_EQ(reopened.number(QStringLiteral("double")), 12.5);
    EXPECT_EQ(reopened.boolean(QStringLiteral("bool")), false);
    EXPECT_EQ(reopened.string(QStringLiteral("text")), QStringLiteral("Ñandú ✓"));
    // Empty text is a value, not an absence.
    EXPECT_EQ(reopened.string(QStringLiteral("empty")), QString());
    EXPECT_EQ(reopened.stringList(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QString()}));
    EXPECT_EQ(reopened.value(QStringLiteral("json")), QJsonValue(QJsonArray{QJsonObject{{"id", "A1"}}}));
    EXPECT_FALSE(reopened.contains(QStringLiteral("missing")));
}

TEST_F(UserDefaultsTest, AValueOfTheWrongTypeReadsAsAbsent) {
    // The pairs to watch are "45" against 30, where text holding digits is not converted to a
    // number, and 30.0 against 30.5, where a number without a fraction counts as an integer and
    // one with a fraction does not. A list with one element that is not text is absent as a whole;
    // it is not cut down to its valid part.
    writeAll(path, R"({"text": "45", "bool": true, "int": 30, "fraction": 30.5, "whole": 30.0,
                      "list": ["a", 1], "object": {"a": 1}, "null": null})");
    const UserDefaults defaults(path, &clock);
    // Each row gives the expected answer of four accessors for one key, with nullopt for absent.
    // For "whole", integer() gives 30 and the other three give nothing.
    struct Case {
        const char* key;
        std::optional<qint64> integer;
        std::optional<bool> boolean;
        std::optional<QString> text;
        std::optional<QStringList> list;
    };
    const Case cases[] = {
        {"text", std::nullopt, std::nullopt, QStringLiteral("45"), std::nullopt},
        {"bool", std::nullopt, true, std::nullopt, std::nullopt},
        {"int", 30, std::nullopt, std::nullopt, std::nullopt},
        {"fraction", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"whole", 30, std::nullopt, std::nullopt, std::nullopt},
        {"list", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"object", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString key = QLatin1String(c.key);
        EXPECT_EQ(defaults.integer(key), c.integer) << c.key;
        EXPECT_EQ(defaults.boolean(key), c.boolean) << c.key;
        EXPECT_EQ(defaults.string(key), c.text) << c.key;
        EXPECT_EQ(defaults.stringList(key), c.list) << c.key;
    }
    // The fraction that integer() turned down is still available as a number, while a boolean is
    // not read as 0 or 1.
    EXPECT_EQ(defaults.number(QStringLiteral("fraction")), 30.5);
    EXPECT_EQ(defaults.number(QStringLiteral("bool")), std::nullopt);
}

TEST_F(UserDefaultsTest, EveryChangeIsOnDiskWhenTheCallReturns) {
    UserDefaults defaults(path, &clock);
    QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
    ASSERT_TRUE(defaults.setInteger(QStringLiteral("reminderMinutes"), 45));
    // The first object is still alive here, so a second one on the same path sees the value only
    // if it was written during the call, not on destruction.
    EXPECT_EQ(UserDefaults(path, &clock).integer(QStringLiteral("reminderMinutes")), 45);
    ASSERT_TRUE(defaults.remove(QStringLiteral("reminderMinutes")));
    EXPECT_FALSE(UserDefaults(path, &clock).contains(QStringLiteral("reminderMinutes")));
    // One signal for the set and one for the remove. The temporary objects used for reading are
    // not the ones being spied on.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(UserDefaultsTest, NothingToChangeWritesNoFile) {
    UserDefaults defaults(path, &clock);
    QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
    // Removing a key that is not there counts as success, yet it must not create the file.
    EXPECT_TRUE(defaults.remove(QStringLiteral("lastUsedListId")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(defaults.setBoolean(QStringLiteral("flag"), true));
    // Setting the value already held succeeds without a second signal, which leaves the count at
    // 1.
    EXPECT_TRUE(defaults.setBoolean(QStringLiteral("flag"), true));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(UserDefaultsTest, NonFiniteNumbersAreRefused) {
    UserDefaults defaults(path, &clock);
    // JSON has no way to write NaN or infinity. The refusal must come before the value is kept:
    // the key stays absent in memory and no file appears.
    EXPECT_FALSE(defaults.setNumber(QStringLiteral("width"), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(defaults.setNumber(QStringLiteral("width"), std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(defaults.contains(QStringLiteral("width")));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideBeforeAnythingWritesOverIt) {
    const QByteArray garbage = "{\"reminderMinutes\": 45,"; // cut short by a crash or an editor
    // Three ways to be unreadable: JSON that stops halfway, valid JSON whose root is an array
    // where an object is needed, and bytes that are not valid UTF-8.
    for (const QByteArray& content : {garbage, QByteArray("[1, 2]"), QByteArray("\xff\xfe")}) {
        writeAll(path, content);
        testing::LogCapture log;
        UserDefaults defaults(path, &clock);
        const QString aside = path + QStringLiteral(".unreadable-20260304T091507Z");
        // The file is moved, not copied: its bytes are now under the new name and nothing is left
        // at the original path.
        EXPECT_EQ(readAll(aside), content);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(defaults.contains(QStringLiteral("reminderMinutes")));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(
            log.lines().first().contains(QStringLiteral("defaults.json.unreadable-20260304T091507Z")));
        // What the user is told once at launch.
        EXPECT_EQ(defaults.unreadableNotice(),
                  QStringLiteral("No se pudieron leer los ajustes; se ha guardado una copia en ") + aside);

        // Saving works again after the move, and it must leave the copy set aside as it was.
        EXPECT_TRUE(defaults.setInteger(QStringLiteral("reminderMinutes"), 10));
        EXPECT_EQ(readAll(aside), content);
        EXPECT_EQ(UserDefaults(path, &clock).integer(QStringLiteral("reminderMinutes")), 10);
        // The clock does not move, so each round produces the same name for the copy. Both files
        // go, so that the next round starts clean.
        QFile::remove(aside);
        QFile::remove(path);
    }
}

TEST_F(UserDefaultsTest, AFileThatCannotBeOpenedIsNeverReplaced) {
    // A folder where the file should be: opening fails the way missing permissions would.
    ASSERT_TRUE(QDir().mkpath(path));
    // Captured before construction, so that messages from both the opening and the refused save
    // are counted.
    testing::LogCapture log;
    UserDefaults defaults(path, &clock);
    EXPECT_FALSE(defaults.setInteger(QStringLiteral("reminderMinutes"), 10));
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Kept in memory all the same.
    EXPECT_EQ(defaults.integer(QStringLiteral("reminderMinutes")), 10);
    EXPECT_GE(log.lines().size(), 2);
}

TEST_F(UserDefaultsTest, ReadableSettingsAndNoFileAtAllAreNothingToTell) {
    EXPECT_EQ(UserDefaults(path, &clock).unreadableNotice(), std::nullopt);
    writeAll(path, "{\"reminderMinutes\": 45}");
    EXPECT_EQ(UserDefaults(path, &clock).unreadableNotice(), std::nullopt);
}

TEST_F(UserDefaultsTest, WhatIsNotARegularFileIsKeptUnreadAndNeverWrittenThrough) {
    for (const testing::NonFileAtPath& kind : testing::nonFilesAtPath()) {
        SCOPED_TRACE(kind.what);
        QTemporaryDir folder;
        const QString at = folder.filePath(QStringLiteral("defaults.json"));
        if (!kind.make(at)) {
            continue; // a device where this machine cannot make one
        }
        testing::LogCapture log;
        UserDefaults defaults(at, &clock);
        // Checked before the first set, so this is exactly what construction alone logs: one line,
        // naming the kind of thing found.
        EXPECT_EQ(log.lines(),
                  QStringList{QStringLiteral("Tavrilon: no se puede leer defaults.json: ") +
                              kind.description + QStringLiteral("; se conserva y no se guardará encima")});
        EXPECT_EQ(defaults.unreadableNotice(),
                  QStringLiteral("No se pudieron leer los ajustes; el archivo se conserva sin cambios en ") +
                      at);
        EXPECT_FALSE(defaults.setInteger(QStringLiteral("reminderMinutes"), 10));
        // Kept in memory all the same.
        EXPECT_EQ(defaults.integer(QStringLiteral("reminderMinutes")), 10);
        EXPECT_TRUE(kind.untouched(at));
        // The listing includes hidden and system entries, because Qt leaves FIFOs, devices and
        // broken links out otherwise. A single name proves that no temporary file or copy was left
        // beside the original.
        EXPECT_EQ(QDir(folder.path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("defaults.json")});
    }
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndCarriedByTheNextOne) {
    // The settings folder cannot be created while a plain file has its name.
    const QString folder = QFileInfo(path).absolutePath();
    // For this test the folder's own name, Tavrilon, is taken by a plain file, so creating the
    // folder fails for root too.
    writeAll(folder, "not a folder");
    UserDefaults defaults(path, &clock);
    // Captured only after construction, so the single line expected below belongs to the failed
    // save.
    testing::LogCapture log;
    EXPECT_FALSE(defaults.setInteger(QStringLiteral("a"), 1));
    EXPECT_EQ(defaults.integer(QStringLiteral("a")), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Tavrilon: error guardando defaults.json: ")));

    // With the blocking file gone, the folder can be created by the next save.
    ASSERT_TRUE(QFile::remove(folder));
    // Same value again: the earlier write failed, so this one must still reach the disk.
    EXPECT_TRUE(defaults.setInteger(QStringLiteral("a"), 1));
    EXPECT_EQ(UserDefaults(path, &clock).integer(QStringLiteral("a")), 1);
}

} // namespace
} // namespace tavril
