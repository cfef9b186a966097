/*
 * Sorts tasks for the panel and decides which stay among the recent ones. The sort works on
 * indices into the caller's list: the filter picks them, a partial sort orders as many as the
 * limit asks for, and only those tasks are copied out.
 */
#include "models/TaskOrdering.h"

#include <algorithm>
#include <vector>

namespace tavril::TaskOrdering {

QList<TaskRef> byDueDate(const QList<TaskRef>& tasks) {
    return firstByDueDate(tasks, tasks.size());
}

QList<TaskRef> firstByDueDate(const QList<TaskRef>& tasks, qsizetype limit,
                              const std::function<bool(const TaskRef&)>& keep) {
    // Names compare by code point on their canonical (NFC) form, so "é" typed either way ties; UTF-16
    // code-unit order would put characters beyond the Basic Multilingual Plane too early.
    std::vector<QList<uint>> names(tasks.size());
    // Normalises a name only when two due dates tie, then keeps the result. An empty key means not
    // computed yet; the returned references hold because the outer vector never changes size.
    const auto nameKey = [&](qsizetype i) -> const QList<uint>& {
        if (names[i].isEmpty() && !tasks.at(i).name.isEmpty()) {
            names[i] = tasks.at(i).name.normalized(QString::NormalizationForm_C).toUcs4();
        }
        return names[i];
    };
    const auto before = [&](qsizetype a, qsizetype b) {
        const TaskRef& ta = tasks.at(a);
        const TaskRef& tb = tasks.at(b);
        if (ta.dueDate && tb.dueDate) {
            if (*ta.dueDate == *tb.dueDate) {
                const QList<uint>& na = nameKey(a);
                const QList<uint>& nb = nameKey(b);
                return std::lexicographical_compare(na.begin(), na.end(), nb.begin(), nb.end());
            }
            return *ta.dueDate < *tb.dueDate;
        }
        if (ta.dueDate || tb.dueDate) {
            return ta.dueDate.has_value();
        }
        // Both tasks are undated here. If neither has updatedAt they tie.
        if (!tb.updatedAt) {
            return ta.updatedAt.has_value();
        }
        return ta.updatedAt && *ta.updatedAt > *tb.updatedAt;
    };

    std::vector<qsizetype> order;
    order.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (!keep || keep(tasks.at(i))) {
            order.push_back(i);
        }
    }
    // Ties fall back to the list's order, which makes a partial sort as stable as a full one.
    const auto stableBefore = [&](qsizetype a, qsizetype b) {
        return before(a, b) || (!before(b, a) && a < b);
    };
    // A negative limit gives an empty list; a limit of 50 with 12 kept tasks sorts those 12.
    const auto end = order.begin() + std::clamp<qsizetype>(limit, 0, static_cast<qsizetype>(order.size()));
    std::partial_sort(order.begin(), end, order.end(), stableBefore);
    QList<TaskRef> sorted;
    sorted.reserve(end - order.begin());
    for (auto it = order.begin(); it != end; ++it) {
        sorted.append(tasks.at(*it));
    }
    return sorted;
}

bool staysInRecents(const TaskRef& snapshot, const TaskRef& fresh,
                    const std::optional<QDateTime>& completedAt, const QDateTime& lastWorked) {
    if (fresh.isDone()) {
        return false;
    }
    // Equal times count as completed: work ending at 17:00 and completion at 17:00 removes the
    // task, while work lasting until 17:05 keeps it.
    if (completedAt && *completedAt >= lastWorked) {
        return false;
    }
    // A due date that was added, removed or moved earlier does not remove the task.
    if (snapshot.dueDate && fresh.dueDate && *fresh.dueDate > *snapshot.dueDate) {
        return false;
    }
    return true;
}

} // namespace tavril::TaskOrdering
