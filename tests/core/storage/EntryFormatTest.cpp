// The stored entry format, held to bytes written before its field table existed: a history saved then must
// read the same now, and a save now must write exactly what a save wrote then.

#include "GoldenFile.h"
#include "QtPrinters.h"
#include "StorageTestSupport.h"
#include "storage/EntriesFileDecoder.h"
#include "storage/JSONCoding.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

const QString data = QStringLiteral(TAVRILON_TEST_DATA);

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Every field set and unset, every origin and source, texts that need escapes, empty texts beside absent ones
// and the first and last dates the stored form can say.
QList<TimeEntry> sampleEntries() {
    QList<TimeEntry> entries;
    entries << TimeEntry{.id = entryUuid(1),
                         .task = {.id = "local-1", .name = "Tarea", .source = TaskSource::local},
                         .start = utc(2024, 5, 6, 9),
                         .origin = EntryOrigin::menuBar};
    TimeEntry full{.id = QUuid::fromString(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")),
                   .task = {.id = "86c0abc",
                            .name = "Maquetar la portada",
                            .source = TaskSource::clickup,
                            .dueHasTime = true,
                            .url = "https://app.clickup.com/t/86c0abc",
                            .status = "en curso",
                            .location = {.spaceId = "s9",
                                         .spaceName = "Clientes",
                                         .folderId = "f9",
                                         .folderName = "Acme",
                                         .listId = "l9",
                                         .listName = "Web corporativa"},
                            .updatedAt = utc(2024, 5, 1, 8, 30, 15),
                            .dueDate = utc(2024, 5, 10, 17),
                            .statusType = "custom",
                            .accountId = "E1"},
                   .start = utc(2024, 5, 6, 10),
                   .end = utc(2024, 5, 6, 11, 45, 59),
                   .origin = EntryOrigin::clickup,
                   .startEdited = true,
                   .remoteId = "3701",
                   .note = QStringLiteral("Revisión\nsegunda línea"),
                   .lastConfirmedAt = utc(2024, 5, 6, 11, 20)};
    entries << full;
    entries << TimeEntry{.id = entryUuid(3),
                         .task = {.id = "",
                                  .name = "",
                                  .source = TaskSource::local,
                                  .dueHasTime = false,
                                  .url = "",
                                  .status = "",
                                  .location = {.spaceId = "", .folderName = "", .listName = ""},
                                  .statusType = "",
                                  .accountId = ""},
                         .start = utc(1, 1, 1),
                         .end = utc(9999, 12, 31, 23, 59, 59),
                         .origin = EntryOrigin::reminder,
                         .startEdited = false,
                         .remoteId = "",
                         .note = ""};
    entries << TimeEntry{
        .id = entryUuid(4),
        .task = {.id = "a/b\\c\"d",
                 .name = QString::fromUtf8("\x01\b\f\n\r\t\x1f\x7f é € 🙂 日本 \u2028 \u00a0"),
                 .source = TaskSource::clickup,
                 .location = {.folderId = "{]", .listId = "'"}},
        .start = utc(2024, 2, 29, 23, 59, 59),
        .end = utc(2024, 3, 1),
        .origin = EntryOrigin::hotkey,
        .note = "</script>"};
    entries << TimeEntry{.id = entryUuid(5),
                         .task = {.id = "local-5", .name = "Manual", .source = TaskSource::local},
                         .start = utc(1970, 1, 1),
                         .end = utc(1970, 1, 1, 0, 0, 1),
                         .origin = EntryOrigin::manual,
                         .lastConfirmedAt = utc(1969, 12, 31, 23, 59, 59)};
    return entries;
}

// What the store writes for these entries: the array of their encoded texts, in order.
QByteArray storeText(const QList<QByteArray>& texts) {
    return "[" + texts.join(',') + "]";
}

QByteArray encodedEntries(const QList<TimeEntry>& entries) {
    QList<QByteArray> texts;
    for (const TimeEntry& entry : entries) {
        texts << JSONCoding::encode(entry.toJson());
    }
    return storeText(texts);
}

// What a save writes after reading the text: the texts found in the stored form kept, the others encoded
// again, unreadable elements left out.
QByteArray rewritten(const EntriesFileContent& content) {
    QList<QByteArray> texts;
    for (qsizetype i = 0; i < content.entries.size(); ++i) {
        const QByteArrayView kept = content.storedTexts.at(i);
        texts << (kept.isEmpty() ? JSONCoding::encode(content.entries.at(i).toJson()) : kept.toByteArray());
    }
    return storeText(texts);
}

std::optional<QList<TimeEntry>> generalRead(const QByteArray& text) {
    const auto json = JSONCoding::decode(text);
    if (!json || !json->isArray()) {
        return std::nullopt;
    }
    QList<TimeEntry> entries;
    for (const QJsonValue& value : json->toArray()) {
        if (auto entry = TimeEntry::fromJson(value)) {
            entries << *entry;
        }
    }
    return entries;
}

// Entries written elsewhere or by hand: blanks, lower-case ids, zone offsets, nulls, unknown members, keys
// out of order, unescaped slashes, needless \u escapes, repeated keys; and elements no reader takes.
const QByteArray oddFile = QByteArray(
    "\xEF\xBB\xBF"
    "[\n"
    R"( {"task":{"source":"local","name":"Tarea","location":{},"id":"local-1"},"start":"2024-05-06T09:00:00Z",)"
    R"("origin":"menuBar","id":"AAAAAAAA-0000-4000-8000-000000000001"},)"
    "\n"
    R"( {"id":"aaaaaaaa-0000-4000-8000-000000000002","legacy":{"a":[1,2.5e3,null,true]},"note":null,)"
    R"("origin":"manual","start":"2024-05-06T11:00:00+02:00","end":"2024-05-06T09:30:00-00:30","remoteId":null,)"
    R"("task":{"id":"local-2","name":"Reuni\u00f3n \u0041","source":"local","location":{"spaceId":null},)"
    R"("url":"https://x/y","dueHasTime":null}},)"
    "\n"
    R"( {"end":"2024-05-06T11:00:00Z","id":"AAAAAAAA-0000-4000-8000-000000000003","note":"uno","note":"dos",)"
    R"("origin":"hotkey","start":"2024-05-06T10:00:00Z","task":{"id":"t3","location":{},"name":"a\u000Ab",)"
    R"("source":"clickup"}},)"
    "\n"
    R"( {"id":"AAAAAAAA-0000-4000-8000-000000000004","origin":"reminder","start":"2024-05-06T10:00:00Z",)"
    R"("task":{"id":"t4","location":{},"name":"a\u000ab","source":"clickup"}},)"
    "\n"
    R"( {"id":"AAAAAAAA-0000-4000-8000-000000000005","origin":"menubar","start":"2024-05-06T10:00:00Z",)"
    R"("task":{"id":"t5","location":{},"name":"n","source":"local"}},)"
    "\n"
    R"( {"id":"AAAAAAAA-0000-4000-8000-000000000006","origin":"manual","start":"2024-05-06T10:00:00Z",)"
    R"("startEdited":"true","task":{"id":"t6","location":{},"name":"n","source":"local"}},)"
    "\n"
    R"( {"id":"AAAAAAAA-0000-4000-8000-000000000007","origin":"manual","start":"2024-05-06T10:00:00Z",)"
    R"("task":{"id":"t7","location":[],"name":"n","source":"local"}},)"
    "\n"
    R"( {"id":"AAAAAAAA-0000-4000-8000-000000000008","origin":"manual",)"
    R"("task":{"id":"t8","location":{},"name":"n","source":"local"}},)"
    "\n"
    R"( 7, null, "x", [],)"
    "\n"
    R"( {"end":"2024-05-06T11:00:00Z","id":"AAAAAAAA-0000-4000-8000-000000000009","origin":"clickup",)"
    R"("start":"2024-05-06T10:00:00Z","startEdited":true,"task":{"id":"t9","location":{"listId":"l"},)"
    R"("name":"n","source":"clickup"}}, )"
    "\n"
    R"( {"id":"AAAAAAAA-0000-4000-8000-000000000010","origin":"manual","start":"2024-05-06T10:00:00Z",)"
    R"("task":{"id":"t10","location":{"listId":7},"name":"n","source":"local"}})"
    "\n]\n");

} // namespace

TEST(EntryFormatTest, WritesTheBytesItWroteBefore) {
    const QByteArray written = readGolden(data, "entries-sample.json");
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(encodedEntries(sampleEntries()), written);
}

TEST(EntryFormatTest, ReadsWhatItWroteBeforeAsTheSameEntries) {
    const QByteArray written = readGolden(data, "entries-sample.json");
    const auto content = readEntriesFile(written, 1);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->entries, sampleEntries());
    EXPECT_EQ(content->unreadable, 0);
    // Every text is found in the stored form, so a save copies it instead of encoding it again.
    EXPECT_EQ(rewritten(*content), written);
    for (const QByteArrayView text : content->storedTexts) {
        EXPECT_FALSE(text.isEmpty());
    }
    EXPECT_EQ(generalRead(written), sampleEntries());
}

TEST(EntryFormatTest, ReadsAndRewritesOddFilesAsBefore) {
    const auto content = readEntriesFile(oddFile, 1);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->entries, generalRead(oddFile));
    EXPECT_EQ(content->unreadable, 9);
    EXPECT_EQ(rewritten(*content), readGolden(data, "entries-odd-rewritten.json"));
    // Which texts were taken as written (the others are encoded again by the next save).
    QList<bool> kept;
    for (const QByteArrayView text : content->storedTexts) {
        kept << !text.isEmpty();
    }
    EXPECT_EQ(kept, (QList<bool>{false, false, false, false, true}));
}
