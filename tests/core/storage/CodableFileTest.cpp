/*
 * Writes values through CodableFile handles to disk and checks the value, the bytes, the log lines
 * and the folder listing that come out. The tests turn on the difference between its two kinds: a
 * cache that cannot be decoded is overwritten silently, while user data is first looked at and
 * renamed aside, and a failed read blocks later saves. Expected set-aside names take their stamp
 * from the fixture's clock, so moving that clock changes them. A LogCapture is opened after the
 * files are planted, because the tests compare whole log lists. The last test leaves the handles
 * and checks that the support folder is created again whenever its path is asked for.
 */
#include "storage/CodableFile.h"
#include "GoldenFile.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "StorageTestSupport.h"
#include "models/DailyHiddenTasks.h"
#include "models/ProjectList.h"
#include "models/TaskRef.h"
#include "storage/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

using namespace tavril;
using namespace tavril::testing;

namespace {

class CodableFileTest : public StorageTest {};

// The first task has just the required fields and the second adds a link and a filled location, so
// the saved bytes show both absent and nested values. Order matters: tests take tasks[1] by the id
// 86c0abc and expect tasks.mid(1) to survive when the first one cannot be written.
const QList<TaskRef> tasks{
    {.id = "local-1", .name = "Preparar presupuesto", .source = TaskSource::local},
    {.id = "86c0abc",
     .name = "Maquetar la portada",
     .source = TaskSource::clickup,
     .url = "https://app.clickup.com/t/86c0abc",
     .location = {.listId = "l9", .listName = "Web"}},
};

} // namespace

TEST_F(CodableFileTest, SavesInTheSharedFormAndLoadsItBack) {
    auto file = CodableFile<QList<TaskRef>>::userData(pathOf("local-tasks.json"), m_clock);
    EXPECT_EQ(file.path(), pathOf("local-tasks.json"));
    // A missing file loads as no value and does not stop the save that follows.
    EXPECT_EQ(file.load(), std::nullopt);
    ASSERT_TRUE(file.save(tasks));
    // The exact bytes pin the shared form: keys in alphabetical order, absent optionals left out,
    // an empty location still written as {}, and slashes escaped. Another program reading the same
    // file depends on these details.
    EXPECT_EQ(fileBytes(pathOf("local-tasks.json")),
              R"([{"id":"local-1","location":{},"name":"Preparar presupuesto","source":"local"},)"
              R"({"id":"86c0abc","location":{"listId":"l9","listName":"Web"},"name":"Maquetar la portada",)"
              R"("source":"clickup","url":"https:\/\/app.clickup.com\/t\/86c0abc"}])");
    EXPECT_EQ(file.load(), tasks);

    // A second handle on the same file sees the same value: nothing is held between calls.
    EXPECT_EQ(CodableFile<QList<TaskRef>>::cache(pathOf("local-tasks.json")).load(), tasks);
}

TEST_F(CodableFileTest, MapsOfDatesAreWrittenWithSortedKeysInWholeSeconds) {
    auto file = CodableFile<QMap<QString, QDateTime>>::cache(pathOf("completed.json"));
    // The 400 milliseconds on "b" are there to be lost: 09:00:00.400 is written as 09:00:00Z and
    // reads back equal to utcAt(9). Capital "B" sorts before "a" because keys are ordered by code
    // unit, not by alphabet.
    const QMap<QString, QDateTime> completed{{"b", utcAt(9, 0, 0, 400)}, {"a", utcAt(10)}, {"B", utcAt(11)}};
    ASSERT_TRUE(file.save(completed));
    EXPECT_EQ(fileBytes(pathOf("completed.json")),
              R"({"B":"2024-05-06T11:00:00Z","a":"2024-05-06T10:00:00Z","b":"2024-05-06T09:00:00Z"})");
    const auto read = file.load();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value("b"), utcAt(9));

    // A hash reads the file that the map wrote, so the stored form does not depend on which
    // container the caller chose.
    auto hashFile = CodableFile<QHash<QString, QDateTime>>::cache(pathOf("completed.json"));
    EXPECT_EQ(hashFile.load()->size(), 3);
}

TEST_F(CodableFileTest, HiddenTasksRoundTripThroughTheirFile) {
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    DailyHiddenTasks hidden;
    hidden.hide(tasks[1], m_clock.now(), calendar);
    auto file = CodableFile<DailyHiddenTasks>::userData(pathOf("hidden-today.json"), m_clock);
    ASSERT_TRUE(file.save(hidden));
    EXPECT_EQ(file.load(), hidden);
    // The question uses the same instant and calendar as hide() did, so a changed answer can come
    // only from the trip through the file.
    EXPECT_TRUE(file.load()->isHidden("86c0abc", m_clock.now(), calendar));
}

TEST_F(CodableFileTest, ACacheThatCannotBeDecodedIsSimplyReplaced) {
    // Each content fails at a later stage: parsing, then the check for an array, then the reading
    // of one element inside a well-formed array.
    const std::pair<const char*, QByteArray> cases[] = {
        {"not JSON", "nope"},
        {"wrong top-level type", "{}"},
        {"an unreadable element", R"([{"id":"l1","location":{}}])"},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(writeBytes(pathOf("projects-E1.json"), content));
        LogCapture log;
        auto file = CodableFile<QList<ProjectList>>::cache(pathOf("projects-E1.json"));
        EXPECT_EQ(file.load(), std::nullopt);
        // A failed load must leave the bytes as they were; the save further down is what replaces
        // them.
        EXPECT_EQ(fileBytes(pathOf("projects-E1.json")), content);
        const QList<ProjectList> lists{{.id = "l1", .location = {}, .siblingCount = 1}};
        EXPECT_TRUE(file.save(lists));
        EXPECT_EQ(file.load(), lists);
        EXPECT_TRUE(log.lines().isEmpty());
        // A single name in the folder proves that no set-aside copy was made, unlike for user
        // data.
        EXPECT_EQ(filesInFolder(), QStringList{"projects-E1.json"});
    }
}

TEST_F(CodableFileTest, UserDataThatCannotBeDecodedIsSetAsideBeforeAnythingIsWrittenOverIt) {
    ASSERT_TRUE(writeBytes(pathOf("local-tasks.json"), R"([{"id":"t1"}])"));
    LogCapture log;
    auto file = CodableFile<QList<TaskRef>>::userData(pathOf("local-tasks.json"), m_clock);
    // Saving without loading first still looks at what is there.
    ASSERT_TRUE(file.save(tasks));
    // The old bytes must survive whole under the stamped name, since this is the sole copy of what
    // the user had.
    EXPECT_EQ(fileBytes(pathOf("local-tasks.json.unreadable-20260302T090000Z")), R"([{"id":"t1"}])");
    EXPECT_EQ(file.load(), tasks);
    // One line for a save and a load together: once the bad file is set aside, the load finds the
    // new content and has nothing more to report.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0], "Tavrilon: local-tasks.json no se puede leer; se ha apartado como "
                              "local-tasks.json.unreadable-20260302T090000Z");

    // The handle is made while the file still decodes and the content is broken afterwards, so the
    // outcome has to follow what is on disk at load time. The clock moves 61 seconds in between,
    // which turns the stamp from 090000Z into 090101Z and keeps the two names apart.
    ASSERT_TRUE(writeBytes(pathOf("hidden.json"), "[]"));
    auto loaded = CodableFile<QList<TaskRef>>::userData(pathOf("hidden.json"), m_clock);
    m_clock.advance(std::chrono::seconds(61));
    ASSERT_TRUE(writeBytes(pathOf("hidden.json"), "{"));
    EXPECT_EQ(loaded.load(), std::nullopt);
    EXPECT_TRUE(QFile::exists(pathOf("hidden.json.unreadable-20260302T090101Z")));
}

TEST_F(CodableFileTest, UserDataThatCannotBeReadIsKeptAndSavesFail) {
    // A folder in the file's place makes reading itself fail, which differs from content that
    // reads but does not decode: nothing is renamed here.
    ASSERT_TRUE(QDir().mkpath(pathOf("completed.json")));
    LogCapture log;
    auto file = CodableFile<QMap<QString, QDateTime>>::userData(pathOf("completed.json"), m_clock);
    EXPECT_FALSE(file.save({{"t1", utcAt(9)}}));
    EXPECT_TRUE(QFileInfo(pathOf("completed.json")).isDir());
    // A single save gives two lines in this order: the look at the existing file fails first, and
    // then the save is refused because of it.
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].startsWith("Tavrilon: no se puede leer completed.json: "));
    EXPECT_TRUE(log.lines()[1].startsWith("Tavrilon: error guardando completed.json: "));

    // Once the obstacle is gone, a load that finds the file missing lets saves through again.
    ASSERT_TRUE(QDir(pathOf("completed.json")).removeRecursively());
    EXPECT_EQ(file.load(), std::nullopt);
    EXPECT_TRUE(file.save({{"t1", utcAt(9)}}));
}

TEST_F(CodableFileTest, AFailedSaveIsLoggedAndReported) {
    // A regular file stands where the parent folder should be, so the folder cannot be made. The
    // cache logs one line, not two, since it does not read before saving, and the line names the
    // file without its folder.
    ASSERT_TRUE(writeBytes(pathOf("blocker"), "x"));
    LogCapture log;
    auto cache = CodableFile<QList<TaskRef>>::cache(pathOf("blocker/tasks-E1.json"));
    EXPECT_FALSE(cache.save(tasks));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Tavrilon: error guardando tasks-E1.json: "));

    log.clear();
    auto file = CodableFile<QList<TaskRef>>::userData(pathOf("local-tasks.json"), m_clock);
    ASSERT_TRUE(file.save(tasks));
    QList<TaskRef> broken = tasks;
    broken[0].updatedAt = unstorableDate();
    // False here means "not everything was stored", not "nothing was written": the file now holds
    // the second task alone. Callers must not take a failed save as proof that the old content is
    // still there.
    EXPECT_FALSE(file.save(broken));
    // The element that cannot be written is left out; it never keeps the others off the disk.
    EXPECT_EQ(file.load(), tasks.mid(1));
    EXPECT_EQ(log.lines(), QStringList{"Tavrilon: error guardando local-tasks.json: fecha no válida"});

    log.clear();
    auto completed = CodableFile<QMap<QString, QDateTime>>::cache(pathOf("completed.json"));
    // Map entries follow the same rule as list elements: "t1" has a null date and is dropped, "t2"
    // reaches the disk, and the save still reports failure.
    EXPECT_FALSE(completed.save({{"t1", QDateTime()}, {"t2", utcAt(9)}}));
    EXPECT_EQ(completed.load(), (QMap<QString, QDateTime>{{"t2", utcAt(9)}}));
    EXPECT_EQ(log.lines(), QStringList{"Tavrilon: error guardando completed.json: fecha no válida"});
}

TEST_F(CodableFileTest, WhatIsNotARegularFileIsKeptUnreadAndNeverWrittenThroughCacheOrNot) {
    for (const NonFileAtPath& kind : nonFilesAtPath()) {
        for (const bool cache : {true, false}) {
            SCOPED_TRACE(std::string(kind.what) + (cache ? ", a cache" : ", user data"));
            // Every combination gets its own folder, so the listing at the end can be compared
            // with exactly one name.
            QTemporaryDir dir;
            const QString path = dir.filePath("tasks-E1.json");
            if (!kind.make(path)) {
                continue; // a device where this machine cannot make one
            }
            auto file = cache ? CodableFile<QList<TaskRef>>::cache(path)
                              : CodableFile<QList<TaskRef>>::userData(path, m_clock);
            LogCapture log;
            EXPECT_EQ(file.load(), std::nullopt);
            EXPECT_EQ(log.lines(), QStringList{"Tavrilon: no se puede leer tasks-E1.json: " +
                                               kind.description + "; se conserva y no se guardará encima"});
            log.clear();
            EXPECT_FALSE(file.save(tasks));
            EXPECT_EQ(log.lines().size(), 1);
            // The repository's caches make a new handle for each save, which never read the file.
            log.clear();
            EXPECT_FALSE(CodableFile<QList<TaskRef>>::cache(path).save(tasks));
            EXPECT_EQ(log.lines(),
                      QStringList{"Tavrilon: error guardando tasks-E1.json: no se puede escribir "
                                  "ahí: " +
                                  kind.description});
            EXPECT_TRUE(kind.untouched(path));
            // QDir leaves out pipes, sockets, devices and broken links unless System is given, so
            // without that flag the planted item could be missing from the list. The check also
            // shows that no temporary file or set-aside copy stayed behind.
            EXPECT_EQ(QDir(dir.path())
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList{"tasks-E1.json"});
        }
    }
}

// A launch reads the local tasks on another thread before their file object exists; loading that must do
// what loading the file itself does, down to what is set aside, logged and refused later.
TEST_F(CodableFileTest, LoadingAReadAheadIsLoadingTheFileItself) {
    // The valid bytes come from CodableFile itself in a throwaway folder, so this case follows the
    // stored form if that changes. They are read before the folder is deleted on return.
    const QByteArray valid = [] {
        QTemporaryDir dir;
        auto file = CodableFile<QList<TaskRef>>::cache(dir.filePath("t.json"));
        file.save(tasks);
        return fileBytes(dir.filePath("t.json"));
    }();
    const FileAtPath files[] = {{"missing", std::nullopt},
                                {"valid", valid},
                                {"not tasks", QByteArray("[1]")},
                                {"a folder", std::nullopt, true}};
    for (const FileAtPath& stored : files) {
        SCOPED_TRACE(stored.what);
        // Gathers what a caller or user could notice, so two ways of loading count as equal only
        // if the value, log, later save and folder all match.
        struct Outcome {
            std::optional<QList<TaskRef>> loaded;
            QStringList log;
            bool saved = false;
            QStringList files;
        };
        // Plays one scenario in a fresh folder. With otherPath the read ahead looks at other.json,
        // which does not exist; the expected outcome is still that of local-tasks.json, so load()
        // must not accept a result read from another path.
        const auto run = [&](bool ahead, bool otherPath) {
            QTemporaryDir dir;
            const QString path = dir.filePath("local-tasks.json");
            stored.placeAt(path);
            LogCapture log;
            Outcome outcome;
            auto file = CodableFile<QList<TaskRef>>::userData(path, m_clock);
            if (ahead) {
                std::optional<CodableFile<QList<TaskRef>>::Preread> preread;
                const QString readPath = otherPath ? dir.filePath("other.json") : path;
                // The thread is joined before the result is used, so the optional needs no lock.
                // It is an optional because the value is filled in from inside the lambda.
                std::thread([&] { preread = CodableFile<QList<TaskRef>>::preread(readPath); }).join();
                outcome.loaded = file.load(*std::move(preread));
            } else {
                outcome.loaded = file.load();
            }
            // Saving after the load exposes what the handle remembers: after a failed read it must
            // refuse in both routes.
            outcome.saved = file.save(tasks);
            outcome.log = log.lines();
            outcome.files = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
            return outcome;
        };
        // The clock is not advanced between runs, so set-aside names carry the same stamp and the
        // logs and listings can be compared literally.
        const Outcome itself = run(false, false);
        for (const bool otherPath : {false, true}) {
            const Outcome ahead = run(true, otherPath);
            EXPECT_EQ(ahead.loaded, itself.loaded) << otherPath;
            EXPECT_EQ(ahead.log, itself.log) << otherPath;
            EXPECT_EQ(ahead.saved, itself.saved) << otherPath;
            EXPECT_EQ(ahead.files, itself.files) << otherPath;
        }
    }
}

TEST(AppPathsTest, SupportFolderIsMadeUnderTheDataFolderOnEveryRead) {
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tavrilon");
    // Only ever the test's own temporary data folder.
    ASSERT_EQ(qEnvironmentVariable("XDG_DATA_HOME") + "/Tavrilon", expected);
    QDir(expected).removeRecursively();

    EXPECT_EQ(AppPaths::supportDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(AppPaths::supportDirectory(), expected);
    EXPECT_EQ(AppPaths::supportFile("entries.json"), expected + "/entries.json");

    // The folder is deleted after earlier calls in the same process, so an implementation that
    // remembers having made it once would fail here.
    ASSERT_TRUE(QDir(expected).removeRecursively());
    EXPECT_EQ(AppPaths::supportDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
}
