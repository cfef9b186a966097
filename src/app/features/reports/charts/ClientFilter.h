#pragma once

#include "models/TaskLocation.h"
#include "models/TimeEntry.h"
#include "reports/Report.h"
#include "reports/ReportBuilder.h"
#include "time/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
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

// What tasksOfClient works out of a report's entries for one client (which tasks are the client's, whether
// some also lie under another client, and the builder's reading of the client's own entries), kept for the
// next call: the reports window asks every second while only the clock moves. The entries are known by the
// revision of the list the report was built from, which must move whenever that list changes (the store's
// changeCount()), and by which of them the report counted; another revision, counted set, client or level
// works it out anew. It holds no entry. One owner, one thread.
class Cache {
public:
    Cache();
    ~Cache();
    Cache(Cache&&) noexcept;
    Cache& operator=(Cache&&) noexcept;

private:
    friend QList<ReportSlice> tasksOfClient(Cache& cache, quint64 entriesRevision, const Report& report,
                                            const std::optional<QString>& clientKey, ClientLevel level,
                                            const QDateTime& now, const Calendar& calendar);
    struct State;
    std::unique_ptr<State> m_state;
};

// tasksOfClient() over a report built from the list `entriesRevision` names, through the cache. The same
// slices whenever the revision follows the list.
QList<ReportSlice> tasksOfClient(Cache& cache, quint64 entriesRevision, const Report& report,
                                 const std::optional<QString>& clientKey, ClientLevel level,
                                 const QDateTime& now, const Calendar& calendar);

// The display name of the client with that key among the report's clients; none without a key or when no
// client of the report has it.
std::optional<QString> clientName(const Report& report, const std::optional<QString>& clientKey);

} // namespace tavril::ClientFilter
