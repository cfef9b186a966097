#pragma once

#include "models/TimeEntry.h"
#include "time/Calendar.h"

#include <QDateTime>
#include <QList>

namespace tavril::StartAdjustment {

// What moving the running entry's start does: the moved entry, and the closed entries it then covers,
// cut short or dropped. Nothing is stored here; the tracker applies it and the panel previews it.
struct Result {
    // The running entry with its new start, marked as edited.
    TimeEntry running;
    // Closed entries that began before the new start and ended after it, cut to end at the new start.
    QList<TimeEntry> trimmed;
    // Closed entries that began at or after the new start (and before now) and ended after it, unchanged.
    QList<TimeEntry> removed;

    bool operator==(const Result&) const = default;
};

// The earliest start the running entry may get: the start of today in the calendar, or its own start when
// that is earlier (an entry begun on an earlier day is never moved further back).
QDateTime earliestStart(const TimeEntry& running, const Calendar& calendar, const QDateTime& now);

// The plan for giving the running entry `newStart`, kept between earliestStart() and `now`. `entries` is
// what to reconcile with (the tracker passes every stored entry, the running one included); the lists keep
// their order. Entries that begin at or after `now` lie outside the moved span and are left alone, as are
// other running entries.
Result plan(const QDateTime& newStart, const TimeEntry& running, const QList<TimeEntry>& entries,
            const QDateTime& now, const Calendar& calendar);

} // namespace tavril::StartAdjustment
