#pragma once

#include "models/TaskRef.h"
#include "time/Calendar.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace tavril {

// DueLabel's enums, in a namespace with a meta-object of its own: the panel's QML names them as
// DueLabel.Urgency.Today (QML sees only capitalised values), and a namespace is what it can name.
namespace DueLabelEnums {
Q_NAMESPACE
// A smaller value is more urgent; the panel picks the chip's colour from it.
enum class Urgency { Overdue = 0, Today = 1, Tomorrow = 2, ThisWeek = 3, Later = 4 };
Q_ENUM_NS(Urgency)
} // namespace DueLabelEnums

// The chip a task's due date shows in the panel: a short Spanish text and how urgent it is.
struct DueLabel {
    using Urgency = DueLabelEnums::Urgency;

    QString text;
    Urgency urgency = Urgency::Later;

    // 0 to 4; none for anything else.
    static std::optional<Urgency> urgencyFromRawValue(int value);

    // None without a due date. "Vencida" once the due day (or a due time of today) has passed, "Hoy" or
    // "Hoy 17:30", "Mañana", the weekday and day within a week ("Vie 6"), else the day and month ("6 mar",
    // with a two-digit year when it falls in another year). Days are the calendar's.
    static std::optional<DueLabel> make(const TaskRef& task, const QDateTime& now, const Calendar& calendar);

    bool operator==(const DueLabel&) const = default;
};

} // namespace tavril
