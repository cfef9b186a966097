#pragma once

#include "models/TaskRef.h"
#include "models/TimeEntry.h"
#include "services/TrackerEvent.h"
#include "storage/EntryStore.h"
#include "time/Calendar.h"
#include "time/Clock.h"
#include "time/DateInterval.h"
#include "time/Scheduler.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavril {

// The one running time entry of the application and every change made to stored entries, from the user
// interface and from the ClickUp sync alike: it is the store's only writer, so the running entry it holds is
// always the one stored. Every change is written to the store at once, and what one action changes in one
// write (a switch closes one entry and starts another in the same replacement of the file); starts, stops,
// discards and start corrections are announced through `events`, synchronously.
class TimeTracker final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tavril::TimeEntry> current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY currentChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)

public:
    // A closed entry shorter than this is deleted instead of kept.
    static constexpr double minimumEntrySeconds = 10.0;
    // How far the wall clock may fall behind the running time before it counts as set back; and how far
    // from the wall clock a stop may be asked for and still mean "now".
    static constexpr std::chrono::milliseconds clockStepTolerance{1000};

    // One task of the recent work: the copy stored with its newest entry (with the earliest due date seen
    // among its entries) and when it was last worked on.
    struct RecentWork {
        TaskRef task;
        QDateTime lastWorked;
        bool operator==(const RecentWork&) const = default;
    };

    // Resumes the running entry found in the store (no event, revision 0) and starts the 1 s ticker. The
    // store, clock and scheduler must outlive the tracker.
    TimeTracker(EntryStore& store, const Clock& clock, Scheduler& scheduler,
                std::function<Calendar()> calendar = &Calendar::current, QObject* parent = nullptr);
    ~TimeTracker() override;

    // --- published state
    const std::optional<TimeEntry>& current() const { return m_current; }
    bool isRunning() const { return m_current.has_value(); }
    QDateTime now() const { return m_now; }
    // The time the running entry has reached by the tracker's clock, on the timeline of its own start:
    // `now`, or, while the wall clock stands behind the running time after it was set back, `now` plus
    // that lag (its start plus the time it ran). Every figure of the running entry counts up to it, so
    // they never show less than a stop would keep. `now` when idle.
    QDateTime runningNow() const;
    // The same, from a fresh reading of the clocks: what a stop "now" would make the running entry's end.
    QDateTime readRunningNow() const;
    // Moves, with revisionChanged, when what a view shows of the entries changed; a confirmation, a remote id
    // or a task's new name do not move it. It tells views to redraw; caches of the entries are keyed on the
    // store's changeCount(), which moves with every change.
    qint64 revision() const { return m_revision; }
    // For reading every stored entry; changes go through the operations below.
    const EntryStore& store() const { return m_store; }

    // --- operations
    // Starts an entry on the task, unless that task already runs. The running entry, if any, is closed at
    // the new start. `at` defaults to the current time.
    void start(const TaskRef& task, EntryOrigin origin, ChangeCause cause,
               std::optional<QDateTime> at = std::nullopt, std::optional<QString> remoteId = std::nullopt);
    void stop(const QDateTime& at, ChangeCause cause);
    void discard(ChangeCause cause);
    void confirm();
    void stopAtLastConfirmation();
    void adjustStart(const QDateTime& to);
    // Records a ClickUp time-entry id on the running entry, whichever runs: the caller knows it is the one
    // the id belongs to. No revision change, no event.
    void setRemoteId(std::optional<QString> remoteId);
    // Gives a kept closed entry the ClickUp id that arrived after it ended, unless it has one already.
    // Nothing for a running entry or one no longer stored. No revision change, no event.
    void setLateRemoteId(const QUuid& entryId, const QString& remoteId);
    // Takes ClickUp's newer record of the running entry's task (name, status, location, due date…), unless
    // another task runs, and with a remote id also records that id on the running entry, whichever runs (as
    // setRemoteId does): both in one write, none when nothing changes. No revision change, no event.
    void refreshTask(const TaskRef& task, std::optional<QString> remoteId = std::nullopt);
    // Deletes a stored entry; a running one stops being current without any event.
    void deleteEntry(const TimeEntry& entry);
    // Stores an edited or new entry; when it is the running one, it stays current only while it has no end.
    void update(const TimeEntry& entry);

    // The store took in entries it did not hold when the tracker was made (the rest of the history, read
    // after the first window): the running entry is the stored one again, and views redraw.
    void storeReloaded();

    // --- queries
    double elapsed() const;
    double sinceLastConfirmation() const;
    std::optional<QDateTime> earliestAdjustableStart() const;
    double todayTotal() const;
    QList<RecentWork> recentWork(int limit) const;
    QList<TaskRef> recentTasks(int limit) const;
    std::optional<QDateTime> lastActivityEnd() const;

signals:
    void currentChanged();
    void nowChanged();
    void revisionChanged();
    // The tracker's event stream; connect directly, it is sent from inside the operation.
    void events(const tavril::TrackerEvent& event);

private:
    void setCurrent(std::optional<TimeEntry> entry);
    // The running entry closed at the date (never before its start), with how the store takes it added to
    // `changes`: kept, or removed when shorter than the minimum. None when idle. Changes nothing itself.
    // Closed "now" after the wall clock was set back, it ends where the time it ran says (see m_mark).
    std::optional<TimeEntry> close(const QDateTime& at, QList<EntryChange>& changes) const;
    void markClocks();
    // How far the wall clock (read now, or the given reading of it) stands behind where the running time
    // since the mark says it should: above the tolerance only when it was set back while the entry ran;
    // else 0.
    qint64 wallClockLagMs() const;
    qint64 wallClockLagMs(const QDateTime& wall) const;
    // The recent work as the entries hold it, with `running` telling which was last worked on now.
    QList<RecentWork> collectRecentWork(int limit, QList<bool>& running) const;
    void bumpRevision();

    // Worked out once per change of the store (and per day): the panel asks at every opening and every second
    // while it is open, over a history of tens of thousands of entries. Running entries are kept apart, as
    // what they add depends on the time asked at.
    struct TodayCache {
        quint64 changes = 0;
        DateInterval day;
        QList<TimeEntry> overlapping; // the day's entries in store order, running ones as if to the day's end
    };
    struct RecentCache {
        quint64 changes = 0;
        int limit = 0;
        QList<RecentWork> work;
        QList<bool> running; // per work: its newest entry runs, so it was last worked on now
    };
    mutable std::optional<TodayCache> m_today;
    mutable std::optional<RecentCache> m_recent;
    mutable std::optional<std::pair<quint64, std::optional<QDateTime>>> m_lastActivityEnd;

    EntryStore& m_store;
    const Clock& m_clock;
    std::function<Calendar()> m_calendar;
    std::optional<TimeEntry> m_current;
    // Both clocks read together while the running entry runs: taken when it starts (or is resumed) and again
    // at every tick that finds the wall clock where the running time says or ahead of it (a step forward,
    // a suspend), so only a step back since is left as a lag.
    struct ClockMark {
        QDateTime wall;
        std::chrono::milliseconds monotonic{0};
    };
    std::optional<ClockMark> m_mark;
    QDateTime m_now;
    // The lag read with m_now at the last tick (0 when none, or since another entry started).
    qint64 m_nowLagMs = 0;
    qint64 m_revision = 0;
    std::unique_ptr<TimerHandle> m_ticker;
};

} // namespace tavril
