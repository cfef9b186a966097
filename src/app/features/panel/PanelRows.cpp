/*
 * Builds the panel's task list from one snapshot of the services' values, and tells whether two
 * snapshots would give the same list. Recent work is first matched to the listed tasks and
 * filtered; then a search text gives ranked matches, and no text gives the recent and due
 * sections. The running task and the hidden ones are left out of the sections, but not out of the
 * search results. Nothing is kept between calls except in the caller's search cache.
 */
#include "features/panel/PanelRows.h"

#include "models/TaskOrdering.h"
#include "search/TaskSearch.h"
#include "support/Blanks.h"
#include "support/TypedText.h"

#include <QHash>
#include <QStringList>

namespace tavril::PanelRows {

bool sameRows(const Inputs& a, const Inputs& b) {
    if (a.runningTaskId != b.runningTaskId || a.recentWork.size() != b.recentWork.size()) {
        return false;
    }
    // b with the running task's time taken from a wherever that time decides nothing; then all must match.
    Inputs aligned = b;
    for (qsizetype i = 0; i < a.recentWork.size(); ++i) {
        const TimeTracker::RecentWork& x = a.recentWork.at(i);
        const TimeTracker::RecentWork& y = b.recentWork.at(i);
        // Entries are compared by position. Another task's time, or another task at this position,
        // is left as it is, so the final comparison fails on it.
        if (x.lastWorked == y.lastWorked || x.task.id != a.runningTaskId) {
            continue;
        }
        // With a completion at 10:00, times of 10:05 and 10:06 are aligned, while 09:59 and 10:01
        // lie on different sides of it and count as a change. Only a's completions are read here;
        // a difference in b's shows in the final comparison.
        const auto completed = a.completedAt.constFind(x.task.id);
        if (completed == a.completedAt.cend() || (*completed < x.lastWorked && *completed < y.lastWorked)) {
            aligned.recentWork[i].lastWorked = x.lastWorked;
        }
    }
    return a == aligned;
}

QList<PickerRow> build(const Inputs& in) {
    // This cache ends with the call, so nothing of the search is reused by the next one.
    TaskSearch::Cache once;
    return build(in, once);
}

QList<PickerRow> build(const Inputs& in, TaskSearch::Cache& search) {
    // The listed task behind each recent task's id; the first of two tasks sharing an id wins. Only the few
    // recent ids are hashed, not the thousands of tasks.
    QHash<QString, const TaskRef*> byId;
    for (const TimeTracker::RecentWork& work : in.recentWork) {
        // Null marks an id that is wanted but not yet found among the listed tasks.
        byId.insert(work.task.id, nullptr);
    }
    // Counts distinct ids, so a task with several recent entries counts once, and the scan below
    // can stop as soon as all are found.
    qsizetype unresolved = byId.size();
    for (const TaskRef& task : in.tasks) {
        if (unresolved == 0) {
            break;
        }
        // The null check keeps the first match and stops a repeated id from lowering the count
        // twice.
        if (const auto found = byId.find(task.id); found != byId.end() && !*found) {
            *found = &task;
            --unresolved;
        }
    }

    QList<TaskRef> recent;
    for (const TimeTracker::RecentWork& work : in.recentWork) {
        const TaskRef& snapshot = work.task;
        // Without an active environment, recent work of every environment is kept.
        if (in.active && !snapshot.belongs(*in.active, in.accounts)) {
            continue;
        }
        if (const TaskRef* listed = byId.value(snapshot.id)) {
            const TaskRef& fresh = *listed;
            const auto completed = in.completedAt.constFind(snapshot.id);
            const std::optional<QDateTime> completedAt =
                completed == in.completedAt.cend() ? std::nullopt : std::optional<QDateTime>(*completed);
            // The snapshot only helps to decide; the row itself shows the listed task, with its
            // current values.
            if (TaskOrdering::staysInRecents(snapshot, fresh, completedAt, work.lastWorked)) {
                recent.append(fresh);
            }
        } else if (!(snapshot.source == TaskSource::clickup && !in.tasks.isEmpty())) {
            // Here the task is not listed. A ClickUp task is then kept only while the whole task
            // list is empty; a task from another source stays, shown from its snapshot.
            recent.append(snapshot);
        }
    }

    QList<PickerRow> rows;
    const QString query = Blanks::trimmed(in.query);
    if (!query.isEmpty()) {
        QStringList recentIds;
        for (const TaskRef& task : recent) {
            recentIds.append(task.id);
        }
        for (const TaskRef& task : TaskSearch::search(search, in.tasksRevision, query, in.tasks, in.level,
                                                      recentIds, searchLimit)) {
            // Done tasks go after the search was given its limit, so 40 matches with 3 done leave
            // 37 rows.
            if (!task.isDone()) {
                rows.append(PickerRow::task(task, searchSection));
            }
        }
        // The name the new task would get, as the new-task page keeps it.
        rows.append(PickerRow::create(Blanks::trimmed(TypedText::oneLine(query))));
        return rows;
    }

    // With no running task the first comparison holds for every id, so only the hidden ids are
    // left out.
    const auto shown = [&](const TaskRef& task) {
        return task.id != in.runningTaskId && !in.hiddenIds.contains(task.id);
    };
    // Filtered before the limit is applied, so a hidden or running task does not use up one of the
    // six places.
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

    // An open recent task can appear here again; the section in its row id keeps the two rows
    // apart.
    const QList<TaskRef> due = TaskOrdering::firstByDueDate(
        in.tasks, dueRowLimit, [&](const TaskRef& task) { return !task.isDone() && shown(task); });
    if (!due.isEmpty()) {
        const bool allTasks = in.active && !in.active->onlyMyTasks;
        rows.append(PickerRow::header(allTasks ? QStringLiteral("Por fecha límite")
                                               : QStringLiteral("Asignadas a ti · por fecha límite")));
        for (const TaskRef& task : due) {
            rows.append(PickerRow::task(task, dueSection));
        }
    }
    // Added even when both sections are empty, so the list is never without a row to select.
    rows.append(PickerRow::create(QString()));
    return rows;
}

} // namespace tavril::PanelRows
