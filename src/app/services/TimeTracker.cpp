#include "services/TimeTracker.h"

#include "models/StartAdjustment.h"

#include <QHash>
#include <QSet>

#include <chrono>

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
        emit nowChanged();
    });
}

TimeTracker::~TimeTracker() = default;

void TimeTracker::setCurrent(std::optional<TimeEntry> entry) {
    // Keeping the process from being napped while a timer runs has no counterpart on Linux: nothing to hold.
    if (m_current == entry) {
        return;
    }
    m_current = std::move(entry);
    emit currentChanged();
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
    std::optional<TimeEntry> previous = close(startTime);

    TimeEntry entry;
    entry.id = QUuid::createUuid();
    entry.task = task;
    entry.start = startTime;
    entry.origin = origin;
    entry.remoteId = std::move(remoteId);
    entry.lastConfirmedAt = startTime;
    m_store.upsert(entry);
    setCurrent(entry);
    bumpRevision();
    emit events(TrackerEvent{TrackerEvent::Started{entry, std::move(previous), cause}});
}

std::optional<TimeEntry> TimeTracker::close(const QDateTime& at) {
    if (!m_current) {
        return std::nullopt;
    }
    TimeEntry entry = *m_current;
    entry.end = at < entry.start ? entry.start : at.toUTC();
    setCurrent(std::nullopt);
    if (entry.duration(*entry.end) < minimumEntrySeconds) {
        m_store.remove(entry.id);
    } else {
        m_store.upsert(entry);
    }
    return entry;
}

void TimeTracker::stop(const QDateTime& at, ChangeCause cause) {
    std::optional<TimeEntry> closed = close(at);
    if (!closed) {
        return;
    }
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
    entry.lastConfirmedAt = m_clock.now();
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
        StartAdjustment::plan(to, running, m_store.entries(), m_clock.now(), m_calendar());
    if (plan.running.start == running.start) {
        return;
    }
    for (const TimeEntry& trimmed : plan.trimmed) {
        m_store.upsert(trimmed);
    }
    for (const TimeEntry& removed : plan.removed) {
        m_store.remove(removed.id);
    }
    m_store.upsert(plan.running);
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

double TimeTracker::elapsed() const {
    return m_current ? m_current->duration(m_now) : 0.0;
}

double TimeTracker::sinceLastConfirmation() const {
    if (!m_current) {
        return 0.0;
    }
    const QDateTime confirmed = m_current->lastConfirmedAt.value_or(m_current->start);
    return static_cast<double>(confirmed.msecsTo(m_now)) / 1000.0;
}

std::optional<QDateTime> TimeTracker::earliestAdjustableStart() const {
    if (!m_current) {
        return std::nullopt;
    }
    return StartAdjustment::earliestStart(*m_current, m_calendar(), m_clock.now());
}

double TimeTracker::todayTotal() const {
    const Calendar calendar = m_calendar();
    const DateInterval today{calendar.startOfDay(m_now), calendar.startOfNextDay(m_now)};
    if (!today.start.isValid() || !today.end.isValid()) {
        return 0.0;
    }
    double total = 0.0;
    for (const TimeEntry& entry : m_store.entriesOverlapping(today, m_now)) {
        total += entry.seconds(today, m_now);
    }
    return total;
}

QList<TimeTracker::RecentWork> TimeTracker::recentWork(int limit) const {
    QList<RecentWork> result;
    if (limit <= 0) {
        return result;
    }
    QHash<QString, qsizetype> collected; // task id -> index in result
    QHash<QString, QDateTime> earliestDue;
    const QList<TimeEntry> entries = m_store.entries();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const TimeEntry& entry = *it;
        if (!collected.contains(entry.task.id)) {
            if (result.size() >= limit) {
                continue;
            }
            collected.insert(entry.task.id, result.size());
            result.append(RecentWork{entry.task, entry.end.value_or(m_now)});
        }
        if (entry.task.dueDate) {
            auto due = earliestDue.find(entry.task.id);
            if (due == earliestDue.end()) {
                earliestDue.insert(entry.task.id, *entry.task.dueDate);
            } else if (*entry.task.dueDate < *due) {
                *due = *entry.task.dueDate;
            }
        }
    }
    for (RecentWork& work : result) {
        const auto due = earliestDue.constFind(work.task.id);
        if (due != earliestDue.cend()) {
            work.task.dueDate = *due;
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
    std::optional<QDateTime> latest;
    for (const TimeEntry& entry : m_store.entries()) {
        if (entry.end && (!latest || *entry.end > *latest)) {
            latest = entry.end;
        }
    }
    return latest;
}

} // namespace tavril
