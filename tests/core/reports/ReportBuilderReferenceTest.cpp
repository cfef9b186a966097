// The report of many generated entries against a plain reference computed straight from the definitions:
// client key and name as TaskLocation gives them, one pass per entry, the calendar asked for every day.

#include "EntryFixtures.h"
#include "QtPrinters.h"
#include "reports/ReportBuilder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <map>

using namespace tavril;
using namespace tavril::testing;

namespace {

// The total is in milliseconds, while the slices and buckets hold seconds like those of the real
// report.
struct Reference {
    qint64 total = 0;
    std::vector<ReportSlice> byClient;
    std::vector<ReportSlice> byTask;
    std::vector<DayBucket> byDay;
};

// Sums are kept in whole milliseconds and turned into seconds only at the end. No rounding error
// builds up, so the results can be compared for exact equality in whatever order the builder adds.
Reference referenceReport(const QList<TimeEntry>& entries, const DateInterval& interval, ClientLevel level,
                          const QDateTime& now, const Calendar& calendar) {
    struct Total {
        qint64 msecs = 0;
        QString name;
        QString subtitle;
    };
    std::map<QString, Total> clients;
    std::map<QString, Total> tasks;
    // Keyed by the instant the day starts and then by client key, so one client has a separate
    // total for each day.
    std::map<std::pair<qint64, QString>, Total> buckets;
    qint64 total = 0;
    for (const TimeEntry& entry : entries) {
        // The counted span is the entry cut to the interval; an entry without an end runs until
        // now.
        const qint64 from = std::max(entry.start, interval.start).toMSecsSinceEpoch();
        const qint64 to = std::min(interval.end, entry.end.value_or(now)).toMSecsSinceEpoch();
        // Covers entries outside the interval, reversed ones and running ones that begin after
        // now. It must come before the maps are touched, or a skipped entry would add an empty
        // slice or supply a name.
        if (to <= from) {
            continue;
        }
        const QString key = entry.task.location.clientKey(level);
        const QString name = entry.task.location.clientName(level);
        total += to - from;
        // try_emplace inserts only when the key is absent, so the first counted entry decides the
        // name and later ones just add time.
        clients.try_emplace(key, Total{0, name, {}}).first->second.msecs += to - from;
        tasks.try_emplace(entry.task.id, Total{0, entry.task.name, name}).first->second.msecs += to - from;
        // Takes one day's part per turn. A span from 23:00 to 02:00 adds one hour to the first
        // day, moves the cursor to midnight and adds two hours to the next.
        for (qint64 cursor = from; cursor < to;) {
            const QDate date = calendar.dateOf(QDateTime::fromMSecsSinceEpoch(cursor, QTimeZone::utc()));
            const qint64 dayStart = calendar.startOfDate(date).toMSecsSinceEpoch();
            // The end of a day is the start of the following date, not 24 hours later, so 30 March
            // 2025 in Madrid gets its 23 hours.
            const qint64 dayEnd = calendar.startOfDate(date.addDays(1)).toMSecsSinceEpoch();
            const qint64 end = std::min(to, dayEnd);
            buckets.try_emplace({dayStart, key}, Total{0, name, {}}).first->second.msecs += end - cursor;
            cursor = end;
        }
    }
    Reference reference;
    reference.total = total;
    const auto slice = [&](const QString& id, const Total& t, std::optional<QString> subtitle) {
        return ReportSlice{id, t.name, std::move(subtitle), double(t.msecs) / 1000.0,
                           total > 0 ? double(t.msecs) / double(total) : 0.0};
    };
    for (const auto& [key, t] : clients) {
        reference.byClient.push_back(slice(key, t, std::nullopt));
    }
    // A task's subtitle is the client name from its first counted entry at the level asked for.
    for (const auto& [id, t] : tasks) {
        reference.byTask.push_back(slice(id, t, t.subtitle));
    }
    // Ids are unique within a list, so breaking ties by id leaves no two elements equal and the
    // unstable std::sort still gives one definite order.
    const auto mostFirst = [](const ReportSlice& a, const ReportSlice& b) {
        return a.seconds != b.seconds ? a.seconds > b.seconds : a.id < b.id;
    };
    std::sort(reference.byClient.begin(), reference.byClient.end(), mostFirst);
    std::sort(reference.byTask.begin(), reference.byTask.end(), mostFirst);
    for (const auto& [dayAndKey, t] : buckets) {
        reference.byDay.push_back({QDateTime::fromMSecsSinceEpoch(dayAndKey.first, QTimeZone::utc()),
                                   dayAndKey.second, t.name, double(t.msecs) / 1000.0});
    }
    std::stable_sort(reference.byDay.begin(), reference.byDay.end(),
                     [](const DayBucket& a, const DayBucket& b) {
                         if (a.day != b.day) {
                             return a.day < b.day;
                         }
                         // Names are compared composed, so both spellings of an accent sort alike,
                         // and by whole code points. Comparing UTF-16 units would put characters
                         // beyond U+FFFF before some that have lower code points.
                         const QList<uint> x = a.clientName.normalized(QString::NormalizationForm_C).toUcs4();
                         const QList<uint> y = b.clientName.normalized(QString::NormalizationForm_C).toUcs4();
                         if (x != y) {
                             return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
                         }
                         return a.clientKey < b.clientKey;
                     });
    return reference;
}

// Tasks whose locations lack fields at random, with Spanish names (precomposed and decomposed accents),
// some tasks sharing a client key under different names.
QList<TimeEntry> generatedEntries(QRandomGenerator& random, int count, bool ownCopies) {
    const QStringList names{"Dise\u00f1o",     "Producci\u00f3n",
                            "Dise\u00f1o",     "Cer\u00e1micas N\u00fa\u00f1ez",
                            "Ceramicas Nunez", "Cera\u0301micas",
                            "\u00c1lvarez",    "alvarez",
                            "Le\u00f3n",       ""};
    QList<TaskRef> tasks;
    for (int t = 0; t < 40; ++t) {
        TaskLocation location;
        // Fills a field about seven times in ten. The value is drawn by the caller even when it is
        // then dropped, so the number of draws stays the same.
        const auto maybe = [&](OptionalText& field, const QString& value) {
            if (random.bounded(10) < 7) {
                field = value;
            }
        };
        maybe(location.spaceId, QStringLiteral("sp%1").arg(random.bounded(3)));
        maybe(location.spaceName, names[random.bounded(qsizetype(names.size()))]);
        maybe(location.folderId, QStringLiteral("fo%1").arg(random.bounded(5)));
        maybe(location.folderName, names[random.bounded(qsizetype(names.size()))]);
        maybe(location.listId, QStringLiteral("li%1").arg(random.bounded(8)));
        maybe(location.listName, names[random.bounded(qsizetype(names.size()))]);
        // Forty tasks share thirty possible ids, so at least ten repeat an id under another name.
        // This makes the rule that the first counted entry gives the name matter.
        tasks.append(makeTask(QStringLiteral("tarea-%1").arg(random.bounded(30)),
                              QStringLiteral("Revisi\u00f3n %1").arg(t), location));
    }
    const QDateTime first = local(madrid, 2025, 3, 20, 8);
    QList<TimeEntry> entries;
    for (int i = 0; i < count; ++i) {
        TaskRef task = tasks[random.bounded(qsizetype(tasks.size()))];
        if (ownCopies) {
            // Builds the string from its characters, which allocates new storage. Equal ids in
            // different entries then no longer share a buffer, so a builder that took different
            // buffers for different ids would fail here.
            task.id = QString(task.id.constData(), task.id.size());
            for (auto* field :
                 {&task.location.spaceId, &task.location.folderId, &task.location.listId,
                  &task.location.spaceName, &task.location.folderName, &task.location.listName}) {
                // Absent fields stay absent; turning them into empty strings would change the data
                // under test.
                if (*field) {
                    *field = QString((*field)->constData(), (*field)->size());
                }
            }
        }
        // Mostly in start order, as the store keeps them, with some out of place; spans up to a day and a
        // half, across midnights and the daylight-saving change of the 30th of March.
        const qint64 offset = i * 1800 + (random.bounded(8) == 0 ? -qint64(random.bounded(86400)) : 0);
        const QDateTime start = first.addSecs(offset);
        // Lasts from one minute to just over 36 hours, so entries overlap and may touch three
        // dates.
        std::optional<QDateTime> end = start.addSecs(60 + random.bounded(36 * 3600));
        // About one in fifty has no end, so several entries can be running at the same time.
        if (random.bounded(50) == 0) {
            end.reset();
        }
        entries.append(makeEntry(task, start, end));
    }
    return entries;
}

} // namespace

TEST(ReportBuilderReferenceTest, GeneratedEntriesGiveTheReferenceReport) {
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    // Entries begin on 20 March, two days before the interval, so the earliest are dropped or cut
    // at its start. Running ones stop at now, on 8 April.
    const DateInterval interval{local(madrid, 2025, 3, 22, 0), local(madrid, 2025, 4, 10, 0)};
    const QDateTime now = local(madrid, 2025, 4, 8, 12);
    // One seeded generator serves all rounds: the rounds differ from each other, but each run of
    // the test sees the same data.
    QRandomGenerator random(20250330);
    for (int round = 0; round < 6; ++round) {
        // Odd rounds use strings with their own storage, even rounds use shared ones.
        const QList<TimeEntry> entries = generatedEntries(random, 700, round % 2 == 1);
        // The same list is built at each level in turn, so a client classification kept from one
        // level would show up as a mismatch at the next.
        for (const ClientLevel level : allClientLevels) {
            SCOPED_TRACE(::testing::Message()
                         << "round " << round << ", level " << rawValue(level).toStdString());
            const Reference expected = referenceReport(entries, interval, level, now, calendar);
            // Twice: built afresh, then from what the builder remembers of the list.
            for (int pass = 0; pass < 2; ++pass) {
                const Report report = ReportBuilder::build(entries, interval, level, now, calendar);
                EXPECT_EQ(report.total, double(expected.total) / 1000.0);
                // Copied into vectors so that both sides have the same type and order is compared
                // along with content.
                EXPECT_EQ(std::vector<ReportSlice>(report.byClient.begin(), report.byClient.end()),
                          expected.byClient);
                EXPECT_EQ(std::vector<ReportSlice>(report.byTask.begin(), report.byTask.end()),
                          expected.byTask);
                EXPECT_EQ(std::vector<DayBucket>(report.byDay.begin(), report.byDay.end()), expected.byDay);
            }
        }
    }
}
