/*
 * Checks the report built from time entries: totals, shares per client and task, time per day and
 * client, and the list of entries. Each entry is cut to the interval and to now for counting,
 * split where the calendar's days begin, and added under the client key for the chosen level, yet
 * it is listed uncut. Most tests run small hand-computed cases through the plain build. The later
 * ones use the overload with a cache, which relies on its caller to pass a new revision whenever
 * the entries change.
 */
#include "reports/ReportBuilder.h"
#include "EntryFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavril;
using namespace tavril::testing;

namespace {

struct BucketSpec {
    // The instant at which the day begins in the calendar's zone, which need not be midnight.
    QDateTime day;
    const char* clientKey;
    double seconds;
};

// Compares in order, so it checks the sorting too. The size assertion leaves just this helper when
// it fails, which protects the indexing below, and the calling test goes on.
void expectBuckets(const Report& report, const std::vector<BucketSpec>& expected) {
    ASSERT_EQ(report.byDay.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(report.byDay[i].day, expected[i].day)
            << report.byDay[i].day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(report.byDay[i].clientKey, QString::fromUtf8(expected[i].clientKey));
        EXPECT_DOUBLE_EQ(report.byDay[i].seconds, expected[i].seconds);
    }
}

class ReportBuilderTest : public ::testing::Test {
protected:
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    // web and api share a folder but not a list, so they are one client at folder level and two at
    // list level. The expected ids in the tests show the keys: s-, f- or l- followed by the name.
    const TaskRef web = makeTask("t1", "Web", folderLocation("Acme", "Proyecto A", "Lista"));
    const TaskRef api = makeTask("t2", "API", folderLocation("Acme", "Proyecto A", "Otra"));
    const TaskRef other = makeTask("t3", "Otra cosa", folderLocation("Beta", "Proyecto B", "Lista"));
};

} // namespace

TEST_F(ReportBuilderTest, NothingInsideTheIntervalGivesAnEmptyReport) {
    // The interval includes its start and excludes its end: an entry that ends exactly at the
    // start, or starts exactly at the end, counts for nothing.
    const DateInterval day{local(madrid, 2025, 5, 6, 0), local(madrid, 2025, 5, 7, 0)};
    const QDateTime now = local(madrid, 2025, 5, 6, 18);
    const QList<TimeEntry> outside{
        makeEntry(web, local(madrid, 2025, 5, 5, 20), local(madrid, 2025, 5, 6, 0)),  // ends at the start
        makeEntry(web, local(madrid, 2025, 5, 7, 0), local(madrid, 2025, 5, 7, 2)),   // starts at the end
        makeEntry(web, local(madrid, 2025, 5, 6, 12), local(madrid, 2025, 5, 6, 11)), // ends before it starts
        makeEntry(web, local(madrid, 2025, 5, 6, 19), std::nullopt), // runs, begins after now
    };
    // An empty list and a list with nothing to count must give the same empty report.
    for (const QList<TimeEntry>& entries : {QList<TimeEntry>{}, outside}) {
        const Report report = ReportBuilder::build(entries, day, ClientLevel::folder, now, calendar);
        EXPECT_EQ(report.interval, day);
        EXPECT_EQ(report.total, 0);
        EXPECT_TRUE(report.byClient.isEmpty());
        EXPECT_TRUE(report.byTask.isEmpty());
        EXPECT_TRUE(report.byDay.isEmpty());
        EXPECT_TRUE(report.entries.isEmpty());
        EXPECT_EQ(report.activeDays, 0);
        // With no active day the average is zero, not a division by zero.
        EXPECT_EQ(report.averagePerActiveDay(), 0);
    }
}

TEST_F(ReportBuilderTest, RunningEntryCountsUpToNowAndIsListedWhole) {
    const DateInterval today{local(madrid, 2025, 5, 6, 0), local(madrid, 2025, 5, 7, 0)};
    // Three hours have passed by 01:00, but the interval opens at midnight, so one hour counts.
    // The listed entry keeps its start on the previous day and its missing end.
    const TimeEntry running = makeEntry(web, local(madrid, 2025, 5, 5, 22), std::nullopt);
    const Report report =
        ReportBuilder::build({running}, today, ClientLevel::folder, local(madrid, 2025, 5, 6, 1), calendar);
    EXPECT_DOUBLE_EQ(report.total, 3600);
    expectBuckets(report, {{local(madrid, 2025, 5, 6, 0), "f-Proyecto A", 3600}});
    ASSERT_EQ(report.entries.size(), 1);
    EXPECT_EQ(report.entries[0], running);
    EXPECT_FALSE(report.entries[0].end.has_value());
}

TEST_F(ReportBuilderTest, EntryAcrossMidnightIsSplitIntoDays) {
    const TimeEntry late = makeEntry(web, local(madrid, 2025, 5, 5, 23), local(madrid, 2025, 5, 6, 2));
    const QDateTime now = local(madrid, 2025, 5, 8, 12);

    // Three hours split at midnight into 3600 s and 7200 s. Over two active days that averages
    // 5400 s.
    const Report both =
        ReportBuilder::build({late}, {local(madrid, 2025, 5, 5, 0), local(madrid, 2025, 5, 7, 0)},
                             ClientLevel::folder, now, calendar);
    ASSERT_EQ(both.byClient.size(), 1);
    EXPECT_DOUBLE_EQ(both.byClient[0].seconds, 10800);
    expectBuckets(both, {{local(madrid, 2025, 5, 5, 0), "f-Proyecto A", 3600},
                         {local(madrid, 2025, 5, 6, 0), "f-Proyecto A", 7200}});
    EXPECT_EQ(both.activeDays, 2);
    EXPECT_DOUBLE_EQ(both.averagePerActiveDay(), 5400);

    // The same entry in an interval that opens at midnight: the hour before it is gone from the
    // total, and the first day is no longer active.
    const Report second =
        ReportBuilder::build({late}, {local(madrid, 2025, 5, 6, 0), local(madrid, 2025, 5, 7, 0)},
                             ClientLevel::folder, now, calendar);
    EXPECT_DOUBLE_EQ(second.total, 7200);
    expectBuckets(second, {{local(madrid, 2025, 5, 6, 0), "f-Proyecto A", 7200}});
    EXPECT_EQ(second.activeDays, 1);
    ASSERT_EQ(second.entries.size(), 1);
    EXPECT_EQ(second.entries[0], late); // listed whole, not cut to the interval
}

TEST_F(ReportBuilderTest, DaysFollowTheZoneThroughDaylightSavingChanges) {
    const QDateTime now = utc(2026, 1, 1, 0);
    // Madrid: 30 March 2025 has 23 hours, 26 October 2025 has 25.
    const TimeEntry spring = makeEntry(web, local(madrid, 2025, 3, 29, 12), local(madrid, 2025, 3, 31, 12));
    const TimeEntry autumn = makeEntry(web, local(madrid, 2025, 10, 25, 12), local(madrid, 2025, 10, 27, 12));
    const Report report = ReportBuilder::build({spring, autumn}, {utc(2025, 1, 1, 0), utc(2026, 1, 1, 0)},
                                               ClientLevel::folder, now, calendar);
    expectBuckets(report, {{local(madrid, 2025, 3, 29, 0), "f-Proyecto A", 12 * 3600},
                           {local(madrid, 2025, 3, 30, 0), "f-Proyecto A", 23 * 3600},
                           {local(madrid, 2025, 3, 31, 0), "f-Proyecto A", 12 * 3600},
                           {local(madrid, 2025, 10, 25, 0), "f-Proyecto A", 12 * 3600},
                           {local(madrid, 2025, 10, 26, 0), "f-Proyecto A", 25 * 3600},
                           {local(madrid, 2025, 10, 27, 0), "f-Proyecto A", 12 * 3600}});
    // 12 + 23 + 12 hours in spring and 12 + 25 + 12 in autumn.
    EXPECT_DOUBLE_EQ(report.total, (47 + 49) * 3600);
    EXPECT_EQ(report.activeDays, 6);

    // Santiago: 7 September 2025 begins at 01:00 (-03), right after 6 September ends at 24:00 (-04).
    const Calendar chile = Calendar::fixed("America/Santiago");
    // In UTC this is 03:30 to 05:00 and the new day begins at 04:00, so 30 minutes fall on the 6th
    // and 60 on the 7th. Looking for a midnight on the 7th would fail, because that local time
    // does not exist.
    const TimeEntry night =
        makeEntry(web, local(santiago, 2025, 9, 6, 23, 30), local(santiago, 2025, 9, 7, 2));
    const Report chilean = ReportBuilder::build({night}, {utc(2025, 9, 1, 0), utc(2025, 9, 10, 0)},
                                                ClientLevel::folder, now, chile);
    EXPECT_DOUBLE_EQ(chilean.total, 5400);
    expectBuckets(chilean,
                  {{utc(2025, 9, 6, 4), "f-Proyecto A", 1800}, {utc(2025, 9, 7, 4), "f-Proyecto A", 3600}});
}

TEST_F(ReportBuilderTest, SlicesPerClientAndTaskWithFractions) {
    const DateInterval day{local(madrid, 2025, 5, 6, 0), local(madrid, 2025, 5, 7, 0)};
    const QList<TimeEntry> entries{
        makeEntry(web, local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 10)),
        makeEntry(api, local(madrid, 2025, 5, 6, 10), local(madrid, 2025, 5, 6, 11)),
    };
    const Report report =
        ReportBuilder::build(entries, day, ClientLevel::folder, local(madrid, 2025, 5, 6, 20), calendar);
    ASSERT_EQ(report.byClient.size(), 1);
    // A client slice has no subtitle; its share is 7200 of 7200 s. The task slices below carry the
    // client's name as subtitle and 3600 of 7200 s, or 0.5.
    EXPECT_EQ(report.byClient[0], (ReportSlice{"f-Proyecto A", "Proyecto A", std::nullopt, 7200, 1.0}));
    ASSERT_EQ(report.byTask.size(), 2);
    // Equal times: by task id.
    EXPECT_EQ(report.byTask[0], (ReportSlice{"t1", "Web", QStringLiteral("Proyecto A"), 3600, 0.5}));
    EXPECT_EQ(report.byTask[1], (ReportSlice{"t2", "API", QStringLiteral("Proyecto A"), 3600, 0.5}));

    // At the list level the two tasks are two clients.
    const Report byList =
        ReportBuilder::build(entries, day, ClientLevel::list, local(madrid, 2025, 5, 6, 20), calendar);
    // Both lists have 3600 s, so their ids decide the order.
    ASSERT_EQ(byList.byClient.size(), 2);
    EXPECT_EQ(byList.byClient[0].id, "l-Lista");
    EXPECT_EQ(byList.byClient[1].id, "l-Otra");
}

TEST_F(ReportBuilderTest, NamesComeFromTheFirstCountedEntryAndOrdersAreStable) {
    const DateInterval week{local(madrid, 2025, 5, 5, 0), local(madrid, 2025, 5, 12, 0)};
    // Same task id and folder id as web under new names, so its time must join web's instead of
    // forming a second task or client.
    TaskRef renamed = web;
    renamed.name = "Web (nuevo nombre)";
    renamed.location.folderName = "Proyecto A renombrado";
    // Two clients with the same name and different keys, one named in lower case.
    const TaskRef twinA = makeTask("t4", "Gemelo A", folderLocation("X", "Igual", "L"));
    TaskRef twinB = makeTask("t5", "Gemelo B", folderLocation("Y", "Igual", "L"));
    // folderLocation gave both twins the same folder id; changing this one makes two clients that
    // share a name.
    twinB.location.folderId = "f-Igual-2";
    const TaskRef lower = makeTask("t6", "Minúsculas", folderLocation("Z", "alfa", "L"));
    const TaskRef decomposed = makeTask("t7", "Acento", folderLocation("Z", "Zeta\u0301", "L"));

    const QList<TimeEntry> entries{
        makeEntry(web, local(madrid, 2025, 5, 5, 9), local(madrid, 2025, 5, 5, 10)),
        makeEntry(renamed, local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 10)),
        makeEntry(twinB, local(madrid, 2025, 5, 6, 11), local(madrid, 2025, 5, 6, 11, 30)),
        makeEntry(twinA, local(madrid, 2025, 5, 6, 12), local(madrid, 2025, 5, 6, 12, 30)),
        makeEntry(lower, local(madrid, 2025, 5, 6, 13), local(madrid, 2025, 5, 6, 13, 30)),
        makeEntry(decomposed, local(madrid, 2025, 5, 6, 14), local(madrid, 2025, 5, 6, 14, 30)),
        makeEntry(other, local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 9, 30)), // same start as #2
    };
    const QDateTime now = local(madrid, 2025, 5, 9, 12);
    const Report report = ReportBuilder::build(entries, week, ClientLevel::folder, now, calendar);

    ASSERT_EQ(report.byClient.size(), 6);
    // Leads with two hours, one from web and one from renamed. It keeps the older name because the
    // entry from 5 May is counted first.
    EXPECT_EQ(report.byClient[0].id, "f-Proyecto A");
    EXPECT_EQ(report.byClient[0].name, "Proyecto A");
    const QStringList halfHourIds{report.byClient[1].id, report.byClient[2].id, report.byClient[3].id,
                                  report.byClient[4].id, report.byClient[5].id};
    // The five others have half an hour each and are ordered by key: "f-Igual" precedes the longer
    // "f-Igual-2", and "Z" precedes "a".
    EXPECT_EQ(halfHourIds, (QStringList{"f-Igual", "f-Igual-2", "f-Proyecto B", "f-Zeta\u0301", "f-alfa"}));
    EXPECT_EQ(report.byTask[0].name, "Web");

    // The second day: by client name in scalar order (upper case before lower case), equal names by key.
    QStringList secondDay;
    for (const DayBucket& bucket : report.byDay) {
        if (bucket.day == local(madrid, 2025, 5, 6, 0)) {
            secondDay.append(bucket.clientName + u'|' + bucket.clientKey);
        }
    }
    // A bucket takes its name from the first entry counted in that day, so the client reads
    // "Proyecto A renombrado" here although its slice over the whole week is named "Proyecto A".
    EXPECT_EQ(secondDay,
              (QStringList{"Igual|f-Igual", "Igual|f-Igual-2", "Proyecto A renombrado|f-Proyecto A",
                           "Proyecto B|f-Proyecto B", "Zeta\u0301|f-Zeta\u0301", "alfa|f-alfa"}));

    // Latest start first; the two entries starting at 09:00 on the second day keep their given order.
    QList<QUuid> listed;
    for (const TimeEntry& entry : report.entries) {
        listed.append(entry.id);
    }
    // Entries 1 and 6 both start at 09:00 on the second day, so the sort has to be stable for 1 to
    // come before 6.
    EXPECT_EQ(listed, (QList<QUuid>{entries[5].id, entries[4].id, entries[3].id, entries[2].id, entries[1].id,
                                    entries[6].id, entries[0].id}));

    // The breakdowns do not depend on the order the entries come in.
    QList<TimeEntry> reversed = entries;
    std::reverse(reversed.begin(), reversed.end());
    // Only ids are compared with the first report. Names do depend on the order: in the reversed
    // list the renamed entry is met first.
    const Report again = ReportBuilder::build(reversed, week, ClientLevel::folder, now, calendar);
    EXPECT_EQ(again.byTask.size(), report.byTask.size());
    for (qsizetype i = 0; i < report.byClient.size(); ++i) {
        EXPECT_EQ(again.byClient[i].id, report.byClient[i].id);
    }
    for (qsizetype i = 0; i < report.byTask.size(); ++i) {
        EXPECT_EQ(again.byTask[i].id, report.byTask[i].id);
    }
    for (qsizetype i = 0; i < report.byDay.size(); ++i) {
        EXPECT_EQ(again.byDay[i].id(), report.byDay[i].id());
    }
}

TEST(DayBucketTest, IdIsTheDaysSecondsWithADecimalAndTheClientKey) {
    // One day after the epoch is 86400 s. The client name and the bucket's own seconds play no
    // part in the id.
    EXPECT_EQ((DayBucket{utc(1970, 1, 2, 0), "space42", "Espacio", 1}.id()), "86400.0-space42");
    EXPECT_EQ((DayBucket{utc(2025, 3, 30, 22), "_none", "Sin cliente", 1}.id()), "1743372000.0-_none");
    // Days before 1970 give negative seconds.
    EXPECT_EQ((DayBucket{utc(1969, 12, 31, 0), "k", "K", 1}.id()), "-86400.0-k");
    // Round numbers of seconds stay positional.
    EXPECT_EQ((DayBucket{QDateTime::fromSecsSinceEpoch(1728000000, Qt::UTC), "k", "K", 1}.id()),
              "1728000000.0-k");
    // The half second shows that milliseconds are kept and written as a decimal.
    EXPECT_EQ((DayBucket{QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC), "k", "K", 1}.id()),
              "1700000000.5-k");
}

// A cache keeps what the builder read off the entries while its owner's revision stays; every way the list
// can change, under a new revision, must still show, and the cache must agree with the build without one.
TEST_F(ReportBuilderTest, RememberedClassificationFollowsEveryChange) {
    const DateInterval day{local(madrid, 2025, 5, 6, 0), local(madrid, 2025, 5, 7, 0)};
    const QDateTime now = local(madrid, 2025, 5, 6, 20);
    QList<TimeEntry> entries{
        makeEntry(web, local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 10)),
        makeEntry(other, local(madrid, 2025, 5, 6, 11), local(madrid, 2025, 5, 6, 13)),
    };
    // One cache serves the whole test, so what it kept from an earlier step is there to be misused
    // by the next.
    ReportBuilder::Cache cache;
    quint64 revision = 1;
    // Joins id and seconds, so a stale client key and a stale duration both show.
    const auto idsOf = [](const Report& report) {
        QStringList ids;
        for (const ReportSlice& slice : report.byClient) {
            ids.append(slice.id + u'=' + QString::number(slice.seconds));
        }
        return ids;
    };
    // The build without a cache gives the reference. The cached build is then repeated three times
    // under the same revision, so later rounds can work from what the first one stored.
    const auto clientIds = [&](ClientLevel level = ClientLevel::folder) {
        const QStringList ids = idsOf(ReportBuilder::build(entries, day, level, now, calendar));
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(idsOf(ReportBuilder::build(cache, revision, entries, day, level, now, calendar)), ids);
        }
        return ids;
    };
    EXPECT_EQ(clientIds(), (QStringList{"f-Proyecto B=7200", "f-Proyecto A=3600"}));
    // The level changes while the revision stays, so folder keys kept by the cache must not be
    // returned for spaces. The next line goes back to folders to check the opposite direction.
    EXPECT_EQ(clientIds(ClientLevel::space), (QStringList{"s-Beta=7200", "s-Acme=3600"}));
    EXPECT_EQ(clientIds(), (QStringList{"f-Proyecto B=7200", "f-Proyecto A=3600"}));

    // Changes the key but not the time, so the old client must vanish and not linger beside the
    // new one.
    entries[0].task.location.folderId = "f-Nuevo";
    ++revision;
    EXPECT_EQ(clientIds(), (QStringList{"f-Proyecto B=7200", "f-Nuevo=3600"}));

    // Shortens the second entry from two hours to half an hour, which also reverses the order of
    // the clients.
    entries[1].end = local(madrid, 2025, 5, 6, 11, 30);
    ++revision;
    EXPECT_EQ(clientIds(), (QStringList{"f-Nuevo=3600", "f-Proyecto B=1800"}));

    char16_t raw[] = u"f-Raw";
    // fromRawData does not copy: the string reads straight from the array, which must stay alive
    // and at the same address as long as the string uses it.
    entries[1].task.location.folderId = QString::fromRawData(reinterpret_cast<const QChar*>(raw), 5);
    ++revision;
    EXPECT_EQ(clientIds(), (QStringList{"f-Nuevo=3600", "f-Raw=1800"}));
    // Rewrites the text in place, turning "f-Raw" into "f-Waw" while the string keeps its address
    // and length. A cache that compared those would miss the change, so the new revision has to be
    // what counts.
    raw[2] = u'W';
    ++revision;
    EXPECT_EQ(clientIds(), (QStringList{"f-Nuevo=3600", "f-Waw=1800"}));
}

// The cache knows an entry list by its revision alone: a filtered copy under a new revision is read afresh,
// and the same revision reuses what was read (which is what an owner promises by not moving it).
TEST_F(ReportBuilderTest, TheCacheKnowsAListByItsRevisionAlone) {
    const DateInterval day{local(madrid, 2025, 5, 6, 0), local(madrid, 2025, 5, 7, 0)};
    const QDateTime now = local(madrid, 2025, 5, 6, 20);
    const QList<TimeEntry> all{
        makeEntry(web, local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 10)),
        makeEntry(api, local(madrid, 2025, 5, 6, 10), local(madrid, 2025, 5, 6, 10, 30)),
        makeEntry(other, local(madrid, 2025, 5, 6, 11), local(madrid, 2025, 5, 6, 13)),
    };
    ReportBuilder::Cache cache;
    // Revision and list are passed separately so that a test can pair them wrongly on purpose.
    const auto tasks = [&](quint64 revision, const QList<TimeEntry>& entries) {
        QStringList ids;
        // The loop binds to a member of the returned report, which keeps the whole temporary alive
        // until the loop ends.
        for (const ReportSlice& slice :
             ReportBuilder::build(cache, revision, entries, day, ClientLevel::folder, now, calendar).byTask) {
            // The subtitle is the client name read from the entry, so it shows whether fresh or
            // remembered data was used.
            ids.append(slice.id + u'@' + slice.subtitle.value_or(QString()));
        }
        return ids;
    };
    // Two hours for t3, one for t1 and half an hour for t2.
    EXPECT_EQ(tasks(4, all), (QStringList{"t3@Proyecto B", "t1@Proyecto A", "t2@Proyecto A"}));

    // A caller's filtered copy under its own revision: only its entries, read afresh.
    const QList<TimeEntry> filtered{all[2], all[1]};
    EXPECT_EQ(tasks(5, filtered), (QStringList{"t3@Proyecto B", "t2@Proyecto A"}));
    QList<TimeEntry> moved = filtered;
    moved[1].task.location.folderName = "Proyecto C";
    // Same length as the list before and a single changed name, so the new revision is what makes
    // the change show.
    EXPECT_EQ(tasks(6, moved), (QStringList{"t3@Proyecto B", "t2@Proyecto C"}));

    // Under an unchanged revision what was read of the list it named is used.
    QList<TimeEntry> changedBehindIt = moved;
    changedBehindIt[1].task.location.folderName = "Proyecto D";
    // Still "Proyecto C": the list now says D, but its revision and length are those already read.
    // Callers who change entries without raising the revision get this outdated answer.
    EXPECT_EQ(tasks(6, changedBehindIt), (QStringList{"t3@Proyecto B", "t2@Proyecto C"}));
    // The same list under a new revision is read again and gives D.
    EXPECT_EQ(tasks(7, changedBehindIt), (QStringList{"t3@Proyecto B", "t2@Proyecto D"}));
    // A list of another length under the same revision is never misread: it is read anew.
    EXPECT_EQ(tasks(7, all), (QStringList{"t3@Proyecto B", "t1@Proyecto A", "t2@Proyecto A"}));
}

TEST_F(ReportBuilderTest, EntriesViewReadsLikeAList) {
    const DateInterval day{local(madrid, 2025, 5, 6, 0), local(madrid, 2025, 5, 7, 0)};
    const QList<TimeEntry> entries{
        makeEntry(web, local(madrid, 2025, 5, 6, 9), local(madrid, 2025, 5, 6, 10)),
        makeEntry(api, local(madrid, 2025, 5, 6, 11), local(madrid, 2025, 5, 6, 12)),
    };
    const Report report =
        ReportBuilder::build(entries, day, ClientLevel::folder, local(madrid, 2025, 5, 6, 20), calendar);
    // Latest start first, the reverse of the given order, and the same whether read as a list,
    // from either end or through iterators.
    EXPECT_EQ(report.entries.toList(), (QList<TimeEntry>{entries[1], entries[0]}));
    EXPECT_EQ(report.entries.first(), entries[1]);
    EXPECT_EQ(report.entries.last(), entries[0]);
    EXPECT_EQ(std::distance(report.entries.begin(), report.entries.end()), 2);
    EXPECT_EQ(report.entries.begin()->task.id, "t2");
}
