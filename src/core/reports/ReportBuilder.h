#pragma once

#include "models/TaskLocation.h"
#include "models/TimeEntry.h"
#include "reports/Report.h"
#include "time/Calendar.h"
#include "time/DateInterval.h"

#include <QList>

namespace tavril::ReportBuilder {

// The report of the entries' time inside the interval: running entries count up to `now`, clients are
// taken at `level`, and days are the calendar's (split at its zone's midnights, so a day of a
// daylight-saving change lasts 23 or 25 hours). Entries may come in any order. Never fails.
Report build(const QList<TimeEntry>& entries, const DateInterval& interval, ClientLevel level,
             const QDateTime& now, const Calendar& calendar);

} // namespace tavril::ReportBuilder
