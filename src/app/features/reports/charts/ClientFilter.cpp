#include "features/reports/charts/ClientFilter.h"

#include "reports/ReportBuilder.h"

namespace tavril::ClientFilter {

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
    const QList<TimeEntry> entries = entriesOfClient(report, clientKey, level);
    QList<ReportSlice> slices = ReportBuilder::build(entries, report.interval, level, now, calendar).byTask;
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
