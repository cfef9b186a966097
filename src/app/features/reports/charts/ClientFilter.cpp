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

// Which of a report's entries belong to a client, by task. The reports window asks every second over the
// same entries while only the clock moves, so the last answer is kept with the entries it was found over.
// Holding them keeps their buffer alive, so entries found at the very same addresses are the same unchanged
// entries: Qt copies a shared buffer before any change.
struct TaskMatches {
    ReportEntries entries;
    QString clientKey;
    ClientLevel level = ClientLevel::folder;
    QHash<QString, TaskMatch> tasks;
    bool mixed = false;

    bool sameEntries(const ReportEntries& other) const {
        if (other.size() != entries.size()) {
            return false;
        }
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (&other.at(i) != &entries.at(i)) {
                return false;
            }
        }
        return true;
    }

    static const TaskMatches& of(const ReportEntries& entries, const QString& clientKey, ClientLevel level) {
        thread_local TaskMatches last;
        if (last.clientKey == clientKey && last.level == level && last.sameEntries(entries)) {
            return last;
        }
        last = TaskMatches{entries, clientKey, level, {}, false};
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const TimeEntry& entry = entries.at(i);
            TaskMatch& match = last.tasks[entry.task.id];
            if (entry.task.location.clientKey(level) == clientKey) {
                if (match.firstMatching < 0) {
                    match.firstMatching = i;
                }
            } else {
                match.foreign = true;
            }
            last.mixed = last.mixed || (match.foreign && match.firstMatching >= 0);
        }
        return last;
    }
};

} // namespace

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
    if (!clientKey) {
        return report.byTask;
    }
    // The client's tasks are those of a report over the client's entries alone. Where every counted entry
    // of a task belongs to the client, that report's slice of the task has the whole period's time for it,
    // and only its name and client name come from the client's latest entry, so the whole period's slices
    // serve. Building the second report instead would cost as much as the first every second, and more:
    // the builder keeps what it learnt of one entry list only, which the second would take.
    const TaskMatches& matches = TaskMatches::of(report.entries, *clientKey, level);
    const bool mixed = matches.mixed;
    const QHash<QString, TaskMatch>& tasks = matches.tasks;
    QList<ReportSlice> slices;
    if (mixed) {
        // A task whose entries lie under several clients (it moved in ClickUp) counts only its time here.
        const QList<TimeEntry> entries = entriesOfClient(report, clientKey, level);
        slices = ReportBuilder::build(entries, report.interval, level, now, calendar).byTask;
    } else {
        for (const ReportSlice& slice : report.byTask) {
            const TaskMatch match = tasks.value(slice.id);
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
