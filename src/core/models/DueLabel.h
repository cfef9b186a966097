#pragma once

#include "models/TaskRef.h"
#include "time/Calendar.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavril {

// The chip a task's due date shows in the panel: a short Spanish text and how urgent it is.
struct DueLabel {
    // A smaller value is more urgent; the panel picks the chip's colour from it.
    enum class Urgency { overdue = 0, today = 1, tomorrow = 2, thisWeek = 3, later = 4 };

    QString text;
    Urgency urgency = Urgency::later;

    // 0 to 4; none for anything else.
    static std::optional<Urgency> urgencyFromRawValue(int value);

    // None without a due date. "Vencida" once the due day (or a due time of today) has passed, "Hoy" or
    // "Hoy 17:30", "Mañana", the weekday and day within a week ("Vie 6"), else the day and month ("6 mar",
    // with a two-digit year when it falls in another year). Days are the calendar's.
    static std::optional<DueLabel> make(const TaskRef& task, const QDateTime& now, const Calendar& calendar);

    bool operator==(const DueLabel&) const = default;
};

} // namespace tavril
