#pragma once

#include "models/TaskRef.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

namespace tavril::TaskOrdering {

// The panel's order: tasks with a due date first, earliest due first (equal due dates by name in
// code-point order, canonically equivalent names being equal), then undated tasks, most recently changed
// first and those that never reported a change last. Stable: tasks that compare equal keep their order.
QList<TaskRef> byDueDate(const QList<TaskRef>& tasks);
// The first `limit` tasks of byDueDate's order among those `keep` accepts (every task when it is empty),
// without copying or fully sorting the rest: the panel lists a few dozen of thousands.
QList<TaskRef> firstByDueDate(const QList<TaskRef>& tasks, qsizetype limit,
                              const std::function<bool(const TaskRef&)>& keep = {});

// Whether a task recently worked on still belongs among the recent tasks. `snapshot` is the copy kept with
// the recent work, `fresh` the task as the repository holds it now, `completedAt` when this machine last
// completed it and `lastWorked` the end of its latest entry (now while it runs). It leaves once finished,
// once completed here after the last work, or once its due date moved later than the one worked against.
bool staysInRecents(const TaskRef& snapshot, const TaskRef& fresh,
                    const std::optional<QDateTime>& completedAt, const QDateTime& lastWorked);

} // namespace tavril::TaskOrdering
