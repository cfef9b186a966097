#include "reports/ReportBuilder.h"

#include "util/ByteHash.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <vector>

namespace tavril::ReportBuilder {

namespace {

// The calendar days met while splitting. Converting an instant to a calendar day costs far more than the
// rest of the per-entry work, and a year of entries falls on a few hundred days, the same ones build after
// build: the days found are kept in the cache for the next builds in the same zone, since they depend on the
// zone alone (not on the entries, the locale or the first weekday).
class DayFinder {
public:
    struct Day {
        qint64 start;
        qint64 end;
        qsizetype ordinal; // in the order the days were first met, while the zone stays the same
    };

    struct Known {
        QTimeZone zone;
        std::vector<Day> days; // sorted by start, never overlapping
        // Only bounds the memory: some sixty years of days.
        static constexpr size_t capacity = 1 << 15;
    };

    DayFinder(const Calendar& calendar, Known& known)
        : m_calendar(calendar)
        , m_known(known) {
        if (!(m_known.zone == calendar.timeZone) || m_known.days.size() >= Known::capacity) {
            m_known.zone = calendar.timeZone;
            m_known.days.clear();
        }
    }

    // The day whose interval contains the instant; none when the calendar cannot give it.
    std::optional<Day> containing(qint64 instant) {
        if (m_last && m_last->start <= instant && instant < m_last->end) {
            return m_last;
        }
        std::vector<Day>& days = m_known.days;
        const auto after = std::upper_bound(days.begin(), days.end(), instant,
                                            [](qint64 value, const Day& day) { return value < day.start; });
        if (after != days.begin() && instant < std::prev(after)->end) {
            m_last = *std::prev(after);
            return m_last;
        }
        const QDate date = m_calendar.dateOf(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC));
        if (!date.isValid()) {
            return std::nullopt;
        }
        const QDateTime start = m_calendar.startOfDate(date);
        const QDateTime end = m_calendar.startOfDate(date.addDays(1));
        if (!start.isValid() || !end.isValid()) {
            return std::nullopt;
        }
        const Day day{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), qsizetype(days.size())};
        if (!(day.start <= instant && instant < day.end)) {
            return std::nullopt;
        }
        days.insert(after, day);
        m_last = day;
        return day;
    }

    // Every day found so far in this zone (by this build or earlier ones), by start.
    const std::vector<Day>& days() const { return m_known.days; }

private:
    const Calendar& m_calendar;
    Known& m_known;
    std::optional<Day> m_last;
};

// Numbers the distinct texts met, in the order first met. Open addressing with a cheap hash of the
// characters: a fresh year of entries asks it some sixty thousand times for a few hundred texts, and
// Qt's keyed hash made that the larger part of a report.
class TextNumbers {
public:
    // The text's number, and whether it was new (the text is then kept).
    std::pair<qsizetype, bool> number(const QString& text) {
        if ((m_texts.size() + 1) * 2 > m_slots.size()) {
            grow();
        }
        const std::uint64_t hash = hashOf(text);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.number < 0) {
                slot = {hash, qsizetype(m_texts.size())};
                m_texts.push_back(text);
                return {slot.number, true};
            }
            if (slot.hash == hash && sameText(m_texts[size_t(slot.number)], text)) {
                return {slot.number, false};
            }
        }
    }

    // Code unit for code unit, as QString's == compares.
    static bool sameText(const QString& a, const QString& b) {
        return a.size() == b.size() &&
               std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        qsizetype number = -1;
    };

    static std::uint64_t hashOf(const QString& text) {
        return hashBytes(QByteArrayView(reinterpret_cast<const char*>(text.constData()),
                                        text.size() * qsizetype(sizeof(QChar))));
    }

    void grow() {
        std::vector<Slot> table(m_slots.empty() ? 256 : m_slots.size() * 2);
        const std::size_t mask = table.size() - 1;
        for (const Slot& slot : m_slots) {
            if (slot.number < 0) {
                continue;
            }
            std::size_t i = slot.hash & mask;
            while (table[i].number >= 0) {
                i = (i + 1) & mask;
            }
            table[i] = slot;
        }
        m_slots = std::move(table);
    }

    std::vector<Slot> m_slots;
    std::vector<QString> m_texts;
};

// What the report needs of each entry apart from the interval and `now`: its times as milliseconds, and
// which client (at the level) and which task it belongs to, as small numbers. Reading these off the
// entries means hashing texts that each entry holds in its own memory, which costs far more than the rest
// of the report; the reports window rebuilds its report every second over the same list, so the cache keeps
// the last classification for the next build under the same revision. It holds no entry, only the few
// distinct texts it numbered.
class Classification {
public:
    ClientLevel level = ClientLevel::folder;
    std::vector<qint64> starts;
    std::vector<qint64> ends;        // meaningless for running entries
    std::vector<std::uint8_t> kinds; // see Kind
    std::vector<qsizetype> clientOf;
    std::vector<qsizetype> taskOf;
    std::vector<qsizetype> nameOf;   // the entry's client name (at the level), by name number
    std::vector<QString> clientKeys; // by client number
    std::vector<QString> taskIds;    // by task number
    std::vector<QString> names;      // by name number
    std::vector<int> nameRanks;      // by name number: the order of client names

    enum Kind : std::uint8_t { closed, running, unreadable };

    qsizetype size() const { return qsizetype(kinds.size()); }

    Classification(const QList<TimeEntry>& entries, ClientLevel clientLevel)
        : level(clientLevel) {
        const auto n = size_t(entries.size());
        starts.resize(n);
        ends.resize(n);
        kinds.resize(n);
        clientOf.resize(n);
        taskOf.resize(n);
        nameOf.resize(n);
        TextNumbers clientIndex;
        TextNumbers taskIndex;
        TextNumbers nameIndex;
        // By task number: the client and name numbers of its latest entry.
        struct LastOfTask {
            qsizetype client = -1;
            qsizetype named = -1;
        };
        std::vector<LastOfTask> lastOfTask;
        for (size_t i = 0; i < n; ++i) {
            if (i + 2 * prefetchDistance < n) {
                const TimeEntry& later = entries.at(qsizetype(i + 2 * prefetchDistance));
                __builtin_prefetch(&later.task.id);
                __builtin_prefetch(&later.task.location.folderId);
                __builtin_prefetch(&later.task.location.listName);
                __builtin_prefetch(&later.start);
            }
            if (i + prefetchDistance < n) {
                prefetchTexts(entries.at(qsizetype(i + prefetchDistance)).task, level);
            }
            const TimeEntry& entry = entries.at(qsizetype(i));
            // Asked once: every question to a date is a call into Qt.
            const bool ended = entry.end.has_value();
            if (!entry.start.isValid() || (ended && !entry.end->isValid())) {
                kinds[i] = unreadable;
                continue;
            }
            kinds[i] = ended ? closed : running;
            starts[i] = entry.start.toMSecsSinceEpoch();
            ends[i] = ended ? entry.end->toMSecsSinceEpoch() : 0;
            const TaskLocation& location = entry.task.location;
            // Only the texts read here: their fields are chosen by which are present, which the list holds.
            const OptionalText* keyField = location.clientKeyField(level);
            const OptionalText* nameField = location.clientNameField(level);
            const QString* key = keyField ? &**keyField : &TaskLocation::noClientKey;
            const QString* name = nameField ? &**nameField : &TaskLocation::unassignedName;
            const auto [task, newTask] = taskIndex.number(entry.task.id);
            if (newTask) {
                taskIds.push_back(entry.task.id);
                lastOfTask.push_back({});
            }
            taskOf[i] = task;
            // Entries of one task nearly always name the same client as the task's previous entry: a
            // comparison with that client's texts spares looking them up. They are compared with the first
            // copy numbered, read again and again and so at hand, rather than with the previous entry's
            // own, which in a fresh list lies anywhere in memory.
            LastOfTask& last = lastOfTask[size_t(task)];
            if (!(last.client >= 0 && TextNumbers::sameText(clientKeys[size_t(last.client)], *key))) {
                const auto [client, newClient] = clientIndex.number(*key);
                if (newClient) {
                    clientKeys.push_back(*key);
                }
                last.client = client;
            }
            clientOf[i] = last.client;
            if (!(last.named >= 0 && TextNumbers::sameText(names[size_t(last.named)], *name))) {
                const auto [named, newName] = nameIndex.number(*name);
                if (newName) {
                    names.push_back(*name);
                }
                last.named = named;
            }
            nameOf[i] = last.named;
        }
        nameRanks = rankNames(names);
    }

private:
    // A list read from disk holds its texts all over the heap, and waiting for each in turn took most of
    // the time of a fresh classification: the texts of an entry a little ahead are asked for early.
    static constexpr size_t prefetchDistance = 8;

    // Inlined by force: a separate function that only prefetches counts as pure to GCC, and its calls are
    // dropped as having no effect.
    [[gnu::always_inline]] static inline void prefetchTexts(const TaskRef& task, ClientLevel level) {
        __builtin_prefetch(task.id.constData());
        if (const auto* key = task.location.clientKeyField(level)) {
            __builtin_prefetch((*key)->constData());
        }
        if (const auto* name = task.location.clientNameField(level)) {
            __builtin_prefetch((*name)->constData());
        }
    }

    // Client names sort by the Unicode scalar values of their canonical (NFC) forms: case-sensitive and the
    // same under every locale; canonically equivalent names share a rank.
    static std::vector<int> rankNames(const std::vector<QString>& names) {
        std::vector<QList<uint>> keys;
        keys.reserve(names.size());
        for (const QString& name : names) {
            keys.push_back(name.normalized(QString::NormalizationForm_C).toUcs4());
        }
        std::vector<size_t> order(names.size());
        std::iota(order.begin(), order.end(), size_t(0));
        const auto less = [&](size_t a, size_t b) {
            return std::lexicographical_compare(keys[a].begin(), keys[a].end(), keys[b].begin(),
                                                keys[b].end());
        };
        std::sort(order.begin(), order.end(), less);
        std::vector<int> ranks(names.size());
        int rank = -1;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i == 0 || less(order[i - 1], order[i])) {
                ++rank;
            }
            ranks[order[i]] = rank;
        }
        return ranks;
    }
};

// Names and subtitles are taken from the first counted entry of a client, task or day bucket; the totals
// only remember which entry that was, and the texts are read once at the end.
struct ClientTotal {
    qsizetype client = -1; // its number in the classification; -1 while nothing counted
    qsizetype firstEntry = -1;
    qint64 msecs = 0;
};

struct TaskTotal {
    qsizetype task = -1;
    qsizetype firstEntry = -1;
    qint64 msecs = 0;
};

struct DayTotal {
    qint64 dayStart;
    qsizetype client;
    qsizetype firstEntry;
    qint64 msecs = 0;
    // Filled before sorting: the rank of its client name, then of its client key, in one number.
    std::uint64_t order = 0;
};

double toSeconds(qint64 msecs) {
    return static_cast<double>(msecs) / 1000.0;
}

double fractionOf(qint64 part, qint64 total) {
    return total > 0 ? static_cast<double>(part) / static_cast<double>(total) : 0.0;
}

} // namespace

struct Cache::State {
    DayFinder::Known days;
    std::optional<Classification> classification;
    quint64 revision = 0;

    const Classification& classify(quint64 listRevision, const QList<TimeEntry>& entries, ClientLevel level) {
        // The length is only a guard: a list of another length under the same revision is classified anew
        // rather than misread.
        if (!(classification && revision == listRevision && classification->level == level &&
              classification->size() == entries.size())) {
            classification.reset();
            classification.emplace(entries, level);
            revision = listRevision;
        }
        return *classification;
    }
};

Cache::Cache()
    : m_state(std::make_unique<State>()) {}
Cache::~Cache() = default;
Cache::Cache(Cache&&) noexcept = default;
Cache& Cache::operator=(Cache&&) noexcept = default;

Report build(const QList<TimeEntry>& entries, const DateInterval& interval, ClientLevel level,
             const QDateTime& now, const Calendar& calendar) {
    Cache once;
    return build(once, 0, entries, interval, level, now, calendar);
}

Report build(Cache& cache, quint64 revision, const QList<TimeEntry>& entries, const DateInterval& interval,
             ClientLevel level, const QDateTime& now, const Calendar& calendar) {
    if (!cache.m_state) {
        // Moved from: it starts again empty.
        cache.m_state = std::make_unique<Cache::State>();
    }
    Report report;
    report.interval = interval;
    if (!interval.start.isValid() || !interval.end.isValid()) {
        return report;
    }
    // Whole milliseconds, the precision of the stored dates, so the day segments of an entry add up to
    // exactly its counted time.
    const qint64 intervalStart = interval.start.toMSecsSinceEpoch();
    const qint64 intervalEnd = interval.end.toMSecsSinceEpoch();
    const qint64 nowMsecs = now.toMSecsSinceEpoch();

    const Classification& classified = cache.m_state->classify(revision, entries, level);
    qint64 totalMsecs = 0;
    std::vector<qsizetype> counted;
    std::vector<qint64> countedStarts;
    counted.reserve(size_t(entries.size()));
    countedStarts.reserve(size_t(entries.size()));
    // Indexed by the classification's numbers; only the counted ones make it into the report.
    std::vector<ClientTotal> clientTotals(classified.clientKeys.size());
    std::vector<TaskTotal> taskTotals(classified.taskIds.size());
    std::vector<DayTotal> days;
    // By day ordinal: the bucket of each client number (-1 for none yet), and the day's buckets.
    struct DaySlots {
        std::vector<qsizetype> byClient;
        std::vector<qsizetype> buckets;
    };
    std::vector<DaySlots> daySlots;
    DayFinder dayFinder(calendar, cache.m_state->days);

    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto kind = classified.kinds[size_t(i)];
        if (kind == Classification::unreadable) {
            continue;
        }
        const qint64 entryStart = classified.starts[size_t(i)];
        const qint64 entryEnd = kind == Classification::running ? nowMsecs : classified.ends[size_t(i)];
        const qint64 clippedStart = std::max(entryStart, intervalStart);
        const qint64 clippedEnd = std::min(intervalEnd, entryEnd);
        if (clippedEnd <= clippedStart) {
            continue;
        }
        const qint64 countedMsecs = clippedEnd - clippedStart;
        counted.push_back(i);
        countedStarts.push_back(entryStart);
        totalMsecs += countedMsecs;

        const qsizetype client = classified.clientOf[size_t(i)];
        ClientTotal& clientTotal = clientTotals[size_t(client)];
        if (clientTotal.firstEntry < 0) {
            clientTotal = {client, i, 0};
        }
        clientTotal.msecs += countedMsecs;

        const qsizetype task = classified.taskOf[size_t(i)];
        TaskTotal& taskTotal = taskTotals[size_t(task)];
        if (taskTotal.firstEntry < 0) {
            taskTotal = {task, i, 0};
        }
        taskTotal.msecs += countedMsecs;

        // Split at the calendar's day boundaries; a day the calendar cannot give ends the split, and what
        // was already added stays.
        for (qint64 cursor = clippedStart; cursor < clippedEnd;) {
            const auto day = dayFinder.containing(cursor);
            if (!day) {
                break;
            }
            const qint64 segmentEnd = std::min(clippedEnd, day->end);
            if (size_t(day->ordinal) >= daySlots.size()) {
                daySlots.resize(size_t(day->ordinal) + 1);
            }
            DaySlots& slotsOfDay = daySlots[size_t(day->ordinal)];
            if (slotsOfDay.byClient.empty()) {
                slotsOfDay.byClient.assign(classified.clientKeys.size(), -1);
            }
            qsizetype& bucket = slotsOfDay.byClient[size_t(client)];
            if (bucket < 0) {
                bucket = qsizetype(days.size());
                slotsOfDay.buckets.push_back(bucket);
                days.push_back({day->start, client, i, 0});
            }
            days[size_t(bucket)].msecs += segmentEnd - cursor;
            cursor = segmentEnd;
        }
    }

    // Only what was counted, in the order first met.
    std::vector<ClientTotal> clients;
    for (const ClientTotal& total : clientTotals) {
        if (total.firstEntry >= 0) {
            clients.push_back(total);
        }
    }
    std::sort(clients.begin(), clients.end(),
              [](const ClientTotal& a, const ClientTotal& b) { return a.firstEntry < b.firstEntry; });
    std::vector<qsizetype> clientPosition(classified.clientKeys.size(), -1);
    for (size_t c = 0; c < clients.size(); ++c) {
        clientPosition[size_t(clients[c].client)] = qsizetype(c);
    }
    for (DayTotal& day : days) {
        day.client = clientPosition[size_t(day.client)];
    }
    std::vector<TaskTotal> tasks;
    for (const TaskTotal& total : taskTotals) {
        if (total.firstEntry >= 0) {
            tasks.push_back(total);
        }
    }
    const auto keyOf = [&](const ClientTotal& client) -> const QString& {
        return classified.clientKeys[size_t(client.client)];
    };

    report.total = toSeconds(totalMsecs);
    const auto nameOfEntry = [&](qsizetype entry) { return classified.nameOf[size_t(entry)]; };
    const auto clientNameOf = [&](qsizetype entry) -> const QString& {
        return classified.names[size_t(nameOfEntry(entry))];
    };

    // Equal times are ordered by id so that the breakdowns read the same on every run.
    std::vector<qsizetype> clientOrder(clients.size());
    std::iota(clientOrder.begin(), clientOrder.end(), qsizetype(0));
    std::sort(clientOrder.begin(), clientOrder.end(), [&](qsizetype a, qsizetype b) {
        return clients[a].msecs != clients[b].msecs ? clients[a].msecs > clients[b].msecs
                                                    : keyOf(clients[a]) < keyOf(clients[b]);
    });
    report.byClient.reserve(qsizetype(clients.size()));
    for (const qsizetype index : clientOrder) {
        const ClientTotal& client = clients[index];
        report.byClient.append({keyOf(client), clientNameOf(client.firstEntry), std::nullopt,
                                toSeconds(client.msecs), fractionOf(client.msecs, totalMsecs)});
    }

    std::sort(tasks.begin(), tasks.end(), [&](const TaskTotal& a, const TaskTotal& b) {
        return a.msecs != b.msecs ? a.msecs > b.msecs
                                  : classified.taskIds[size_t(a.task)] < classified.taskIds[size_t(b.task)];
    });
    report.byTask.reserve(qsizetype(tasks.size()));
    for (const TaskTotal& total : tasks) {
        const TaskRef& task = entries.at(total.firstEntry).task;
        report.byTask.append({task.id, task.name, clientNameOf(total.firstEntry), toSeconds(total.msecs),
                              fractionOf(total.msecs, totalMsecs)});
    }

    // Buckets by day, then client name, then (for equal names) client key.
    // Client keys in order, for buckets of one day whose client names coincide.
    std::vector<qsizetype> byKey(clients.size());
    std::iota(byKey.begin(), byKey.end(), qsizetype(0));
    std::sort(byKey.begin(), byKey.end(),
              [&](qsizetype a, qsizetype b) { return keyOf(clients[a]) < keyOf(clients[b]); });
    std::vector<qsizetype> keyRank(clients.size());
    for (size_t r = 0; r < byKey.size(); ++r) {
        keyRank[size_t(byKey[r])] = qsizetype(r);
    }
    for (DayTotal& day : days) {
        const auto nameRank = std::uint32_t(classified.nameRanks[size_t(nameOfEntry(day.firstEntry))]);
        day.order = std::uint64_t(nameRank) << 32 | std::uint32_t(keyRank[size_t(day.client)]);
    }
    report.byDay.reserve(qsizetype(days.size()));
    // One day's buckets with their order beside them: a day has a bucket per client, and sorting them
    // through the bucket list took a good part of a report.
    std::vector<std::pair<std::uint64_t, qsizetype>> sorted;
    for (const DayFinder::Day& day : dayFinder.days()) {
        if (size_t(day.ordinal) >= daySlots.size() || daySlots[size_t(day.ordinal)].buckets.empty()) {
            continue;
        }
        sorted.clear();
        for (const qsizetype index : daySlots[size_t(day.ordinal)].buckets) {
            sorted.emplace_back(days[size_t(index)].order, index);
        }
        // Within a day every bucket has its own client, so no two orders are equal.
        std::sort(sorted.begin(), sorted.end());
        ++report.activeDays;
        const QDateTime dayStart = QDateTime::fromMSecsSinceEpoch(day.start, Qt::UTC);
        for (const auto& [order, index] : sorted) {
            const DayTotal& bucket = days[size_t(index)];
            report.byDay.append({dayStart, keyOf(clients[size_t(bucket.client)]),
                                 clientNameOf(bucket.firstEntry), toSeconds(bucket.msecs)});
        }
    }

    // Latest start first; equal starts keep the order given.
    QList<qsizetype> positions(qsizetype(counted.size()));
    qsizetype* out = positions.data();
    if (std::is_sorted(countedStarts.begin(), countedStarts.end())) {
        // The store's own order (start ascending): each run of equal starts, from the last run back.
        for (size_t end = counted.size(); end > 0;) {
            size_t begin = end - 1;
            while (begin > 0 && countedStarts[begin - 1] == countedStarts[end - 1]) {
                --begin;
            }
            out = std::copy(counted.begin() + qsizetype(begin), counted.begin() + qsizetype(end), out);
            end = begin;
        }
    } else {
        std::vector<qsizetype> order(counted.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return countedStarts[size_t(a)] > countedStarts[size_t(b)];
        });
        for (const qsizetype position : order) {
            *out++ = counted[size_t(position)];
        }
    }
    report.entries = ReportEntries(entries, std::move(positions));
    return report;
}

} // namespace tavril::ReportBuilder
