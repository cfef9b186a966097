/*
 * Turns the panel's inputs into its flat list of rows. Recent work is first matched against the
 * loaded tasks. A query that is not blank then gives search results, ranked with the help of those
 * recents; otherwise the recents and the open tasks by due date follow under their headers. Both
 * ways end with a create row.
 */
#include "features/menubar/PanelRows.h"

#include "models/TaskOrdering.h"
#include "search/TaskSearch.h"

#include <QHash>
#include <QStringList>

namespace tavril::PanelRows {

namespace {

// Line breaks are control characters, not space separators, so they are not trimmed; a no-break
// space is.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

// For an all-blank query the first loop reaches the end and the result is empty, which `build`
// takes as no search.
QString trimmedQuery(const QString& query) {
    qsizetype first = 0;
    qsizetype last = query.size();
    while (first < last && isBlank(query.at(first))) {
        ++first;
    }
    while (last > first && isBlank(query.at(last - 1))) {
        --last;
    }
    return query.mid(first, last - first);
}

QList<PickerRow> build(const Inputs& in) {
    QList<TaskRef> open;
    for (const TaskRef& task : in.tasks) {
        if (!task.isDone()) {
            open.append(task);
        }
    }
    // The first of two tasks sharing an id wins.
    QHash<QString, const TaskRef*> byId;
    // The pointers lead into `in.tasks`, which must stay unchanged while the map is used.
    byId.reserve(in.tasks.size());
    for (const TaskRef& task : in.tasks) {
        if (!byId.contains(task.id)) {
            byId.insert(task.id, &task);
        }
    }

    QList<TaskRef> recent;
    for (const TimeTracker::RecentWork& work : in.recentWork) {
        const TaskRef& snapshot = work.task;
        // Without an active environment, recents of every environment stay.
        if (in.active && !snapshot.belongs(*in.active, in.accounts)) {
            continue;
        }
        if (const auto found = byId.constFind(snapshot.id); found != byId.cend()) {
            const TaskRef& fresh = **found;
            const auto completed = in.completedAt.constFind(snapshot.id);
            const std::optional<QDateTime> completedAt =
                completed == in.completedAt.cend() ? std::nullopt : std::optional<QDateTime>(*completed);
            if (TaskOrdering::staysInRecents(snapshot, fresh, completedAt, work.lastWorked)) {
                // The loaded task replaces the snapshot, so the row shows its current state.
                recent.append(fresh);
            }
        } else if (!(snapshot.source == TaskSource::clickup && !in.tasks.isEmpty())) {
            // A ClickUp task missing from a loaded list is dropped, but an empty list proves
            // nothing, so its snapshot stays.
            recent.append(snapshot);
        }
    }

    QList<PickerRow> rows;
    const QString query = trimmedQuery(in.query);
    if (!query.isEmpty()) {
        QStringList recentIds;
        for (const TaskRef& task : recent) {
            recentIds.append(task.id);
        }
        for (const TaskRef& task : TaskSearch::search(query, in.tasks, in.level, recentIds, searchLimit)) {
            // Done tasks go after the search has applied its limit, so fewer than `searchLimit`
            // rows may remain.
            if (!task.isDone()) {
                rows.append(PickerRow::task(task, searchSection));
            }
        }
        rows.append(PickerRow::create(query));
        return rows;
    }

    // Applies to the two browsing sections only; a search can still find the running task.
    const auto shown = [&](const TaskRef& task) {
        return task.id != in.runningTaskId && !in.hiddenIds.contains(task.id);
    };
    // Filtered before the row limit, so hidden tasks take no places.
    QList<TaskRef> recentShown;
    for (const TaskRef& task : recent) {
        if (shown(task)) {
            recentShown.append(task);
        }
    }
    if (!recentShown.isEmpty()) {
        rows.append(PickerRow::header(QStringLiteral("Recientes")));
        for (qsizetype i = 0; i < recentShown.size() && i < recentRowLimit; ++i) {
            rows.append(PickerRow::task(recentShown.at(i), recentSection));
        }
    }

    QList<TaskRef> due;
    for (const TaskRef& task : open) {
        if (shown(task)) {
            due.append(task);
        }
    }
    due = TaskOrdering::byDueDate(due);
    if (!due.isEmpty()) {
        const bool allTasks = in.active && !in.active->onlyMyTasks;
        rows.append(PickerRow::header(allTasks ? QStringLiteral("Por fecha límite")
                                               : QStringLiteral("Asignadas a ti · por fecha límite")));
        for (qsizetype i = 0; i < due.size() && i < dueRowLimit; ++i) {
            rows.append(PickerRow::task(due.at(i), dueSection));
        }
    }
    rows.append(PickerRow::create(QString()));
    return rows;
}

} // namespace tavril::PanelRows
