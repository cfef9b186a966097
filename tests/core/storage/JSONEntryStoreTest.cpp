#include "storage/JSONEntryStore.h"
#include "GoldenFile.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "StorageTestSupport.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

const QString data = QStringLiteral(TAVRILON_TEST_DATA);

QList<int> idsOf(const QList<TimeEntry>& entries) {
    QList<int> ids;
    for (const TimeEntry& entry : entries) {
        ids << entry.id.toString(QUuid::WithoutBraces).right(12).toInt();
    }
    return ids;
}

class JSONEntryStoreTest : public StorageTest {
protected:
    QString entriesPath() const { return pathOf("entries.json"); }
};

} // namespace

TEST_F(JSONEntryStoreTest, MissingFileStartsEmptyAndIsOnlyWrittenByTheFirstChange) {
    LogCapture log;
    {
        JSONEntryStore store(entriesPath(), m_clock);
        EXPECT_TRUE(store.entries().isEmpty());
        EXPECT_EQ(store.runningEntry(), std::nullopt);
        // Nothing to tell the user.
        EXPECT_EQ(store.unreadableNotice(), std::nullopt);
    }
    EXPECT_FALSE(QFile::exists(entriesPath()));

    JSONEntryStore store(entriesPath(), m_clock);
    EXPECT_TRUE(store.remove(entryUuid(1)));
    EXPECT_EQ(fileBytes(entriesPath()), "[]");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(JSONEntryStoreTest, ReadsTheGoldenFileInStartOrderAndWritesItBackCanonically) {
    ASSERT_TRUE(QFile::copy(data + "/entries.json", entriesPath()));
    JSONEntryStore store(entriesPath(), m_clock);

    // Sorted by start; the two entries starting at 10:00 keep the file's order.
    EXPECT_EQ(idsOf(store.entries()), (QList<int>{2, 1, 3}));
    const TimeEntry meeting = store.entries()[0];
    EXPECT_EQ(meeting.origin, EntryOrigin::manual);
    EXPECT_EQ(meeting.note, QStringLiteral("Llamada con García"));
    EXPECT_EQ(meeting.end, utcAt(9, 30));
    EXPECT_EQ(meeting.remoteId, std::nullopt);
    const auto running = store.runningEntry();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->id, entryUuid(3));
    EXPECT_EQ(running->lastConfirmedAt, utcAt(10, 20));
    EXPECT_EQ(running->startEdited, false);
    EXPECT_EQ(running->task.location.listName, "Web corporativa");
    // Loading wrote nothing.
    EXPECT_EQ(fileBytes(entriesPath()), readGolden(data, "entries.json"));

    TimeEntry early = makeEntry(4, utcAt(8, 0, 0, 750), utcAt(8, 15));
    early.origin = EntryOrigin::manual;
    early.task = store.entries()[1].task;
    ASSERT_TRUE(store.upsert(early));
    EXPECT_EQ(fileBytes(entriesPath()), readGolden(data, "entries-written.json"));
    // In memory the fraction of a second is still there; read back it is gone.
    EXPECT_EQ(store.entries()[0], early);
    JSONEntryStore reloaded(entriesPath(), m_clock);
    EXPECT_EQ(reloaded.entries()[0].start, utcAt(8));
    EXPECT_NE(reloaded.entries()[0], early);
    EXPECT_EQ(reloaded.entries().mid(1), store.entries().mid(1));
}

TEST_F(JSONEntryStoreTest, UpsertKeepsTheStableStartOrder) {
    struct Case {
        const char* what;
        TimeEntry entry;
        QList<int> expected;
    };
    // Stored: 1 at 09:00, 2 at 10:00, 3 at 10:00, 4 at 11:00.
    const Case cases[] = {
        {"new entry before all others goes first", makeEntry(9, utcAt(8), utcAt(8, 30)), {9, 1, 2, 3, 4}},
        {"new entry with an equal start goes after", makeEntry(9, utcAt(10), utcAt(10, 5)), {1, 2, 3, 9, 4}},
        {"new entry last", makeEntry(9, utcAt(12)), {1, 2, 3, 4, 9}},
        {"existing id moved later", makeEntry(1, utcAt(10, 30), utcAt(10, 45)), {2, 3, 1, 4}},
        {"existing id moved earlier", makeEntry(4, utcAt(7), utcAt(7, 30)), {4, 1, 2, 3}},
        {"replacing the earlier of equal starts keeps it first",
         makeEntry(2, utcAt(10), utcAt(10, 1)),
         {1, 2, 3, 4}},
        {"replacing the later of equal starts keeps it second", makeEntry(3, utcAt(10)), {1, 2, 3, 4}},
        {"moved onto an equal start from below goes first",
         makeEntry(1, utcAt(10), utcAt(10, 2)),
         {1, 2, 3, 4}},
        {"moved onto an equal start from above goes last", makeEntry(4, utcAt(10)), {1, 2, 3, 4}},
        {"moved past equal starts", makeEntry(2, utcAt(11, 30)), {1, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(entriesPath());
        JSONEntryStore store(entriesPath(), m_clock);
        for (const TimeEntry& entry :
             {makeEntry(1, utcAt(9), utcAt(9, 30)), makeEntry(2, utcAt(10), utcAt(10, 30)),
              makeEntry(3, utcAt(10), utcAt(10, 40)), makeEntry(4, utcAt(11))}) {
            ASSERT_TRUE(store.upsert(entry));
        }
        ASSERT_TRUE(store.upsert(c.entry));
        EXPECT_EQ(idsOf(store.entries()), c.expected);
        EXPECT_TRUE(store.entries().contains(c.entry));
        // The file follows memory, in the same order (whole seconds only here).
        EXPECT_EQ(JSONEntryStore(entriesPath(), m_clock).entries(), store.entries());
    }
}

TEST_F(JSONEntryStoreTest, RemoveDropsEveryEntryWithTheIdAndAlwaysRewritesTheFile) {
    JSONEntryStore store(entriesPath(), m_clock);
    store.upsert(makeEntry(1, utcAt(9), utcAt(10)));
    store.upsert(makeEntry(2, utcAt(10), utcAt(11)));
    const QByteArray before = fileBytes(entriesPath());

    QFile::remove(entriesPath());
    EXPECT_TRUE(store.remove(entryUuid(7)));
    EXPECT_EQ(fileBytes(entriesPath()), before);

    EXPECT_TRUE(store.remove(entryUuid(1)));
    EXPECT_EQ(idsOf(store.entries()), QList<int>{2});
    EXPECT_EQ(idsOf(JSONEntryStore(entriesPath(), m_clock).entries()), QList<int>{2});
}

TEST_F(JSONEntryStoreTest, DuplicateIdsInTheFileAreAllRemovedAndTheFirstIsReplaced) {
    const QByteArray one = JSONCoding::encode(EntryFormat::toJson(makeEntry(1, utcAt(9), utcAt(10))));
    const QByteArray again = JSONCoding::encode(EntryFormat::toJson(makeEntry(1, utcAt(11), utcAt(12))));
    ASSERT_TRUE(writeBytes(entriesPath(), "[" + one + "," + again + "]"));
    JSONEntryStore store(entriesPath(), m_clock);
    ASSERT_EQ(store.entries().size(), 2);
    store.upsert(makeEntry(1, utcAt(9), utcAt(9, 45)));
    EXPECT_EQ(store.entries()[0].end, utcAt(9, 45));
    EXPECT_EQ(store.entries()[1].end, utcAt(12));
    store.remove(entryUuid(1));
    EXPECT_TRUE(store.entries().isEmpty());
}

TEST_F(JSONEntryStoreTest, EntriesAreACopyThatDoesNotChangeUnderItsReader) {
    JSONEntryStore store(entriesPath(), m_clock);
    store.upsert(makeEntry(1, utcAt(9)));
    const QList<TimeEntry> snapshot = store.entries();
    store.upsert(makeEntry(1, utcAt(9), utcAt(10)));
    store.upsert(makeEntry(2, utcAt(8)));
    ASSERT_EQ(snapshot.size(), 1);
    EXPECT_TRUE(snapshot[0].isRunning());
}

TEST_F(JSONEntryStoreTest, AFileThatIsNotAnArrayOfEntriesIsSetAsideAndTheStoreStartsEmpty) {
    const std::pair<const char*, QByteArray> cases[] = {
        {"invalid JSON", "[{\"id\":"},
        {"an object instead of an array", "{\"entries\":[]}"},
        {"an empty file", ""},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        const QString path = dir.filePath("entries.json");
        ASSERT_TRUE(writeBytes(path, content));
        LogCapture log;

        JSONEntryStore store(path, m_clock);
        EXPECT_TRUE(store.entries().isEmpty());
        EXPECT_EQ(store.skippedOnLoad().has_value(), false);
        const QString aside = dir.filePath("entries.json.unreadable-20260302T090000Z");
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(fileBytes(aside), content);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines()[0], "Tavrilon: entries.json no se puede leer; se ha apartado como "
                                  "entries.json.unreadable-20260302T090000Z");
        EXPECT_EQ(store.unreadableNotice(),
                  "No se pudieron leer los registros; se ha guardado una copia en " + aside);

        // The new history goes into a new file; the old one stays aside untouched.
        ASSERT_TRUE(store.upsert(makeEntry(5, utcAt(12))));
        EXPECT_EQ(idsOf(JSONEntryStore(path, m_clock).entries()), QList<int>{5});
        EXPECT_EQ(fileBytes(aside), content);
    }
}

TEST_F(JSONEntryStoreTest, UnreadableEntriesAreSetAsideWithTheFileAndTheOthersStillLoad) {
    const auto entry = [](int n, int hour) {
        return JSONCoding::encode(EntryFormat::toJson(makeEntry(n, utcAt(hour), utcAt(hour, 30))));
    };
    const QByteArray withoutTask =
        R"({"id":"AAAAAAAA-0000-4000-8000-000000000009","origin":"menuBar","start":"2024-05-06T09:00:00Z"})";
    const QByteArray content = "[" + entry(3, 11) + "," +
                               QByteArray(entry(2, 10)).replace("10:30:00Z", "10:30:00.500Z") + "," +
                               withoutTask + ",17," + entry(1, 9) +
                               // Readable text, but the writer could not store that instant.
                               "," +
                               QByteArray(entry(4, 12))
                                   .replace("12:00:00Z", "9999-12-31T23:30:00-23:59")
                                   .replace("2024-05-06T9999", "9999") +
                               "]";
    ASSERT_TRUE(writeBytes(entriesPath(), content));
    LogCapture log;

    JSONEntryStore store(entriesPath(), m_clock);
    EXPECT_EQ(idsOf(store.entries()), (QList<int>{1, 3}));
    ASSERT_TRUE(store.skippedOnLoad());
    EXPECT_EQ(store.skippedOnLoad()->count, 4);
    const QString aside = pathOf("entries.json.unreadable-20260302T090000Z");
    EXPECT_EQ(store.skippedOnLoad()->copyPath, aside);
    EXPECT_EQ(fileBytes(aside), content);
    EXPECT_FALSE(QFile::exists(entriesPath()));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(store.skippedOnLoad()->notice(entriesPath()),
              "No se pudieron leer 4 registros; se ha guardado una copia en " + aside);
    EXPECT_EQ(store.unreadableNotice(), store.skippedOnLoad()->notice(entriesPath()));
    EXPECT_EQ(
        (JSONEntryStore::SkippedOnLoad{.count = 1, .copyPath = std::nullopt}.notice("/datos/entries.json")),
        "No se pudo leer 1 registro; el archivo se conserva sin cambios en /datos/entries.json");

    // The readable entries are written into a new file at the next change; the copy is never touched.
    ASSERT_TRUE(store.upsert(makeEntry(5, utcAt(12))));
    EXPECT_EQ(idsOf(JSONEntryStore(entriesPath(), m_clock).entries()), (QList<int>{1, 3, 5}));
    EXPECT_EQ(fileBytes(aside), content);
    EXPECT_FALSE(JSONEntryStore(entriesPath(), m_clock).skippedOnLoad());
}

TEST_F(JSONEntryStoreTest, AFileSetAsideInTheSameSecondGetsItsOwnName) {
    LogCapture log;
    ASSERT_TRUE(writeBytes(entriesPath(), "first"));
    JSONEntryStore first(entriesPath(), m_clock);
    ASSERT_TRUE(writeBytes(entriesPath(), "second"));
    JSONEntryStore second(entriesPath(), m_clock);
    EXPECT_EQ(fileBytes(pathOf("entries.json.unreadable-20260302T090000Z")), "first");
    EXPECT_EQ(fileBytes(pathOf("entries.json.unreadable-20260302T090000Z-2")), "second");
}

TEST_F(JSONEntryStoreTest, AFileThatCannotBeReadIsKeptAndNeverWrittenOver) {
    // A folder where the file should be cannot be read, even by root.
    ASSERT_TRUE(QDir().mkpath(entriesPath()));
    ASSERT_TRUE(writeBytes(entriesPath() + "/keep", "x"));
    LogCapture log;
    JSONEntryStore store(entriesPath(), m_clock);
    EXPECT_TRUE(store.entries().isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Tavrilon: no se puede leer entries.json: "))
        << log.lines()[0].toStdString();

    log.clear();
    EXPECT_FALSE(store.upsert(makeEntry(1, utcAt(9))));
    EXPECT_EQ(store.entries().size(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Tavrilon: error guardando entries.json: "))
        << log.lines()[0].toStdString();
    EXPECT_TRUE(QFileInfo(entriesPath()).isDir());
    EXPECT_EQ(fileBytes(entriesPath() + "/keep"), "x");
    EXPECT_EQ(filesInFolder(), QStringList{"entries.json"});
}

TEST_F(JSONEntryStoreTest, AFileWithoutReadPermissionIsKeptAndNeverWrittenOver) {
    if (runningAsRoot()) {
        GTEST_SKIP() << "root reads files whatever their permission bits say";
    }
    ASSERT_TRUE(writeBytes(entriesPath(), "[]"));
    ASSERT_TRUE(QFile::setPermissions(entriesPath(), QFile::WriteOwner));
    LogCapture log;
    JSONEntryStore store(entriesPath(), m_clock);
    EXPECT_FALSE(store.upsert(makeEntry(1, utcAt(9))));
    QFile::setPermissions(entriesPath(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(fileBytes(entriesPath()), "[]");
    EXPECT_EQ(log.lines().size(), 2);
}

TEST_F(JSONEntryStoreTest, AFailedSaveKeepsThePreviousFileAndTheChangeInMemory) {
    JSONEntryStore store(entriesPath(), m_clock);
    ASSERT_TRUE(store.upsert(makeEntry(1, utcAt(9), utcAt(10))));
    const QByteArray before = fileBytes(entriesPath());

    LogCapture log;
    TimeEntry big = makeEntry(2, utcAt(11));
    big.note = QString(4096, u'x');
    bool saved = true;
    {
        // Root ignores read-only folders, but not a cap on the size of the files it writes.
        FileSizeLimit limit(static_cast<rlim_t>(before.size() + 100));
        saved = store.upsert(big);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(fileBytes(entriesPath()), before);
    EXPECT_EQ(idsOf(store.entries()), (QList<int>{1, 2}));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Tavrilon: error guardando entries.json: "))
        << log.lines()[0].toStdString();
    EXPECT_GT(log.lines()[0].size(), QStringLiteral("Tavrilon: error guardando entries.json: ").size());
    // No temporary file left behind.
    EXPECT_EQ(filesInFolder(), QStringList{"entries.json"});

    // The next successful save carries the change that could not be saved.
    ASSERT_TRUE(store.upsert(makeEntry(3, utcAt(12))));
    EXPECT_EQ(idsOf(JSONEntryStore(entriesPath(), m_clock).entries()), (QList<int>{1, 2, 3}));
}

TEST_F(JSONEntryStoreTest, SavingIntoAReadOnlyFolderFails) {
    if (runningAsRoot()) {
        GTEST_SKIP() << "root writes into read-only folders; the size-cap test covers failing writes as root";
    }
    const QString folder = pathOf("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    JSONEntryStore store(folder + "/entries.json", m_clock);
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    LogCapture log;
    EXPECT_FALSE(store.upsert(makeEntry(1, utcAt(9))));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(store.entries().size(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Tavrilon: error guardando entries.json: "));
}

TEST_F(JSONEntryStoreTest, SavingUnderAPathWhoseFolderIsAFileFails) {
    ASSERT_TRUE(writeBytes(pathOf("blocker"), "x"));
    JSONEntryStore store(pathOf("blocker/entries.json"), m_clock);
    LogCapture log;
    EXPECT_FALSE(store.upsert(makeEntry(1, utcAt(9))));
    EXPECT_EQ(store.entries().size(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Tavrilon: error guardando entries.json: "));
    EXPECT_EQ(fileBytes(pathOf("blocker")), "x");
}

TEST_F(JSONEntryStoreTest, AnEntryThatCannotBeEncodedFailsTheSaveButNeverKeepsTheOthersOffTheDisk) {
    JSONEntryStore store(entriesPath(), m_clock);
    ASSERT_TRUE(store.upsert(makeEntry(1, utcAt(9), utcAt(10))));
    LogCapture log;
    TimeEntry broken = makeEntry(2, utcAt(11));
    broken.lastConfirmedAt = unstorableDate();
    EXPECT_FALSE(store.upsert(broken));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0], "Tavrilon: error guardando entries.json: fecha no válida");
    EXPECT_EQ(store.entries().size(), 2);

    // Later changes still reach the file, without the entry that cannot be written.
    log.clear();
    EXPECT_FALSE(store.upsert(makeEntry(3, utcAt(12), utcAt(13))));
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_EQ(idsOf(JSONEntryStore(entriesPath(), m_clock).entries()), (QList<int>{1, 3}));

    // Once the entry is fixed, saves work again and carry it.
    broken.lastConfirmedAt = utcAt(11);
    EXPECT_TRUE(store.upsert(broken));
    EXPECT_EQ(idsOf(JSONEntryStore(entriesPath(), m_clock).entries()), (QList<int>{1, 2, 3}));
}

TEST_F(JSONEntryStoreTest, WhatIsNotARegularFileOfSaneSizeIsKeptUnreadAndNeverWrittenOver) {
    std::vector<std::pair<std::string, std::function<bool(const QString&)>>> cases = {
        {"a link to an endless device", [](const QString& path) { return QFile::link("/dev/zero", path); }},
        {"a file too large to be one",
         [](const QString& path) {
             QFile file(path);
             // Sparse: no disk space is taken.
             return file.open(QIODevice::WriteOnly) && file.resize(StoredFile::maximumSize + 1);
         }},
    };
    std::vector<std::function<bool(const QString&)>> untouched(cases.size());
    for (const NonFileAtPath& kind : nonFilesAtPath()) {
        cases.emplace_back(kind.what, kind.make);
        untouched.push_back(kind.untouched);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [what, make] = cases[i];
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        const QString path = dir.filePath("entries.json");
        if (!make(path)) {
            continue; // a device where this machine cannot make one
        }
        LogCapture log;
        JSONEntryStore store(path, m_clock);
        EXPECT_TRUE(store.entries().isEmpty());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("Tavrilon: no se puede leer entries.json: "))
            << log.lines()[0].toStdString();
        EXPECT_EQ(store.unreadableNotice(),
                  "No se pudieron leer los registros; el archivo se conserva sin cambios en " + path);
        EXPECT_FALSE(store.upsert(makeEntry(1, utcAt(9))));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"entries.json"});
        if (untouched[i]) {
            EXPECT_TRUE(untouched[i](path));
        }
    }
}

TEST_F(JSONEntryStoreTest, TheFirstSaveAfterALoadWritesWhatAFreshEncodingWould) {
    // Entries already in the stored form are written back from their loaded text; any other shape is encoded
    // again. Either way the file must come out exactly as encoding every entry gives it.
    QList<TimeEntry> entries;
    for (int n = 1; n <= 4; ++n) {
        TimeEntry entry = makeEntry(n, utcAt(8 + n), utcAt(8 + n, 30));
        entry.task.url = QStringLiteral("https://app.example/t/%1").arg(n);
        entry.note = QStringLiteral("Llamada con García \"y\" Muñoz\n\x01");
        entries << entry;
    }
    // Entries of one task carry identical copies of it, which the reader recognises.
    entries[1].task = entries[2].task = entries[0].task;
    const auto encoded = [&](int i) { return JSONCoding::encode(EntryFormat::toJson(entries[i])); };
    const std::pair<const char*, QByteArray> shapes[] = {
        {"stored form", encoded(0)},
        {"spaces", QByteArray(encoded(0)).replace(",", " , ")},
        {"unknown key", "{\"extra\":1," + encoded(0).mid(1)},
        {"lower-case id", QByteArray(encoded(0)).replace("AAAAAAAA", "aaaaaaaa")},
        {"offset date", QByteArray(encoded(0)).replace("09:00:00Z", "11:00:00+02:00")},
        {"unescaped slash", QByteArray(encoded(0)).replace("\\/", "/")},
        {"upper-case escape", QByteArray(encoded(0)).replace("\\u0001", "\\u0001").replace("\\n", "\\u000A")},
        {"null optional",
         "{\"end\":\"2024-05-06T09:30:00Z\"," + QByteArray(encoded(0))
                                                    .replace("\"end\":\"2024-05-06T09:30:00Z\",",
                                                             "\"end\":null,\"end\":\"2024-05-06T09:30:00Z\",")
                                                    .mid(1)},
        {"escaped letter", QByteArray(encoded(0)).replace("Llamada", "\\u004Clamada")},
    };
    for (const auto& [what, first] : shapes) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        const QString path = dir.filePath("entries.json");
        ASSERT_TRUE(writeBytes(path, "[" + first + "," + encoded(1) + "," + encoded(2) + "]"));
        JSONEntryStore store(path, m_clock);
        ASSERT_EQ(store.entries(), entries.mid(0, 3));
        ASSERT_TRUE(store.upsert(entries[3]));
        EXPECT_EQ(fileBytes(path),
                  "[" + encoded(0) + "," + encoded(1) + "," + encoded(2) + "," + encoded(3) + "]");
    }

    // A task written out of the stored form in two entries is found again as such in the second.
    QTemporaryDir dir;
    const QString path = dir.filePath("entries.json");
    const auto spaced = [&](int i) {
        return QByteArray(encoded(i)).replace("\"location\":{}", "\"location\" : {}");
    };
    ASSERT_TRUE(writeBytes(path, "[" + spaced(0) + "," + spaced(1) + "," + encoded(2) + "]"));
    JSONEntryStore store(path, m_clock);
    ASSERT_EQ(store.entries(), entries.mid(0, 3));
    ASSERT_TRUE(store.upsert(entries[3]));
    EXPECT_EQ(fileBytes(path),
              "[" + encoded(0) + "," + encoded(1) + "," + encoded(2) + "," + encoded(3) + "]");
}

TEST_F(JSONEntryStoreTest, ASaveWritesTheStoresEntriesWhateverHappenedToTheFileSinceTheLastOne) {
    // Between saves the store keeps only where each entry's text lies in the file; a file changed by anyone
    // else meanwhile must not lend it a single byte.
    const std::pair<const char*, std::function<void(const QString&)>> meddlers[] = {
        {"untouched", [](const QString&) {}},
        {"same size, other text",
         [](const QString& path) {
             QByteArray bytes = fileBytes(path);
             bytes.replace("Entry", "Extra");
             ASSERT_TRUE(writeBytes(path, bytes));
         }},
        {"shorter", [](const QString& path) { ASSERT_TRUE(writeBytes(path, "[]")); }},
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
    };
    for (const auto& [what, meddle] : meddlers) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        const QString path = dir.filePath("entries.json");
        QList<TimeEntry> entries;
        for (int n = 1; n <= 3; ++n) {
            TimeEntry entry = makeEntry(n, utcAt(8 + n), utcAt(8 + n, 30));
            entry.note = QStringLiteral("Entry %1").arg(n);
            entries << entry;
        }
        {
            JSONEntryStore writer(path, m_clock);
            for (const TimeEntry& entry : entries) {
                ASSERT_TRUE(writer.upsert(entry));
            }
        }
        // Once after a load, and once after a save of its own.
        JSONEntryStore store(path, m_clock);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            meddle(path);
            TimeEntry added = makeEntry(4 + round, utcAt(12 + round));
            entries << added;
            ASSERT_TRUE(store.upsert(added));
            EXPECT_EQ(JSONEntryStore(path, m_clock).entries(), entries);
            EXPECT_EQ(store.entries(), entries);
        }
    }
}

// A launch reads and decodes the file on another thread before the store exists; the store built from that
// must be the one that reads the file itself, down to what it sets aside, logs and writes next.
TEST_F(JSONEntryStoreTest, AStoreBuiltFromAReadAheadIsTheOneThatReadsTheFileItself) {
    const auto entry = [](int n, int hour) {
        return JSONCoding::encode(EntryFormat::toJson(makeEntry(n, utcAt(hour), utcAt(hour, 30))));
    };
    const FileAtPath files[] = {
        {"missing", std::nullopt},
        {"in order", "[" + entry(1, 9) + "," + entry(2, 10) + "]"},
        {"out of order", "[" + entry(3, 11) + "," + entry(1, 9) + "," + entry(2, 10) + "]"},
        {"an unreadable element", "[" + entry(2, 10) + ",17," + entry(1, 9) + "]"},
        {"not an array", QByteArray("{}")},
        {"a folder", std::nullopt, true},
    };
    for (const FileAtPath& file : files) {
        SCOPED_TRACE(file.what);
        struct Outcome {
            QList<TimeEntry> entries;
            QList<TimeEntry> after;
            std::optional<qsizetype> skipped;
            std::optional<QString> notice;
            QStringList log;
            bool saved = false;
            QByteArray written;
            QStringList files;
        };
        // Read by the store itself, read ahead whole, or glanced at and read while the store takes a change.
        enum class Way { itself, ahead, glanced };
        const auto run = [&](Way way) {
            QTemporaryDir dir;
            const QString path = dir.filePath("entries.json");
            file.placeAt(path);
            LogCapture log;
            Outcome outcome;
            {
                std::optional<JSONEntryStore::Preread> preread;
                if (way == Way::ahead) {
                    std::thread([&] { preread = JSONEntryStore::preread(path); }).join();
                }
                const auto glanced = std::make_shared<JSONEntryStore::ReadAhead>(path);
                std::jthread reader;
                if (way == Way::glanced) {
                    std::thread([&] { glanced->setGlance(JSONEntryStore::glance(path)); }).join();
                    reader = std::jthread([&] { glanced->setHistory(JSONEntryStore::preread(path)); });
                }
                JSONEntryStore store = way == Way::ahead     ? JSONEntryStore(*std::move(preread), m_clock)
                                       : way == Way::glanced ? JSONEntryStore(glanced, m_clock)
                                                             : JSONEntryStore(path, m_clock);
                if (way != Way::glanced) {
                    outcome.entries = store.entries();
                }
                outcome.saved = store.upsert(makeEntry(5, utcAt(12)));
                outcome.after = store.entries();
                if (store.skippedOnLoad()) {
                    outcome.skipped = store.skippedOnLoad()->count;
                }
                outcome.notice = store.unreadableNotice();
            }
            outcome.log = log.lines();
            outcome.written = QFileInfo(path).isFile() ? fileBytes(path) : QByteArray();
            outcome.files = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
            return outcome;
        };
        const Outcome itself = run(Way::itself);
        const Outcome ahead = run(Way::ahead);
        EXPECT_EQ(ahead.entries, itself.entries);
        for (const Outcome& other : {ahead, run(Way::glanced)}) {
            EXPECT_EQ(other.after, itself.after);
            EXPECT_EQ(other.skipped, itself.skipped);
            EXPECT_EQ(other.notice.has_value(), itself.notice.has_value());
            EXPECT_EQ(other.log, itself.log);
            EXPECT_EQ(other.saved, itself.saved);
            EXPECT_EQ(other.written, itself.written);
            EXPECT_EQ(other.files, itself.files);
        }
    }
}

namespace {

// A history as the store writes it: `count` entries of half an hour, one after the other, the last running
// when asked. Longer than a glance reads once count passes some 300.
QList<TimeEntry> longHistory(int count, bool lastRunning) {
    QList<TimeEntry> entries;
    for (int n = 1; n <= count; ++n) {
        const QDateTime start = utcAt(0).addSecs(1800LL * n);
        entries.append(makeEntry(
            n, start, lastRunning && n == count ? std::nullopt : std::optional(start.addSecs(1500))));
    }
    return entries;
}

QByteArray storedText(const QList<TimeEntry>& entries, const char* separator = ",") {
    QByteArrayList texts;
    for (const TimeEntry& entry : entries) {
        texts.append(JSONCoding::encode(EntryFormat::toJson(entry)));
    }
    return "[" + texts.join(separator) + "]";
}

std::shared_ptr<JSONEntryStore::ReadAhead> glancedAt(const QString& path) {
    auto ahead = std::make_shared<JSONEntryStore::ReadAhead>(path);
    ahead->setGlance(JSONEntryStore::glance(path));
    return ahead;
}

} // namespace

// The first window shows the running entry before the history is decoded. What is done meanwhile (a start, a
// stop, a discard, or nothing before quitting) is kept in order and applied to the history once it is in, and
// nothing is written before that: the file ends as if the history had been read first, old entries and all.
TEST_F(JSONEntryStoreTest, ChangesMadeBeforeTheHistoryIsReadAreAppliedToItAndNothingIsWrittenBefore) {
    const QList<TimeEntry> old = longHistory(400, true);
    const QByteArray oldText = storedText(old);
    const TimeEntry running = old.last();
    TimeEntry closed = running;
    closed.end = running.start.addSecs(3600);
    const TimeEntry started = makeEntry(401, *closed.end);
    struct Action {
        const char* what;
        std::function<void(EntryStore&)> apply;
    };
    const Action actions[] = {
        {"a start",
         [&](EntryStore& store) {
             store.apply({EntryChange::upsert(closed), EntryChange::upsert(started)});
         }},
        {"a stop", [&](EntryStore& store) { store.upsert(closed); }},
        {"a discard", [&](EntryStore& store) { store.remove(running.id); }},
        {"nothing", [](EntryStore&) {}},
    };
    enum class TakenIn { byTheEventLoop, atQuit, atQuitWaitingForTheRead };
    for (const Action& action : actions) {
        for (const TakenIn way :
             {TakenIn::byTheEventLoop, TakenIn::atQuit, TakenIn::atQuitWaitingForTheRead}) {
            SCOPED_TRACE(::testing::Message() << action.what << ", taken in " << int(way));
            // The same action on a store that read the history first.
            const QString reference = pathOf("reference.json");
            ASSERT_TRUE(writeBytes(reference, oldText));
            QList<TimeEntry> expected;
            {
                JSONEntryStore store(reference, m_clock);
                action.apply(store);
                store.waitForWrites();
                expected = JSONEntryStore(reference, m_clock).entries();
            }
            ASSERT_TRUE(writeBytes(entriesPath(), oldText));
            const auto ahead = glancedAt(entriesPath());
            int toldTakenIn = 0;
            // Goes after the store: quitting waits for the read.
            std::jthread reader;
            {
                JSONEntryStore store(ahead, m_clock);
                store.whenHistoryTakenIn([&] { ++toldTakenIn; });
                ASSERT_TRUE(store.historyPending());
                EXPECT_EQ(store.runningEntry(), running);
                action.apply(store);
                EXPECT_EQ(fileBytes(entriesPath()), oldText);
                if (way == TakenIn::atQuitWaitingForTheRead) {
                    const QString path = entriesPath();
                    reader =
                        std::jthread([ahead, path] { ahead->setHistory(JSONEntryStore::preread(path)); });
                } else {
                    ahead->setHistory(JSONEntryStore::preread(entriesPath()));
                }
                if (way != TakenIn::atQuitWaitingForTheRead) {
                    // Read, not yet taken in: still nothing written.
                    EXPECT_EQ(fileBytes(entriesPath()), oldText);
                }
                if (way == TakenIn::byTheEventLoop) {
                    QCoreApplication::sendPostedEvents();
                    EXPECT_FALSE(store.historyPending());
                    EXPECT_EQ(toldTakenIn, 1);
                    store.waitForWrites();
                    EXPECT_EQ(store.entries(), expected);
                }
            }
            EXPECT_EQ(JSONEntryStore(entriesPath(), m_clock).entries(), expected);
        }
    }
}

// The glance tells the running entry only where the file's end can tell it; elsewhere the store waits for
// the whole history, as it always did. Either way the running entry shown first is the one the whole history
// gives, and so is the one once the history is in.
TEST_F(JSONEntryStoreTest, TheRunningEntryShownFirstIsTheOneTheWholeHistoryGives) {
    const QList<TimeEntry> sorted = longHistory(400, true);
    QList<TimeEntry> endOutOfOrder = sorted;
    // Added by hand at the end: an entry older than the rest.
    endOutOfOrder.append(makeEntry(500, utcAt(0), utcAt(0, 10)));
    QList<TimeEntry> shortUnsorted = longHistory(5, false);
    shortUnsorted.move(0, 4);
    shortUnsorted[2].end.reset();
    struct Case {
        const char* what;
        std::optional<QByteArray> content;
        bool folder = false;
        bool tells;
    };
    const Case cases[] = {
        {"in order, the last running", storedText(sorted), false, true},
        {"in order, none running", storedText(longHistory(400, false)), false, true},
        {"its end out of order", storedText(endOutOfOrder), false, false},
        {"written by hand", storedText(sorted, ",\n  ").replace("\":\"", "\": \""), false, false},
        {"short, out of order, running in the middle", storedText(shortUnsorted), false, true},
        {"short, with an element that is no entry",
         "[" + JSONCoding::encode(EntryFormat::toJson(sorted.first())) + ",17]", false, false},
        {"not an array", QByteArray("{}"), false, false},
        {"missing", std::nullopt, false, false},
        {"a folder", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("entries.json");
        FileAtPath{c.what, c.content, c.folder}.placeAt(path);
        // Read whole from a copy: a file that cannot be read is set aside.
        std::optional<TimeEntry> whole;
        {
            const QString copy = dir.filePath("copy.json");
            FileAtPath{c.what, c.content, c.folder}.placeAt(copy);
            whole = JSONEntryStore(copy, m_clock).runningEntry();
        }
        const JSONEntryStore::Glance glance = JSONEntryStore::glance(path);
        EXPECT_EQ(glance.telling, c.tells);
        if (c.tells) {
            EXPECT_EQ(glance.running, whole);
        }
        const auto ahead = std::make_shared<JSONEntryStore::ReadAhead>(path);
        ahead->setGlance(glance);
        // A store that cannot start from the glance reads the whole history before it is made.
        std::jthread reader;
        if (!c.tells) {
            reader = std::jthread([ahead, path] { ahead->setHistory(JSONEntryStore::preread(path)); });
        }
        JSONEntryStore store(ahead, m_clock);
        EXPECT_EQ(store.historyPending(), c.tells);
        EXPECT_EQ(store.runningEntry(), whole);
        if (c.tells) {
            ahead->setHistory(JSONEntryStore::preread(path));
        }
        store.waitForWrites();
        EXPECT_EQ(store.runningEntry(), whole);
    }
}
