#pragma once

#include "models/TaskLocation.h"
#include "models/TimeEntry.h"
#include "reports/Report.h"
#include "time/Calendar.h"
#include "time/DateInterval.h"

#include <QList>

#include <memory>

namespace tavril::ReportBuilder {

// The report of the entries' time inside the interval: running entries count up to `now`, clients are
// taken at `level`, and days are the calendar's (split at its zone's midnights, so a day of a
// daylight-saving change lasts 23 or 25 hours). Entries may come in any order. Never fails.
Report build(const QList<TimeEntry>& entries, const DateInterval& interval, ClientLevel level,
             const QDateTime& now, const Calendar& calendar);

// What building a report learns and the next build can use: which client, task and client name each entry
// has (hashing the entries' texts is most of a report's work), and the calendar days of the zone met so far.
// The reports window rebuilds its report every second over the same entries. The entry list is known by the
// revision its owner gives with it, which must move whenever the list changes (the store's changeCount()); a
// build under another revision or client level reads the list anew and forgets the last. It holds no entry.
// One owner, one thread.
class Cache {
public:
    Cache();
    ~Cache();
    Cache(Cache&&) noexcept;
    Cache& operator=(Cache&&) noexcept;

private:
    friend Report build(Cache& cache, quint64 revision, const QList<TimeEntry>& entries,
                        const DateInterval& interval, ClientLevel level, const QDateTime& now,
                        const Calendar& calendar);
    struct State;
    std::unique_ptr<State> m_state;
};

// build() over `entries`, whose reading comes from the cache while `revision` and `level` are those of its
// last build. The same report as build() whenever the revision follows the list.
Report build(Cache& cache, quint64 revision, const QList<TimeEntry>& entries, const DateInterval& interval,
             ClientLevel level, const QDateTime& now, const Calendar& calendar);

} // namespace tavril::ReportBuilder
