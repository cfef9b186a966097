/*
 * Keeps hidden tasks in a map by id and decides at each read whether an entry still counts, by
 * comparing its stored day with the day of now. An entry from another day stays in the map without
 * effect until prune or an unhide drops it, or hide writes over it.
 */
#include "models/DailyHiddenTasks.h"

#include <algorithm>

namespace tavril {

bool DailyHiddenTasks::isHidden(const QString& taskId, const QDateTime& now, const Calendar& calendar) const {
    const auto found = entries.constFind(taskId);
    return found != entries.cend() && calendar.isSameDay(found->day, now);
}

void DailyHiddenTasks::hide(const TaskRef& task, const QDateTime& now, const Calendar& calendar) {
    // Hiding a task again renews hiddenAt too, so it moves to the front of hiddenTasks.
    entries.insert(task.id, Entry{.day = calendar.startOfDay(now), .task = task, .hiddenAt = now});
}

void DailyHiddenTasks::unhide(const QString& taskId) {
    entries.remove(taskId);
}

void DailyHiddenTasks::unhideAll() {
    entries.clear();
}

QSet<QString> DailyHiddenTasks::hiddenIds(const QDateTime& now, const Calendar& calendar) const {
    QSet<QString> ids;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (calendar.isSameDay(it->day, now)) {
            ids.insert(it.key());
        }
    }
    return ids;
}

QList<TaskRef> DailyHiddenTasks::hiddenTasks(const QDateTime& now, const Calendar& calendar) const {
    // Pointers spare copying each TaskRef while sorting; they stay valid because entries is not
    // changed before the tasks are copied out.
    QList<const Entry*> today;
    for (const Entry& entry : entries) {
        if (calendar.isSameDay(entry.day, now)) {
            today.append(&entry);
        }
    }
    // The map's id order breaks ties, so equal times come out the same way every time.
    std::stable_sort(today.begin(), today.end(),
                     [](const Entry* a, const Entry* b) { return a->hiddenAt > b->hiddenAt; });
    QList<TaskRef> tasks;
    tasks.reserve(today.size());
    for (const Entry* entry : std::as_const(today)) {
        tasks.append(entry->task);
    }
    return tasks;
}

bool DailyHiddenTasks::prune(const QDateTime& now, const Calendar& calendar) {
    return entries.removeIf([&](const auto& item) { return !calendar.isSameDay(item.value().day, now); }) > 0;
}

} // namespace tavril
