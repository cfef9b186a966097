#pragma once

#include "models/TaskRef.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavril {

// One reading of the timer that a task source runs for the environment's user. A provider gives `task`
// whenever it gives `taskId`, so a reading names both or neither.
struct RemoteTimer {
    // The time entry the running timer is writing at the source.
    QString remoteId{};
    // The task the timer runs on; absent when it runs on no task.
    std::optional<QString> taskId{};
    std::optional<TaskRef> task{};
    // Absent when the source gave no readable start.
    std::optional<QDateTime> start{};

    bool operator==(const RemoteTimer&) const = default;
};

// The time entry that a stop ended, as the source named it in its answer.
struct StoppedTimer {
    QString remoteId{};
    // The task it ran on; absent when the answer names none.
    std::optional<QString> taskId{};

    bool operator==(const StoppedTimer&) const = default;
};

} // namespace tavril
