// The stored entry format, held to bytes written before its field table existed: a history saved then must
// read the same now, and a save now must write exactly what a save wrote then.

#include "storage/EntryFormat.h"
#include "GoldenFile.h"
#include "QtPrinters.h"
#include "StorageTestSupport.h"
#include "storage/EntriesFileDecoder.h"
#include "storage/JSONCoding.h"

#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

// Directory of the golden files, passed to readGolden together with a file name. The build must
// define the macro as a string literal, since QStringLiteral takes nothing else.
const QString data = QStringLiteral(TAVRILON_TEST_DATA);

// Builds whole seconds in UTC with the milliseconds left at zero. An omitted time means midnight.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Every field set and unset, every origin and source, texts that need escapes, empty texts beside absent ones
// and the first and last dates the stored form can say.
QList<TimeEntry> sampleEntries() {
    // Other code relies on positions in this list: 0 is the minimal entry, 1 the one with
    // everything set, and 3 supplies a second task. Reordering entries or changing a value also
    // changes the bytes compared with entries-sample.json.
    QList<TimeEntry> entries;
    entries << TimeEntry{.id = entryUuid(1),
                         .task = {.id = "local-1", .name = "Tarea", .source = TaskSource::local},
                         .start = utc(2024, 5, 6, 9),
                         .origin = EntryOrigin::menuBar};
    // Serves as the base in expectReadersAgreeOnOddMembers, which looks up each table member in
    // this entry's JSON and uses the result without checking that it was found. A member added to
    // a table must therefore be set here too, so that it is written.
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
    // Empty texts and explicit false values must come back as set, not as absent. In the location
    // only three of the six members are given, so empty and absent ones stand side by side within
    // one object.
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
    // The name mixes control characters, multi-byte characters and separators. The folder id holds
    // brackets inside a text, which a reader must not count as structure. The times run one
    // second, from the end of the leap day 2024-02-29 into March 1.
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
    // These times sit around the Unix epoch: start is second 0, end is second 1 and
    // lastConfirmedAt is second -1, so a negative count has to survive as well.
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
    // No blanks or line ends go between the elements, and an empty list gives "[]".
    return "[" + texts.join(',') + "]";
}

// Each entry is encoded by itself and then joined, the same way rewritten builds its result, so
// the outputs of the two can be compared byte for byte.
QByteArray encodedEntries(const QList<TimeEntry>& entries) {
    QList<QByteArray> texts;
    for (const TimeEntry& entry : entries) {
        texts << JSONCoding::encode(EntryFormat::toJson(entry));
    }
    return storeText(texts);
}

// What a save writes after reading the text: the texts found in the stored form kept, the others encoded
// again, unreadable elements left out.
QByteArray rewritten(const EntriesFileContent& content) {
    // entries and storedTexts run in parallel: the text at index i belongs to the entry at index
    // i.
    QList<QByteArray> texts;
    for (qsizetype i = 0; i < content.entries.size(); ++i) {
        // An empty view marks an entry whose text was not in the stored form. A view owns no
        // bytes, so toByteArray copies a kept text before it joins the list.
        const QByteArrayView kept = content.storedTexts.at(i);
        texts << (kept.isEmpty() ? JSONCoding::encode(EntryFormat::toJson(content.entries.at(i)))
                                 : kept.toByteArray());
    }
    return storeText(texts);
}

// Reads the slower way, by decoding the whole text to JSON and converting each element, and so
// gives an independent answer to hold readEntriesFile against. A text that does not decode, or
// whose top level is not an array, gives nullopt, which differs from an empty list.
std::optional<QList<TimeEntry>> generalRead(const QByteArray& text) {
    const auto json = JSONCoding::decode(text);
    if (!json || !json->isArray()) {
        return std::nullopt;
    }
    QList<TimeEntry> entries;
    for (const QJsonValue& value : json->toArray()) {
        // An element that fromJson refuses is skipped without ending the read, so one bad entry
        // does not cost the others.
        if (auto entry = EntryFormat::fromJson<TimeEntry>(value)) {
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
    // An empty golden text ends the test here, before it can be taken for the expected bytes.
    ASSERT_FALSE(written.isEmpty());
    // The comparison is on bytes, so a change in key order, escaping, blanks or date form fails
    // even if the JSON still means the same.
    EXPECT_EQ(encodedEntries(sampleEntries()), written);
}

TEST(EntryFormatTest, ReadsWhatItWroteBeforeAsTheSameEntries) {
    const QByteArray written = readGolden(data, "entries-sample.json");
    const auto content = readEntriesFile(written, 1);
    // The result is dereferenced from here on, so a failed read has to end the test.
    ASSERT_TRUE(content);
    EXPECT_EQ(content->entries, sampleEntries());
    EXPECT_EQ(content->unreadable, 0);
    // Every text is found in the stored form, so a save copies it instead of encoding it again.
    EXPECT_EQ(rewritten(*content), written);
    // The equality above would also hold if every entry had been encoded again to the same bytes.
    // Only non-empty stored texts show that they were really copied.
    for (const QByteArrayView text : content->storedTexts) {
        EXPECT_FALSE(text.isEmpty());
    }
    EXPECT_EQ(generalRead(written), sampleEntries());
}

TEST(EntryFormatTest, ReadsAndRewritesOddFilesAsBefore) {
    const auto content = readEntriesFile(oddFile, 1);
    ASSERT_TRUE(content);
    // The entries must match in value and order. A nullopt from generalRead compares unequal to
    // any list, so a failed general read cannot pass as agreement.
    EXPECT_EQ(content->entries, generalRead(oddFile));
    // The nine are ids 5 (origin in the wrong case), 6 (a text for startEdited), 7 (an array for
    // location), 8 (no start) and 10 (a number for listId), plus the bare 7, null, "x" and [].
    EXPECT_EQ(content->unreadable, 9);
    EXPECT_EQ(rewritten(*content), readGolden(data, "entries-odd-rewritten.json"));
    // Which texts were taken as written (the others are encoded again by the next save).
    QList<bool> kept;
    for (const QByteArrayView text : content->storedTexts) {
        kept << !text.isEmpty();
    }
    // One flag for each readable entry, ids 1, 2, 3, 4 and 9. Only id 9 has its keys in order,
    // none repeated and no other spelling inside. The blanks around it lie outside its text and do
    // not matter.
    EXPECT_EQ(kept, (QList<bool>{false, false, false, false, true}));
}

namespace {

// The part of an entry a table describes: the entry, its task or the task's location.
template <typename R>
R& part(TimeEntry& entry) {
    // Returns a reference into the given entry, so an assignment through it changes that entry.
    // The branches must name the same places as pathTo, which gives the JSON side of the same
    // mapping.
    if constexpr (std::is_same_v<R, TimeEntry>) {
        return entry;
    } else if constexpr (std::is_same_v<R, TaskRef>) {
        return entry.task;
    } else {
        return entry.task.location;
    }
}

template <typename R>
QStringList pathTo() {
    // Lists the keys to follow from the entry's JSON object to the object that R's table
    // describes. The entry itself is the root and needs none. The last branch takes every other
    // type, so a further table type needs a branch of its own here.
    if constexpr (std::is_same_v<R, TimeEntry>) {
        return {};
    } else if constexpr (std::is_same_v<R, TaskRef>) {
        return {"task"};
    } else {
        return {"task", "location"};
    }
}

TimeEntry minimalEntry() {
    // The list is a temporary, but returning by value copies the element before the list is
    // destroyed. The fields left unset here let a round trip show the effect of setting a single
    // member.
    return sampleEntries().at(0);
}

// Values of each kind worth storing: edges, texts that need escapes, every choice.
template <typename Kind>
QList<typename Kind::Value> valuesOf() {
    using V = typename Kind::Value;
    // The choice goes by the value type, not by the kind, so kinds that share a value type get the
    // same values. A kind with a new value type needs a branch here, unless it offers texts like
    // the choice kinds below.
    if constexpr (std::is_same_v<V, QString>) {
        // The space after \x7f ends the hex escape, which would otherwise take in any hex digits
        // that followed it.
        return {"", "Tarea", QString::fromUtf8("a/b\"c\\d\n\x01\x7f é 🙂 \u2028")};
    } else if constexpr (std::is_same_v<V, QDateTime>) {
        return {utc(1, 1, 1), utc(2024, 5, 6, 9, 30, 15), utc(9999, 12, 31, 23, 59, 59)};
    } else if constexpr (std::is_same_v<V, QUuid>) {
        return {entryUuid(7), QUuid::fromString(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"))};
    } else if constexpr (std::is_same_v<V, bool>) {
        return {true, false};
    } else if constexpr (std::is_same_v<V, TaskLocation>) {
        return {TaskLocation::none, sampleEntries().at(1).task.location};
    } else if constexpr (std::is_same_v<V, TaskRef>) {
        return {sampleEntries().at(1).task, sampleEntries().at(3).task};
    } else {
        // Choice kinds list their own name and value pairs, so a value added to such a list is
        // tried without a change here.
        QList<V> all;
        for (const auto& [name, value] : Kind::texts) {
            all << value;
        }
        return all;
    }
}

// What the two readers made of one entry text. An empty optional means that reader gave no entry,
// so two empty ones count as agreement on refusing the text.
struct Read {
    std::optional<TimeEntry> fast;
    std::optional<TimeEntry> general;
    // The fast reader's stored text for the entry (empty: a save encodes it again).
    QByteArray kept;
};

Read readBoth(const QByteArray& entryText) {
    Read read;
    // readEntriesFile expects a whole file, so the entry is wrapped as the only element of an
    // array. The general reader below takes the bare entry text.
    const QByteArray file = "[" + entryText + "]";
    const auto content = readEntriesFile(file, 1);
    // A refused entry leaves the list empty, and fast and kept then stay empty too. The kept text
    // is copied into its own array, so it does not depend on the local file buffer after the
    // return.
    if (content && content->entries.size() == 1) {
        read.fast = content->entries.at(0);
        read.kept = content->storedTexts.at(0).toByteArray();
    }
    if (const auto json = JSONCoding::decode(entryText)) {
        read.general = EntryFormat::fromJson<TimeEntry>(*json);
    }
    return read;
}

QByteArray encoded(const TimeEntry& entry) {
    return JSONCoding::encode(EntryFormat::toJson(entry));
}

template <typename R, typename F>
void forEachMember(F&& visit) {
    // std::apply unpacks the table's tuple and the comma fold calls visit on each member in table
    // order. The members can differ in type, so visit has to be a generic lambda.
    std::apply([&](const auto&... member) { (visit(member), ...); }, EntryFormat::Table<R>::members);
}

// Sets one member of R at a time in an otherwise minimal entry, writes it and reads it back both
// ways. The loop runs over the table itself, so a new member is covered as soon as it is listed
// there.
template <typename R>
void expectEveryMemberRoundTrips() {
    forEachMember<R>([](const auto& member) {
        using Kind = typename std::remove_cvref_t<decltype(member)>::Kind;
        for (const auto& value : valuesOf<Kind>()) {
            TimeEntry entry = minimalEntry();
            // A member access binds tighter than .*, so this reads as
            // part<R>(entry).*(member.field): the table's pointer to member picks the field to
            // set.
            part<R>(entry).*member.field = value;
            const QByteArray text = encoded(entry);
            SCOPED_TRACE(text.toStdString());
            // The member is stored under its own key.
            QJsonObject object = EntryFormat::toJson(entry);
            for (const QString& key : pathTo<R>()) {
                // A missing key turns into an empty object here, so the check after the loop fails
                // in the ordinary way.
                object = object.value(key).toObject();
            }
            // The name is passed with its length because data() alone does not promise a
            // terminating zero.
            EXPECT_TRUE(object.contains(QLatin1String(member.name.data(), qsizetype(member.name.size()))));
            const Read read = readBoth(text);
            EXPECT_EQ(read.fast, entry);
            EXPECT_EQ(read.general, entry);
            // The text came from the writer, so the fast reader must recognise it and keep it
            // whole. An empty kept text would mean a needless encoding on the next save.
            EXPECT_EQ(read.kept, text);
        }
    });
}

// An object's members as written, in order: each key with its value's text.
using Members = QList<std::pair<QByteArray, QByteArray>>;

// The key goes through the encoder as a JSON text, which adds the quotes and any escapes.
QByteArray quoted(const QByteArray& key) {
    return JSONCoding::encode(QJsonValue(QString::fromUtf8(key)));
}

// Joins the members as they stand. Working on a list instead of a QJsonObject is what allows
// repeated keys and any order, neither of which a QJsonObject can hold. An empty list gives "{}".
QByteArray written(const Members& members) {
    QByteArrayList parts;
    for (const auto& [key, value] : members) {
        parts << quoted(key) + ":" + value;
    }
    return "{" + parts.join(',') + "}";
}

// The entry's text with the object at the path edited (the encoder's text where nothing is edited).
QByteArray editedText(const QJsonObject& object, QStringList path,
                      const std::function<void(Members&)>& edit) {
    Members members;
    QStringList keys = object.keys();
    // The order is fixed here because edits such as the reversal start from it, and an unedited
    // object has to come out as the encoder writes it.
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        members.append({key.toUtf8(), JSONCoding::encode(object.value(key))});
    }
    if (path.isEmpty()) {
        edit(members);
    } else {
        // Each level takes one key off its own copy of the path. For {"task", "location"} the
        // first call goes into task with {"location"} left, the second into location with nothing
        // left, and there the edit is applied. Members off the path keep their encoded text.
        const QString inner = path.takeFirst();
        for (auto& [key, value] : members) {
            if (key == inner.toUtf8()) {
                value = editedText(object.value(inner).toObject(), path, edit);
            }
        }
    }
    return written(members);
}

// Values of every kind and form, each right for some member and wrong for most.
const QByteArrayList oddValues{
    "7",
    "-0.5",
    "true",
    "false",
    R"("")",
    R"("x")",
    "{}",
    "[]",
    R"({"listId":"l"})",
    R"({"id":"t","location":{},"name":"n","source":"local"})",
    R"("2024-05-06T09:00:00+02:00")",
    R"("2024-05-06T07:00:00Z")",
    R"("2024-05-06T07:00:00.5Z")",
    R"("aaaaaaaa-0000-4000-8000-000000000001")",
    R"("AAAAAAAA-0000-4000-8000-000000000001")",
    R"("{AAAAAAAA-0000-4000-8000-000000000001}")",
    R"("local")",
    R"("clickup")",
    R"("manual")",
    R"("Manual")",
    R"("a\/b\u00e9")",
};

// Edits one member at a time in the text of the full entry and requires both readers to give the
// same answer. For most edits it does not say which answer is right, only that the fast reader may
// not differ from the general one.
template <typename R>
void expectReadersAgreeOnOddMembers() {
    const TimeEntry base = sampleEntries().at(1);
    const QJsonObject json = EntryFormat::toJson(base);
    forEachMember<R>([&](const auto& member) {
        const QByteArray name(member.name.data(), qsizetype(member.name.size()));
        SCOPED_TRACE(name.toStdString());
        QList<std::pair<std::string, std::function<void(Members&)>>> edits;
        // Finds the first member with this name. The name and this lambda are captured by value,
        // so each stored edit carries its own copies.
        const auto at = [name](Members& members) {
            return std::find_if(members.begin(), members.end(),
                                [&](const auto& m) { return m.first == name; });
        };
        edits.append({"missing", [=](Members& m) { m.erase(at(m)); }});
        edits.append({"null", [=](Members& m) { at(m)->second = "null"; }});
        // Each odd value is tried in place of the member, as a repeat at the end and as a repeat
        // at the front, so both orders of a duplicate key are covered. With 21 values that makes
        // 63 edits, and the four others bring it to 67 for each member.
        for (const QByteArray& odd : oddValues) {
            edits.append({"value " + odd.toStdString(), [=](Members& m) { at(m)->second = odd; }});
            edits.append({"then " + odd.toStdString(), [=](Members& m) { m.append({name, odd}); }});
            edits.append({odd.toStdString() + " first", [=](Members& m) { m.prepend({name, odd}); }});
        }
        edits.append({"reordered", [](Members& m) { std::reverse(m.begin(), m.end()); }});
        // The added values contain keys named like real members, id and origin. A reader has to
        // skip an unknown value as a whole and not take such an inner key for the entry's own.
        edits.append({"unknown members", [](Members& m) {
                          m.prepend({QByteArray("aaa"), QByteArray(R"([1,{"id":null}])")});
                          m.append({QByteArray("zzz"), QByteArray(R"({"origin":7})")});
                      }});
        for (const auto& [what, edit] : edits) {
            const QByteArray text = editedText(json, pathTo<R>(), edit);
            SCOPED_TRACE(what + ": " + text.toStdString());
            const Read read = readBoth(text);
            EXPECT_EQ(read.fast, read.general);
            if (what == "missing" || what == "null") {
                // An absent member and a null one are treated alike: the entry is read if the
                // table marks the member optional and refused otherwise.
                EXPECT_EQ(read.fast.has_value(), member.presence == EntryFormat::optional);
            }
            if (what == "reordered" || what == "unknown members") {
                EXPECT_EQ(read.fast, base);
            }
            // A text kept for the next save is exactly the one the writer gives.
            if (!read.kept.isEmpty()) {
                // A kept text without an entry would make the next line dereference nothing.
                // ASSERT returns from the lambda only, so this member's remaining edits are
                // skipped and the next member is still tried.
                ASSERT_TRUE(read.fast);
                EXPECT_EQ(read.kept, encoded(*read.fast));
            }
        }
    });
}

} // namespace

TEST(EntryFormatTest, EveryMemberOfTheTablesRoundTripsThroughBothReaders) {
    // One call for each table. A further table needs a line here and in the test below, as well as
    // its branches in part and pathTo.
    expectEveryMemberRoundTrips<TimeEntry>();
    expectEveryMemberRoundTrips<TaskRef>();
    expectEveryMemberRoundTrips<TaskLocation>();
}

TEST(EntryFormatTest, BothReadersAgreeOnMissingNullMistypedRepeatedAndReorderedMembers) {
    expectReadersAgreeOnOddMembers<TimeEntry>();
    expectReadersAgreeOnOddMembers<TaskRef>();
    expectReadersAgreeOnOddMembers<TaskLocation>();
}

// A text kind's reader of raw bytes tells which texts are exactly what its writer gives.
TEST(EntryFormatTest, TextKindsKnowTheirWrittenForm) {
    // The kind is passed as an object only so that its type can be deduced; everything used on it
    // is static.
    const auto check = [](auto kind, const QList<QByteArray>& texts) {
        using Kind = decltype(kind);
        for (const QByteArray& text : texts) {
            SCOPED_TRACE(text.toStdString());
            const auto value = Kind::parse(text);
            // Both ways of reading must agree on refusal too, so texts that are no valid value are
            // worth listing below.
            EXPECT_EQ(value, Kind::read(QJsonValue(QString::fromUtf8(text))));
            if (value) {
                // Asked only of texts that parse, since the others have no value to write back. A
                // lower-case id, for instance, is written back in upper case, so isWritten must
                // say false for it.
                EXPECT_EQ(Kind::isWritten(text), Kind::write(*value).toString().toUtf8() == text);
            }
        }
    };
    // Includes a zero offset beside Z, a day that does not exist (February 30), a fraction of a
    // second and a blank in place of the T.
    check(EntryFormat::Date{}, {"2024-05-06T09:00:00Z", "2024-05-06T09:00:00+00:00",
                                "2024-05-06T09:00:00-03:30", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                                "2024-02-30T00:00:00Z", "2024-05-06T09:00:00.000Z", "2024-05-06 09:00:00Z"});
    check(EntryFormat::Uuid{},
          {"AAAAAAAA-0000-4000-8000-000000000001", "aaaaaaaa-0000-4000-8000-000000000001",
           "0F1E2D3C-4B5A-6978-8796-a5b4c3d2e1f0", "{AAAAAAAA-0000-4000-8000-000000000001}",
           "AAAAAAAA00004000800000000000000001"});
    check(EntryFormat::Choice<entryOriginNames>{},
          {"menuBar", "clickup", "reminder", "hotkey", "manual", "menubar"});
    check(EntryFormat::Choice<taskSourceNames>{}, {"clickup", "local", "Local", ""});
}

// The fast reader keeps an entry's text for the next save exactly when it is the writer's text: tried with
// every way JSON can write each ASCII character and a few others inside a member's text.
TEST(EntryFormatTest, TextsAreKeptExactlyWhenTheyAreTheWritersOwn) {
    const TimeEntry base = sampleEntries().at(0);
    // The marker must survive encoding unchanged and occur nowhere else in the template, since
    // replace swaps every occurrence.
    const QByteArray marker = "@@";
    TimeEntry marked = base;
    // Between two letters: Qt drops a byte order mark that starts a text, whichever reader reads it.
    marked.note = "a" + QString::fromLatin1(marker) + "b";
    const QByteArray template_ = encoded(marked);
    const auto unit = [](char16_t c, bool upper) {
        QByteArray hex = QByteArray::number(c, 16).rightJustified(4, '0');
        return "\\u" + (upper ? hex.toUpper() : hex);
    };
    QList<std::pair<QString, QByteArray>> spellings;
    for (char16_t c = 0; c < 0x80; ++c) {
        const QString text(QChar{c});
        spellings.append({text, unit(c, false)});
        spellings.append({text, unit(c, true)});
        // JSON does not allow control characters below 0x20, the quote or the backslash to stand
        // bare in a text. 0x7f is allowed and so is included.
        if (c >= 0x20 && c != '"' && c != '\\') {
            spellings.append({text, QByteArray(1, char(c))});
        }
        static const std::pair<char16_t, const char*> shortEscapes[] = {
            {u'"', "\\\""}, {u'\\', "\\\\"}, {u'/', "\\/"},  {u'\b', "\\b"},
            {u'\f', "\\f"}, {u'\n', "\\n"},  {u'\r', "\\r"}, {u'\t', "\\t"}};
        for (const auto& [escaped, spelled] : shortEscapes) {
            if (escaped == c) {
                spellings.append({text, spelled});
            }
        }
    }
    for (const char16_t c : {u'\u00e9', u'\u2028', u'\ufeff'}) {
        spellings.append({QString(QChar{c}), QString(QChar{c}).toUtf8()});
        spellings.append({QString(QChar{c}), unit(c, false)});
    }
    for (const auto& [text, spelled] : spellings) {
        QByteArray entryText = template_;
        entryText.replace(marker, spelled);
        SCOPED_TRACE(entryText.toStdString());
        TimeEntry expected = base;
        expected.note = "a" + text + "b";
        const Read read = readBoth(entryText);
        // Ends the whole test at the first spelling that is misread, because the check on the kept
        // text means little once the value is wrong.
        ASSERT_EQ(read.fast, expected);
        EXPECT_EQ(read.general, expected);
        EXPECT_EQ(read.kept.isEmpty(), entryText != encoded(expected));
    }
}
