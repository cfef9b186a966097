#include "reports/ReportBuilder.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tavril::ReportBuilder {

namespace {

// The calendar days met while splitting, found once per build. Converting an instant to a calendar day
// costs far more than the rest of the per-entry work, and entries cluster on a few hundred days.
class DayFinder {
public:
    struct Day {
        qint64 start;
        qint64 end;
    };

    explicit DayFinder(const Calendar& calendar)
        : m_calendar(calendar) {}

    // The day whose interval contains the instant; none when the calendar cannot give it.
    std::optional<Day> containing(qint64 instant) {
        if (m_last && m_last->start <= instant && instant < m_last->end) {
            return m_last;
        }
        auto after = std::upper_bound(m_days.begin(), m_days.end(), instant,
                                      [](qint64 value, const Day& day) { return value < day.start; });
        if (after != m_days.begin() && instant < std::prev(after)->end) {
            m_last = *std::prev(after);
            return m_last;
        }
        const QDate date = m_calendar.dateOf(QDateTime::fromMSecsSinceEpoch(instant, QTimeZone::utc()));
        const QDateTime start = m_calendar.startOfDate(date);
        const QDateTime end = m_calendar.startOfDate(date.addDays(1));
        if (!date.isValid() || !start.isValid() || !end.isValid()) {
            return std::nullopt;
        }
        const Day day{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch()};
        if (!(day.start <= instant && instant < day.end)) {
            return std::nullopt;
        }
        m_days.insert(after, day);
        m_last = day;
        return day;
    }

private:
    const Calendar& m_calendar;
    std::vector<Day> m_days; // sorted by start, never overlapping
    std::optional<Day> m_last;
};

struct ClientTotal {
    QString key;
    QString name;
    qint64 msecs = 0;
};

struct TaskTotal {
    QString id;
    QString name;
    QString clientName;
    qint64 msecs = 0;
};

struct DayTotal {
    qint64 dayStart;
    qsizetype client; // index into the client totals
    QString clientName;
    qint64 msecs = 0;
};

double toSeconds(qint64 msecs) {
    return static_cast<double>(msecs) / 1000.0;
}

double fractionOf(qint64 part, qint64 total) {
    return total > 0 ? static_cast<double>(part) / static_cast<double>(total) : 0.0;
}

// Client names sort by the Unicode scalar values of their canonical (NFC) forms: case-sensitive and the
// same under every locale.
class NameOrder {
public:
    const QList<uint>& keyOf(const QString& name) {
        auto found = m_keys.constFind(name);
        if (found == m_keys.cend()) {
            found = m_keys.insert(name, name.normalized(QString::NormalizationForm_C).toUcs4());
        }
        return *found;
    }

private:
    QHash<QString, QList<uint>> m_keys;
};

} // namespace

Report build(const QList<TimeEntry>& entries, const DateInterval& interval, ClientLevel level,
             const QDateTime& now, const Calendar& calendar) {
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

    qint64 totalMsecs = 0;
    std::vector<qsizetype> counted;
    std::vector<qint64> countedStarts;
    std::vector<ClientTotal> clients;
    std::vector<TaskTotal> tasks;
    std::vector<DayTotal> days;
    QHash<QString, qsizetype> clientIndex;
    QHash<QString, qsizetype> taskIndex;
    QHash<std::pair<qint64, qsizetype>, qsizetype> dayIndex;
    DayFinder dayFinder(calendar);

    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TimeEntry& entry = entries.at(i);
        if (!entry.start.isValid() || (entry.end && !entry.end->isValid())) {
            continue;
        }
        const qint64 entryStart = entry.start.toMSecsSinceEpoch();
        const qint64 entryEnd = entry.end ? entry.end->toMSecsSinceEpoch() : nowMsecs;
        const qint64 clippedStart = std::max(entryStart, intervalStart);
        const qint64 clippedEnd = std::min(intervalEnd, entryEnd);
        if (clippedEnd <= clippedStart) {
            continue;
        }
        const qint64 countedMsecs = clippedEnd - clippedStart;
        counted.push_back(i);
        countedStarts.push_back(entryStart);
        totalMsecs += countedMsecs;

        const QString clientKey = entry.task.location.clientKey(level);
        const QString clientName = entry.task.location.clientName(level);

        auto clientAt = clientIndex.constFind(clientKey);
        if (clientAt == clientIndex.cend()) {
            clientAt = clientIndex.insert(clientKey, qsizetype(clients.size()));
            clients.push_back({clientKey, clientName, 0});
        }
        const qsizetype client = *clientAt;
        clients[client].msecs += countedMsecs;

        auto taskAt = taskIndex.constFind(entry.task.id);
        if (taskAt == taskIndex.cend()) {
            taskAt = taskIndex.insert(entry.task.id, qsizetype(tasks.size()));
            tasks.push_back({entry.task.id, entry.task.name, clientName, 0});
        }
        tasks[*taskAt].msecs += countedMsecs;

        for (qint64 cursor = clippedStart; cursor < clippedEnd;) {
            const auto day = dayFinder.containing(cursor);
            if (!day) {
                break;
            }
            const qint64 segmentEnd = std::min(clippedEnd, day->end);
            auto dayAt = dayIndex.constFind({day->start, client});
            if (dayAt == dayIndex.cend()) {
                dayAt = dayIndex.insert({day->start, client}, qsizetype(days.size()));
                days.push_back({day->start, client, clientName, 0});
            }
            days[*dayAt].msecs += segmentEnd - cursor;
            cursor = segmentEnd;
        }
    }

    report.total = toSeconds(totalMsecs);

    // Equal times are ordered by id so the breakdowns read the same on every run.
    std::vector<qsizetype> clientOrder(clients.size());
    std::iota(clientOrder.begin(), clientOrder.end(), qsizetype(0));
    std::sort(clientOrder.begin(), clientOrder.end(), [&](qsizetype a, qsizetype b) {
        return clients[a].msecs != clients[b].msecs ? clients[a].msecs > clients[b].msecs
                                                    : clients[a].key < clients[b].key;
    });
    report.byClient.reserve(qsizetype(clients.size()));
    for (const qsizetype index : clientOrder) {
        const ClientTotal& client = clients[index];
        report.byClient.append({client.key, client.name, std::nullopt, toSeconds(client.msecs),
                                fractionOf(client.msecs, totalMsecs)});
    }

    std::sort(tasks.begin(), tasks.end(), [](const TaskTotal& a, const TaskTotal& b) {
        return a.msecs != b.msecs ? a.msecs > b.msecs : a.id < b.id;
    });
    report.byTask.reserve(qsizetype(tasks.size()));
    for (const TaskTotal& task : tasks) {
        report.byTask.append(
            {task.id, task.name, task.clientName, toSeconds(task.msecs), fractionOf(task.msecs, totalMsecs)});
    }

    NameOrder names;
    std::sort(days.begin(), days.end(), [&](const DayTotal& a, const DayTotal& b) {
        if (a.dayStart != b.dayStart) {
            return a.dayStart < b.dayStart;
        }
        if (a.clientName != b.clientName) {
            const QList<uint>& ka = names.keyOf(a.clientName);
            const QList<uint>& kb = names.keyOf(b.clientName);
            if (ka != kb) {
                return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
            }
        }
        return clients[a.client].key < clients[b.client].key;
    });
    report.byDay.reserve(qsizetype(days.size()));
    qint64 previousDay = 0;
    for (const DayTotal& day : days) {
        if (report.byDay.isEmpty() || day.dayStart != previousDay) {
            ++report.activeDays;
            previousDay = day.dayStart;
        }
        report.byDay.append({QDateTime::fromMSecsSinceEpoch(day.dayStart, QTimeZone::utc()),
                             clients[day.client].key, day.clientName, toSeconds(day.msecs)});
    }

    // Latest start first; equal starts keep the order given.
    std::vector<qsizetype> order(counted.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return countedStarts[a] > countedStarts[b]; });
    report.entries.reserve(qsizetype(order.size()));
    for (const qsizetype position : order) {
        report.entries.append(entries.at(counted[position]));
    }
    return report;
}

} // namespace tavril::ReportBuilder
