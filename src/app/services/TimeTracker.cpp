#include "services/TimeTracker.h"

#include "models/StartAdjustment.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <cstdlib>

namespace tavril {

using namespace std::chrono_literals;

TimeTracker::TimeTracker(EntryStore& store, const Clock& clock, Scheduler& scheduler,
                         std::function<Calendar()> calendar, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock)
    , m_calendar(calendar ? std::move(calendar) : std::function<Calendar()>(&Calendar::current))
    , m_now(clock.now()) {
    // A timer left running when the process ended runs on from its stored start; no event, revision 0.
    setCurrent(m_store.runningEntry());
    // The handle is ours, so the ticker dies with the tracker and never fires into a destroyed object.
    m_ticker = scheduler.repeat(1000ms, 100ms, [this] {
        m_now = m_clock.now();
        m_nowLagMs = wallClockLagMs(m_now);
        if (m_current && m_nowLagMs == 0) {
            markClocks();
        }
        emit nowChanged();
    });
}

TimeTracker::~TimeTracker() = default;

void TimeTracker::setCurrent(std::optional<TimeEntry> entry) {
    // Keeping the process from being napped while a timer runs has no counterpart on Linux: nothing to hold.
    if (m_current == entry) {
        return;
    }
    const bool another = !entry || !m_current || m_current->id != entry->id;
    m_current = std::move(entry);
    if (!m_current) {
        m_mark.reset();
        m_nowLagMs = 0;
    } else if (another) {
        markClocks();
        m_nowLagMs = 0;
    }
    emit currentChanged();
}

void TimeTracker::markClocks() {
    m_mark = ClockMark{m_clock.now(), m_clock.monotonic()};
}

qint64 TimeTracker::wallClockLagMs() const {
    return wallClockLagMs(m_clock.now());
}

qint64 TimeTracker::wallClockLagMs(const QDateTime& wall) const {
    if (!m_mark) {
        return 0;
    }
    const QDateTime expected = m_mark->wall.addMSecs((m_clock.monotonic() - m_mark->monotonic).count());
    const qint64 lag = wall.msecsTo(expected);
    return lag > clockStepTolerance.count() ? lag : 0;
}

QDateTime TimeTracker::runningNow() const {
    return m_current && m_nowLagMs > 0 ? m_now.addMSecs(m_nowLagMs) : m_now;
}

QDateTime TimeTracker::readRunningNow() const {
    const QDateTime wall = m_clock.now();
    return wall.addMSecs(wallClockLagMs(wall));
}

void TimeTracker::bumpRevision() {
    ++m_revision;
    emit revisionChanged();
}

void TimeTracker::start(const TaskRef& task, EntryOrigin origin, ChangeCause cause,
                        std::optional<QDateTime> at, std::optional<QString> remoteId) {
    const QDateTime startTime = at ? at->toUTC() : m_clock.now();
    if (m_current && m_current->task.id == task.id) {
        return;
    }
    QList<EntryChange> changes;
    std::optional<TimeEntry> previous = close(startTime, changes);

    TimeEntry entry;
    entry.id = QUuid::createUuid();
    entry.task = task;
    entry.start = startTime;
    entry.origin = origin;
    entry.remoteId = std::move(remoteId);
    entry.lastConfirmedAt = startTime;
    // The entry closed and the one started reach the file together: no moment holds one without the other.
    changes.append(EntryChange::upsert(entry));
    m_store.apply(changes);
    setCurrent(entry);
    bumpRevision();
    emit events(TrackerEvent{TrackerEvent::Started{entry, std::move(previous), cause}});
}

std::optional<TimeEntry> TimeTracker::close(const QDateTime& at, QList<EntryChange>& changes) const {
    if (!m_current) {
        return std::nullopt;
    }
    TimeEntry entry = *m_current;
    QDateTime end = at.toUTC();
    // Asked to end now, after the wall clock was set back while the entry ran (NTP correcting a clock that
    // ran ahead): where the clock stands now would cut the time it ran, or drop the entry as too short. It
    // ends where the running time says instead. A chosen earlier end (the last confirmation) is kept, and
    // a clock set forward (or a suspend) leaves no lag: the end is the clock's, as it always was.
    if (const qint64 lag = wallClockLagMs();
        lag > 0 && std::abs(end.msecsTo(m_clock.now())) <= clockStepTolerance.count()) {
        end = end.addMSecs(lag);
    }
    entry.end = end < entry.start ? entry.start : end;
    if (entry.duration(*entry.end) < minimumEntrySeconds) {
        changes.append(EntryChange::remove(entry.id));
    } else {
        changes.append(EntryChange::upsert(entry));
    }
    return entry;
}

void TimeTracker::stop(const QDateTime& at, ChangeCause cause) {
    QList<EntryChange> changes;
    std::optional<TimeEntry> closed = close(at, changes);
    if (!closed) {
        return;
    }
    m_store.apply(changes);
    setCurrent(std::nullopt);
    bumpRevision();
    emit events(TrackerEvent{TrackerEvent::Stopped{std::move(*closed), cause}});
}

void TimeTracker::discard(ChangeCause cause) {
    if (!m_current) {
        return;
    }
    const TimeEntry entry = *m_current;
    m_store.remove(entry.id);
    setCurrent(std::nullopt);
    bumpRevision();
    emit events(TrackerEvent{TrackerEvent::Discarded{entry, cause}});
}

void TimeTracker::confirm() {
    if (!m_current) {
        return;
    }
    TimeEntry entry = *m_current;
    // On the entry's own timeline, as its start and its end are: after the wall clock was set back, the
    // wall time would lie before the start, and the time since it would count the step.
    entry.lastConfirmedAt = readRunningNow();
    m_store.upsert(entry);
    setCurrent(std::move(entry));
}

void TimeTracker::stopAtLastConfirmation() {
    if (!m_current) {
        return;
    }
    stop(m_current->lastConfirmedAt.value_or(m_current->start), ChangeCause::local);
}

void TimeTracker::adjustStart(const QDateTime& to) {
    if (!m_current) {
        return;
    }
    const TimeEntry running = *m_current;
    const StartAdjustment::Result plan =
        StartAdjustment::plan(to, running, m_store.entries(), readRunningNow(), m_calendar());
    if (plan.running.start == running.start) {
        return;
    }
    // One correction, one write: the trimmed and removed entries with the moved one.
    QList<EntryChange> changes;
    changes.reserve(plan.trimmed.size() + plan.removed.size() + 1);
    for (const TimeEntry& trimmed : plan.trimmed) {
        changes.append(EntryChange::upsert(trimmed));
    }
    for (const TimeEntry& removed : plan.removed) {
        changes.append(EntryChange::remove(removed.id));
    }
    changes.append(EntryChange::upsert(plan.running));
    m_store.apply(changes);
    setCurrent(plan.running);
    bumpRevision();
    emit events(TrackerEvent{TrackerEvent::StartAdjusted{plan.running, plan.trimmed, plan.removed}});
}

void TimeTracker::setRemoteId(std::optional<QString> remoteId) {
    if (!m_current) {
        return;
    }
    TimeEntry entry = *m_current;
    entry.remoteId = std::move(remoteId);
    m_store.upsert(entry);
    setCurrent(std::move(entry));
}

void TimeTracker::setLateRemoteId(const QUuid& entryId, const QString& remoteId) {
    const QList<TimeEntry> entries = m_store.entries();
    for (TimeEntry entry : entries) {
        if (entry.id == entryId && entry.end && !entry.remoteId) {
            entry.remoteId = remoteId;
            m_store.upsert(entry);
        }
    }
}

void TimeTracker::refreshTask(const TaskRef& task, std::optional<QString> remoteId) {
    if (!m_current) {
        return;
    }
    TimeEntry entry = *m_current;
    if (remoteId) {
        entry.remoteId = std::move(remoteId);
    }
    if (entry.task.id == task.id) {
        entry.task = task;
    }
    if (entry == *m_current) {
        return;
    }
    m_store.upsert(entry);
    setCurrent(std::move(entry));
}

void TimeTracker::deleteEntry(const TimeEntry& entry) {
    m_store.remove(entry.id);
    if (m_current && m_current->id == entry.id) {
        setCurrent(std::nullopt);
    }
    bumpRevision();
}

void TimeTracker::update(const TimeEntry& entry) {
    m_store.upsert(entry);
    if (m_current && m_current->id == entry.id) {
        setCurrent(entry.isRunning() ? std::optional<TimeEntry>(entry) : std::nullopt);
    }
    bumpRevision();
}

void TimeTracker::storeReloaded() {
    setCurrent(m_store.runningEntry());
    bumpRevision();
}

double TimeTracker::elapsed() const {
    return m_current ? m_current->duration(runningNow()) : 0.0;
}

double TimeTracker::sinceLastConfirmation() const {
    if (!m_current) {
        return 0.0;
    }
    const QDateTime confirmed = m_current->lastConfirmedAt.value_or(m_current->start);
    return static_cast<double>(confirmed.msecsTo(runningNow())) / 1000.0;
}

std::optional<QDateTime> TimeTracker::earliestAdjustableStart() const {
    if (!m_current) {
        return std::nullopt;
    }
    return StartAdjustment::earliestStart(*m_current, m_calendar(), readRunningNow());
}

double TimeTracker::todayTotal() const {
    const Calendar calendar = m_calendar();
    const DateInterval today{calendar.startOfDay(m_now), calendar.startOfNextDay(m_now)};
    if (!today.start.isValid() || !today.end.isValid()) {
        return 0.0;
    }
    if (!m_today || m_today->changes != m_store.changeCount() || m_today->day != today) {
        // Running entries counted as lasting to the day's end: every one that starts within it is kept, and
        // the time asked at decides below.
        m_today = TodayCache{m_store.changeCount(), today, m_store.entriesOverlapping(today, today.end)};
    }
    // The entries overlapping the day at this time, whole, in store order: a running one once the time it
    // has reached is past the day's start.
    const QDateTime running = runningNow();
    double total = 0.0;
    for (const TimeEntry& entry : std::as_const(m_today->overlapping)) {
        if (entry.end || running > today.start) {
            total += entry.seconds(today, running);
        }
    }
    return total;
}

QList<TimeTracker::RecentWork> TimeTracker::recentWork(int limit) const {
    if (limit <= 0) {
        return {};
    }
    if (!m_recent || m_recent->changes != m_store.changeCount() || m_recent->limit != limit) {
        RecentCache cache{m_store.changeCount(), limit, {}, {}};
        cache.work = collectRecentWork(limit, cache.running);
        m_recent = std::move(cache);
    }
    QList<RecentWork> result = m_recent->work;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (m_recent->running.at(i)) {
            result[i].lastWorked = m_now;
        }
    }
    return result;
}

QList<TimeTracker::RecentWork> TimeTracker::collectRecentWork(int limit, QList<bool>& running) const {
    QList<RecentWork> result;
    QHash<QString, qsizetype> collected; // task id -> index in result
    // The earliest due date any entry of a collected task carries; a task is collected at its newest entry,
    // so every entry of it comes after that in this walk and the rest need no bookkeeping.
    QList<std::optional<QDateTime>> earliestDue;
    const QList<TimeEntry> entries = m_store.entries();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const TimeEntry& entry = *it;
        qsizetype index = 0;
        if (const auto found = collected.constFind(entry.task.id); found != collected.cend()) {
            index = *found;
        } else if (result.size() < limit) {
            index = result.size();
            collected.insert(entry.task.id, index);
            result.append(RecentWork{entry.task, entry.end.value_or(QDateTime())});
            running.append(!entry.end);
            earliestDue.append(std::nullopt);
        } else {
            continue;
        }
        std::optional<QDateTime>& due = earliestDue[index];
        if (entry.task.dueDate && (!due || *entry.task.dueDate < *due)) {
            due = entry.task.dueDate;
        }
    }
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (earliestDue.at(i)) {
            result[i].task.dueDate = earliestDue.at(i);
        }
    }
    return result;
}

QList<TaskRef> TimeTracker::recentTasks(int limit) const {
    QList<TaskRef> result;
    QSet<QString> seen;
    const QList<TimeEntry> entries = m_store.entries();
    for (auto it = entries.crbegin(); it != entries.crend() && result.size() < limit; ++it) {
        if (!seen.contains(it->task.id)) {
            seen.insert(it->task.id);
            result.append(it->task);
        }
    }
    return result;
}

std::optional<QDateTime> TimeTracker::lastActivityEnd() const {
    if (m_lastActivityEnd && m_lastActivityEnd->first == m_store.changeCount()) {
        return m_lastActivityEnd->second;
    }
    std::optional<QDateTime> latest;
    const QList<TimeEntry> entries = m_store.entries();
    for (const TimeEntry& entry : entries) {
        if (entry.end && (!latest || *entry.end > *latest)) {
            latest = entry.end;
        }
    }
    m_lastActivityEnd.emplace(m_store.changeCount(), latest);
    return latest;
}

} // namespace tavril
