#pragma once

#include "models/TimeEntry.h"
#include "sync/TakeOverDecision.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tavril {

// A stop of ours that ClickUp certainly did not carry out (an error page, a second refusal for too many
// requests, a connection that never opened) while it may still run the ended entry's timer `remoteId`.
struct OwedStop {
    QString accountId;
    QUuid entryId;
    QString remoteId;
    // Stops sent so far, the first one included.
    int attempts = 1;
    // No stop is sent again before this time.
    QDateTime notBefore;

    bool operator==(const OwedStop&) const = default;
};

// A start of ours that never left this machine (the connection was refused, the name not resolved, the
// secure connection failed): ClickUp runs no timer for the entry.
struct OwedStart {
    QString accountId;
    QUuid entryId;

    bool operator==(const OwedStart&) const = default;
};

// What a poll's readings mean for the stops we owe: the timers still running there whose stop is due again,
// and the owed stops whose timer no longer runs there (stopped by some other way, or by a stop whose failure
// was only its answer).
struct OwedStopsDue {
    std::vector<std::pair<OwedStop, TimeEntry>> resend;
    std::vector<std::pair<OwedStop, TimeEntry>> gone;
};

// What the timer sync's own requests may have left in ClickUp, kept until a poll settles it: the starts sent
// and not answered yet, the ids of the timers our starts made, and the starts and stops whose outcome is
// unknown with the entries they were for. A poll tells our timers from the user's by it (PollSituation).
// The oldest records are let go: a timer of ours that old has long been replaced in ClickUp, and an
// environment no longer connected is never read to settle what it holds.
class PushLedger {
public:
    static constexpr std::size_t ownTimersKept = 64;
    static constexpr std::size_t unsettledKept = 16;

    // A start of the task in the environment went out: a poll may read the timer it makes before ClickUp
    // answers it. Each send is answered once, by startAnswered() with the same pair.
    void startSent(const QString& accountId, const QString& taskId);
    void startAnswered(const QString& accountId, const QString& taskId);
    // As (environment id, task id), one element per start.
    const std::vector<std::pair<QString, QString>>& startsUnderWay() const { return m_startsUnderWay; }

    // A timer that a start of ours made.
    void addOwnTimer(const QString& remoteId);
    // The newest last.
    std::vector<QString> ownTimers() const;

    void keepUnsettled(UnsettledStart start, TimeEntry entry);
    void keepUnsettled(UnsettledStop stop, TimeEntry entry);
    // The oldest first.
    std::vector<UnsettledStart> unsettledStarts() const;
    std::vector<UnsettledStop> unsettledStops() const;
    // The environments where a start or stop of ours is unsettled or owed.
    std::set<QString> unsettledAccounts() const;
    // The entry an unsettled start or stop was for.
    std::optional<TimeEntry> unsettledEntry(const QUuid& entryId) const;
    // Forgets the unsettled starts and the unsettled stops of these entries.
    void settle(const std::vector<QUuid>& startEntries, const std::vector<QUuid>& stopEntries);

    // How many stops are sent for one ended entry's timer before it is given up, and the pause before each
    // one sent again: doubling from the first, never longer than the longest.
    static constexpr int owedStopAttempts = 6;
    static constexpr std::chrono::milliseconds firstOwedStopPause{15000};
    static constexpr std::chrono::milliseconds longestOwedStopPause{300000};
    static std::chrono::milliseconds owedStopPause(int attempts);

    // The stop of the entry's timer failed for certain at `now`; a timer known as owed counts one attempt
    // more. False when that was the last attempt: the stop is given up and forgotten.
    bool stopFailed(const QString& accountId, const TimeEntry& entry, const QDateTime& now);
    std::vector<OwedStop> owedStops() const;
    // Forgets the owed stop of the entry; false when none was owed.
    bool forgetOwedStop(const QUuid& entryId);
    // The owed stops that the readings settle or make due at `now`. `running`: the entry running here, whose
    // own timer is never stopped; `busyAccount`: the environment of the ClickUp task running here, where a
    // stop could end that task's timer as soon as its start lands (none sent there meanwhile). The gone ones
    // are forgotten; those due wait for stopFailed() or forgetOwedStop() and are not due again meanwhile.
    OwedStopsDue dueStops(const std::vector<TimerReading>& readings, const std::optional<TimeEntry>& running,
                          const std::optional<QString>& busyAccount, const QDateTime& now);

    void oweStart(OwedStart start);
    std::vector<OwedStart> owedStarts() const;
    // Forgets the owed start of the entry; false when none was owed (the entry's start left this machine).
    bool forgetOwedStart(const QUuid& entryId);

    // The entry's start was sent again later (after a refusal): ClickUp's entry begins later than ours.
    void startedLate(const QUuid& entryId);
    // Whether it was, forgetting it.
    bool takeStartedLate(const QUuid& entryId);

private:
    std::vector<std::pair<QString, QString>> m_startsUnderWay;
    std::deque<QString> m_ownTimers;
    std::deque<std::pair<UnsettledStart, TimeEntry>> m_unsettledStarts;
    std::deque<std::pair<UnsettledStop, TimeEntry>> m_unsettledStops;
    std::deque<std::pair<OwedStop, TimeEntry>> m_owedStops;
    std::deque<OwedStart> m_owedStarts;
    std::deque<QUuid> m_startedLate;
};

} // namespace tavril
