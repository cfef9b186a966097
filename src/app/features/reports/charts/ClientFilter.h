#pragma once

#include "models/TaskLocation.h"
#include "models/TimeEntry.h"
#include "reports/Report.h"
#include "time/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavril::ClientFilter {

// The report's entries whose task belongs to the client key at that level (exact comparison), in the
// report's order (latest start first). Every entry when no key is given.
QList<TimeEntry> entriesOfClient(const Report& report, const std::optional<QString>& clientKey,
                                 ClientLevel level);

// The task rows of the task card: the report's own task slices without a key; with one, the tasks of that
// client's entries, most time first, each share taken of the whole period's total (so one client's shares
// add up to the client's share, not to 100 %).
QList<ReportSlice> tasksOfClient(const Report& report, const std::optional<QString>& clientKey,
                                 ClientLevel level, const QDateTime& now, const Calendar& calendar);

// The display name of the client with that key among the report's clients; none without a key or when no
// client of the report has it.
std::optional<QString> clientName(const Report& report, const std::optional<QString>& clientKey);

} // namespace tavril::ClientFilter
