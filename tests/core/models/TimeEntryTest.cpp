/*
 * Checks a time entry in three respects: how its length is worked out, what makes two entries
 * equal, and how it travels to and from JSON. Two builders supply the samples, a running entry
 * with few fields set and a closed one with many, and the tests alter these to get their variants.
 * The JSON tests compare both samples with golden texts in each direction, so the builders and the
 * golden files have to change together. The last two tests settle which departures the reader
 * tolerates and which make it refuse the whole entry.
 */
#include "models/TimeEntry.h"
#include "GoldenFile.h"
#include "QtPrinters.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavril;
using tavril::testing::jsonValue;
using tavril::testing::readGolden;

namespace {

// Folder handed to readGolden, fixed at compile time by a macro.
const QString data = QStringLiteral(TAVRILON_TEST_DATA);
// Letter case is not part of a QUuid, so this lower-case text and the upper-case one in
// UnreadableEntries name the same id.
const QUuid entryId = QUuid::fromString(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));

// One fixed day in UTC, so neither the machine's zone nor a clock change can shift the expected
// seconds.
QDateTime at(int hour, int minute = 0, int second = 0, int msec = 0) {
    return QDateTime(QDate(2024, 5, 6), QTime(hour, minute, second, msec), QTimeZone::utc());
}

// With no end the entry counts as running. The other optional fields stay unset too, which is what
// the null-field test compares against.
TimeEntry runningEntry() {
    return {.id = entryId,
            .task = {.id = "t1", .name = "Tarea", .source = TaskSource::local},
            .start = at(9),
            .origin = EntryOrigin::menuBar};
}

// Closed after 90 minutes, 09:00 to 10:30. The note holds accents and a line break, so the golden
// text also covers non-ASCII letters and escaping.
TimeEntry fullEntry() {
    TimeEntry entry{.id = entryId,
                    .task = {.id = "86abc",
                             .name = "Portada",
                             .source = TaskSource::clickup,
                             .url = "https://app.clickup.com/t/86abc",
                             .location = {.listId = "l1", .listName = "Web"},
                             .accountId = "A1"},
                    .start = at(9),
                    .end = at(10, 30),
                    .origin = EntryOrigin::clickup,
                    .remoteId = "4123",
                    .note = QStringLiteral("Revisión\nsegunda línea"),
                    .lastConfirmedAt = at(10)};
    // The flag has three states: unset, false and true. Setting it here brings it into the golden
    // comparison.
    entry.startEdited = true;
    return entry;
}

} // namespace

TEST(EntryOriginTest, ReadsExactlyTheFiveTexts) {
    const std::pair<const char16_t*, EntryOrigin> known[] = {{u"menuBar", EntryOrigin::menuBar},
                                                             {u"clickup", EntryOrigin::clickup},
                                                             {u"reminder", EntryOrigin::reminder},
                                                             {u"hotkey", EntryOrigin::hotkey},
                                                             {u"manual", EntryOrigin::manual}};
    // One table drives both directions, so a text that is read correctly but written differently
    // fails too.
    for (const auto& [text, origin] : known) {
        EXPECT_EQ(entryOriginFromRawValue(text), origin);
        EXPECT_EQ(rawValue(origin), QString::fromUtf16(text));
    }
    // Matching is case-sensitive, and a near miss gives nullopt, not some default origin.
    EXPECT_EQ(entryOriginFromRawValue(u"menubar"), std::nullopt);
    EXPECT_EQ(entryOriginFromRawValue(u"Manual"), std::nullopt);
}

// A running entry is measured up to the now passed in: 09:00 to 10:30 is 5400 s. A closed one
// ignores now, so 09:00 to 09:45 stays 2700 s even when asked at 23:00. Fractions of a second
// count.
TEST(TimeEntryTest, DurationCountsRunningEntriesUpToNowAndIsNeverNegative) {
    TimeEntry entry = runningEntry();
    EXPECT_TRUE(entry.isRunning());
    EXPECT_DOUBLE_EQ(entry.duration(at(10, 30)), 5400.0);
    EXPECT_DOUBLE_EQ(entry.duration(at(9, 0, 0, 500)), 0.5);
    EXPECT_DOUBLE_EQ(entry.duration(at(8)), 0.0); // started after now
    entry.end = at(9, 45);
    EXPECT_FALSE(entry.isRunning());
    EXPECT_DOUBLE_EQ(entry.duration(at(23)), 2700.0);
    entry.end = at(8); // ends before it starts
    EXPECT_DOUBLE_EQ(entry.duration(at(23)), 0.0);
    // The interval covers both 08:00 and 09:00, so the zero comes from the reversed entry and not
    // from a lack of overlap.
    EXPECT_DOUBLE_EQ(entry.seconds({at(0), at(23)}, at(23)), 0.0);
}

// The result is the overlap of the entry with the interval, with now standing in for a missing
// end. Running since 09:00 and asked at 11:30 about 10:00 to 12:00, it counts 10:00 to 11:30, or
// 5400 s. Closed at 10:15 and asked about 10:00 to 11:00, it counts 900 s. Without overlap the
// result is 0, not a negative number.
TEST(TimeEntryTest, SecondsInAnInterval) {
    struct Case {
        const char* what;
        QDateTime start;
        std::optional<QDateTime> end;
        DateInterval interval;
        QDateTime now;
        double expected;
    };
    const Case cases[] = {
        {"running, interval wholly before now", at(9), std::nullopt, {at(10), at(11)}, at(11, 30), 3600},
        {"running, counted up to now", at(9), std::nullopt, {at(10), at(12)}, at(11, 30), 5400},
        {"closed, partly inside", at(9), at(10, 15), {at(10), at(11)}, at(23), 900},
        {"closed, wholly inside", at(10, 10), at(10, 20), {at(10), at(11)}, at(23), 600},
        {"wholly before", at(8), at(9), {at(10), at(11)}, at(23), 0},
        {"wholly after", at(12), at(13), {at(10), at(11)}, at(23), 0},
        {"touching at the start", at(9), at(10), {at(10), at(11)}, at(23), 0},
        {"running, started after now", at(12), std::nullopt, {at(10), at(13)}, at(11), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimeEntry entry = runningEntry();
        entry.start = c.start;
        entry.end = c.end;
        EXPECT_DOUBLE_EQ(entry.seconds(c.interval, c.now), c.expected);
    }
}

TEST(TimeEntryTest, EqualityIsMemberwiseAndAbsentEditFlagDiffersFromFalse) {
    TimeEntry a = runningEntry();
    TimeEntry b = runningEntry();
    EXPECT_EQ(a, b);
    // The builder leaves the flag unset, so filling in false for a missing flag already makes a
    // different entry.
    b.startEdited = false;
    EXPECT_NE(a, b);
    b = a;
    b.task.name = "Otra";
    EXPECT_NE(a, b);
    b = a;
    // A single millisecond is enough; the test on dropped fractions relies on this precision.
    b.start = b.start.addMSecs(1);
    EXPECT_NE(a, b);
}

TEST(TimeEntryTest, JsonMatchesTheGoldenTexts) {
    // The encoded text has to match in full, so a change of key order or layout fails even if it
    // would still read back the same.
    EXPECT_EQ(JSONCoding::encode(EntryFormat::toJson(runningEntry())),
              readGolden(data, "entry-running-minimal.json"));
    EXPECT_EQ(JSONCoding::encode(EntryFormat::toJson(fullEntry())), readGolden(data, "entry-full.json"));
    // Reading starts from the golden text, not from the output above, so matching errors in writer
    // and reader cannot cancel out.
    EXPECT_EQ(EntryFormat::fromJson<TimeEntry>(jsonValue(readGolden(data, "entry-running-minimal.json"))),
              runningEntry());
    EXPECT_EQ(EntryFormat::fromJson<TimeEntry>(jsonValue(readGolden(data, "entry-full.json"))), fullEntry());
}

// A start of 09:00:00.750 comes back as 09:00:00, cut and not rounded up to 09:00:01. The reader
// refuses fractions (see UnreadableEntries), so the loss happens on writing. An entry in memory
// can therefore differ from its own stored copy.
TEST(TimeEntryTest, ReadingBackDropsFractionsOfASecond) {
    TimeEntry entry = runningEntry();
    entry.start = at(9, 0, 0, 750);
    const auto read = EntryFormat::fromJson<TimeEntry>(EntryFormat::toJson(entry));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->start, at(9));
    EXPECT_NE(*read, entry);
}

TEST(TimeEntryTest, ReadingAcceptsEitherCaseIdsNullOptionalsAndZoneOffsets) {
    // 11:00 at +02:00 is 09:00 UTC, and QDateTime compares instants, so the start equals the
    // builder's. A null end reads as no end, and the unknown key is ignored.
    const auto entry = EntryFormat::fromJson<TimeEntry>(jsonValue(
        R"({"id":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","origin":"menuBar","start":"2024-05-06T11:00:00+02:00",)"
        R"("end":null,"note":null,"unknown":"x","task":{"id":"t1","location":{},"name":"Tarea","source":"local"}})"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, runningEntry());
}

TEST(TimeEntryTest, UnreadableEntries) {
    // Valid fragments: each case joins them with one defect, so a refusal can be put down to that
    // defect.
    const QByteArray task = R"("task":{"id":"t1","location":{},"name":"Tarea","source":"local"})";
    const QByteArray id = R"("id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")";
    // QUuid::fromString itself accepts braces, so the reader must be stricter about the id's
    // layout. The last case lacks only the location: an empty object will do, a missing one will
    // not.
    const QByteArray cases[] = {
        "{" + task + R"(,"origin":"menuBar","start":"2024-05-06T09:00:00Z"})",                // no id
        "{" + id + R"(,"origin":"menuBar","start":"2024-05-06T09:00:00Z"})",                  // no task
        "{" + id + "," + task + R"(,"origin":"menuBar"})",                                    // no start
        "{" + id + "," + task + R"(,"start":"2024-05-06T09:00:00Z"})",                        // no origin
        "{" + id + "," + task + R"(,"origin":"menubar","start":"2024-05-06T09:00:00Z"})",     // origin case
        "{" + id + "," + task + R"(,"origin":"menuBar","start":"2024-05-06T09:00:00.250Z"})", // fraction
        "{" + id + "," + task + R"(,"origin":"menuBar","start":"2024-05-06 09:00:00Z"})",     // no T
        "{" + id + "," + task + R"(,"origin":"menuBar","start":1714986000})",                 // number
        "{" + id + "," + task + R"(,"origin":"menuBar","start":"2024-05-06T09:00:00Z","startEdited":"true"})",
        "{" + task +
            R"(,"id":"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}","origin":"menuBar","start":"2024-05-06T09:00:00Z"})",
        "{" + task +
            R"(,"id":"0F1E2D3C4B5A69788796A5B4C3D2E1F0","origin":"menuBar","start":"2024-05-06T09:00:00Z"})",
        "{" + id +
            R"(,"task":{"id":"t1","name":"Tarea","source":"local"},"origin":"menuBar","start":"2024-05-06T09:00:00Z"})",
    };
    for (const QByteArray& text : cases) {
        const QJsonValue value = jsonValue(text);
        // Rules out broken JSON first; otherwise a typo in a case could pass for a refused entry.
        ASSERT_TRUE(value.isObject()) << text.toStdString();
        EXPECT_EQ(EntryFormat::fromJson<TimeEntry>(value), std::nullopt) << text.toStdString();
    }
}
