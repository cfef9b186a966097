#pragma once

#include "models/CompactOptional.h"
#include "models/TaskLocation.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tavril {

struct ClickUpAccount;

// Where a task comes from.
enum class TaskSource { clickup, local };

// The stored text of each source.
inline constexpr std::array<std::pair<std::string_view, TaskSource>, 2> taskSourceNames{{
    {"clickup", TaskSource::clickup},
    {"local", TaskSource::local},
}};

// "clickup" or "local".
QString rawValue(TaskSource source);
// Exactly the two stored texts, case-sensitive; none for anything else.
std::optional<TaskSource> taskSourceFromRawValue(QStringView text);

// One task, from ClickUp or local. A plain value: a snapshot of the task; two snapshots that differ in any
// field are unequal, so code asking whether two values name the same task compares `id`.
struct TaskRef {
    QString id{};
    QString name{};
    TaskSource source = TaskSource::local;
    // Whether dueDate carries a time of day; absent counts as no. (Beside `source`, it fills that field's
    // padding: tens of thousands of these are held.)
    std::optional<bool> dueHasTime{};
    OptionalText url{};
    OptionalText status{};
    TaskLocation location{};
    OptionalDateTime updatedAt{};
    OptionalDateTime dueDate{};
    // ClickUp's class of the status; "done" and "closed" mark a finished task.
    OptionalText statusType{};
    // The environment the task was read from; absent for local tasks.
    OptionalText accountId{};

    // statusType is exactly "done" or "closed".
    bool isDone() const;
    // Whether the task is shown under the environment: a local task under every one, a ClickUp task under
    // the environment its accountId resolves to in the list (no accountId: the list's first environment).
    bool belongs(const ClickUpAccount& account, const QList<ClickUpAccount>& accounts) const;

    bool operator==(const TaskRef&) const = default;
};

} // namespace tavril

// Made only of values that move as their bytes (see TimeEntry).
Q_DECLARE_TYPEINFO(tavril::TaskRef, Q_RELOCATABLE_TYPE);
