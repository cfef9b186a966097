#include "models/StartAdjustment.h"

#include <algorithm>

namespace tavril::StartAdjustment {

QDateTime earliestStart(const TimeEntry& running, const Calendar& calendar, const QDateTime& now) {
    return std::min(calendar.startOfDay(now), running.start);
}

Result plan(const QDateTime& newStart, const TimeEntry& running, const QList<TimeEntry>& entries,
            const QDateTime& now, const Calendar& calendar) {
    const QDateTime wished = std::min(newStart, now);
    const QDateTime start = std::max(earliestStart(running, calendar, now), wished);

    Result result{running, {}, {}};
    result.running.start = start;
    result.running.startEdited = true;
    if (result.running.lastConfirmedAt && *result.running.lastConfirmedAt < start) {
        result.running.lastConfirmedAt = start;
    }

    for (const TimeEntry& entry : entries) {
        if (entry.id == running.id || !entry.end || !(*entry.end > start)) {
            continue;
        }
        // The moved entry spans start..now; something that begins at or after now does not overlap it and
        // must survive (a clock that jumped back, an entry added by hand for later).
        if (entry.start >= now) {
            continue;
        }
        if (entry.start >= start) {
            result.removed.append(entry);
        } else {
            TimeEntry cut = entry;
            cut.end = start;
            result.trimmed.append(std::move(cut));
        }
    }
    return result;
}

} // namespace tavril::StartAdjustment
