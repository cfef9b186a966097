#include "features/reports/charts/ClientFilter.h"

#include "reports/ReportBuilder.h"

#include <QHash>

namespace tavril::ClientFilter {

namespace {

struct TaskMatch {
    // The client's latest entry of the task (the report's entries come latest first); -1 for none.
    qsizetype firstMatching = -1;
    // Some entry of the task lies under another client.
    bool foreign = false;
};

} // namespace

// Which of a report's entries belong to a client, by task. The reports window asks every second over the
// same entries while only the clock moves, so the last answer is kept with what names those entries: the
// revision of the list the report was built from and where in it the counted entries lie.
struct Cache::State {
    quint64 revision = 0;
    QList<qsizetype> positions;
    QString clientKey;
    ClientLevel level = ClientLevel::folder;
    bool known = false;
    QHash<QString, TaskMatch> tasks;
    bool mixed = false;

    // For a client with mixed tasks: the revision of its own entries (moves with the answer above), and
    // what the builder read off them.
    quint64 clientRevision = 0;
    ReportBuilder::Cache clientReport;

    void match(quint64 listRevision, const ReportEntries& entries, const QString& key, ClientLevel at) {
        if (known && revision == listRevision && level == at && clientKey == key &&
            positions == entries.positions()) {
            return;
        }
        known = true;
        revision = listRevision;
        positions = entries.positions();
        clientKey = key;
        level = at;
        tasks.clear();
        mixed = false;
        ++clientRevision;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const TimeEntry& entry = entries.at(i);
            TaskMatch& match = tasks[entry.task.id];
            if (entry.task.location.clientKey(level) == clientKey) {
                if (match.firstMatching < 0) {
                    match.firstMatching = i;
                }
            } else {
                match.foreign = true;
            }
            mixed = mixed || (match.foreign && match.firstMatching >= 0);
        }
    }
};

Cache::Cache()
    : m_state(std::make_unique<State>()) {}
Cache::~Cache() = default;
Cache::Cache(Cache&&) noexcept = default;
Cache& Cache::operator=(Cache&&) noexcept = default;

QList<TimeEntry> entriesOfClient(const Report& report, const std::optional<QString>& clientKey,
                                 ClientLevel level) {
    if (!clientKey) {
        return report.entries.toList();
    }
    QList<TimeEntry> entries;
    for (const TimeEntry& entry : report.entries) {
        if (entry.task.location.clientKey(level) == *clientKey) {
            entries.append(entry);
        }
    }
    return entries;
}

QList<ReportSlice> tasksOfClient(const Report& report, const std::optional<QString>& clientKey,
                                 ClientLevel level, const QDateTime& now, const Calendar& calendar) {
    Cache once;
    return tasksOfClient(once, 0, report, clientKey, level, now, calendar);
}

QList<ReportSlice> tasksOfClient(Cache& cache, quint64 entriesRevision, const Report& report,
                                 const std::optional<QString>& clientKey, ClientLevel level,
                                 const QDateTime& now, const Calendar& calendar) {
    if (!clientKey) {
        return report.byTask;
    }
    if (!cache.m_state) {
        // Moved from: it starts again empty.
        cache.m_state = std::make_unique<Cache::State>();
    }
    // The client's tasks are those of a report over the client's entries alone. Where every counted entry
    // of a task belongs to the client, that report's slice of the task has the whole period's time for it,
    // and only its name and client name come from the client's latest entry, so the whole period's slices
    // serve. Building the second report instead would cost as much as the first every second.
    Cache::State& matches = *cache.m_state;
    matches.match(entriesRevision, report.entries, *clientKey, level);
    QList<ReportSlice> slices;
    if (matches.mixed) {
        // A task whose entries lie under several clients (it moved in ClickUp) counts only its time here.
        const QList<TimeEntry> entries = entriesOfClient(report, clientKey, level);
        slices = ReportBuilder::build(matches.clientReport, matches.clientRevision, entries, report.interval,
                                      level, now, calendar)
                     .byTask;
    } else {
        for (const ReportSlice& slice : report.byTask) {
            const TaskMatch match = matches.tasks.value(slice.id);
            if (match.firstMatching < 0) {
                continue;
            }
            const TimeEntry& latest = report.entries.at(match.firstMatching);
            slices.append(
                {slice.id, latest.task.name, latest.task.location.clientName(level), slice.seconds, 0});
        }
    }
    for (ReportSlice& slice : slices) {
        slice.fraction = report.total > 0 ? slice.seconds / report.total : 0.0;
    }
    return slices;
}

std::optional<QString> clientName(const Report& report, const std::optional<QString>& clientKey) {
    if (!clientKey) {
        return std::nullopt;
    }
    for (const ReportSlice& slice : report.byClient) {
        if (slice.id == *clientKey) {
            return slice.name;
        }
    }
    return std::nullopt;
}

} // namespace tavril::ClientFilter
