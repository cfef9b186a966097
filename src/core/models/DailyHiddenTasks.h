#pragma once

#include "models/TaskRef.h"
#include "time/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace tavril {

// The tasks the user hid for the rest of the day. A plain value without a clock: every question takes now and
// the calendar, and a task counts as hidden only on the calendar day it was hidden.
struct DailyHiddenTasks {
    struct Entry {
        // The start of the calendar day on which the task was hidden.
        QDateTime day{};
        // The task as it was when hidden.
        TaskRef task{};
        QDateTime hiddenAt{};

        bool operator==(const Entry&) const = default;
    };

    // Keyed by task id.
    QMap<QString, Entry> entries{};

    bool isHidden(const QString& taskId, const QDateTime& now, const Calendar& calendar) const;
    // Records the task as hidden today, replacing an earlier entry of the same id.
    void hide(const TaskRef& task, const QDateTime& now, const Calendar& calendar);
    void unhide(const QString& taskId);
    void unhideAll();
    QSet<QString> hiddenIds(const QDateTime& now, const Calendar& calendar) const;
    // Today's hidden tasks as stored when hidden, the most recently hidden first (equal times: by id).
    QList<TaskRef> hiddenTasks(const QDateTime& now, const Calendar& calendar) const;
    // Drops the entries of other days (earlier or, after the clock was set back, later); true when any went.
    bool prune(const QDateTime& now, const Calendar& calendar);

    bool operator==(const DailyHiddenTasks&) const = default;
};

} // namespace tavril
