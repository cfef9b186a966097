#pragma once

#include "models/TimeEntry.h"
#include "sync/TakeOverDecision.h"

#include <QString>
#include <QUuid>

#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tavril {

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
    // The environments where a start or stop of ours is unsettled.
    std::set<QString> unsettledAccounts() const;
    // The entry an unsettled start or stop was for.
    std::optional<TimeEntry> unsettledEntry(const QUuid& entryId) const;
    // Forgets the unsettled starts and the unsettled stops of these entries.
    void settle(const std::vector<QUuid>& startEntries, const std::vector<QUuid>& stopEntries);

private:
    std::vector<std::pair<QString, QString>> m_startsUnderWay;
    std::deque<QString> m_ownTimers;
    std::deque<std::pair<UnsettledStart, TimeEntry>> m_unsettledStarts;
    std::deque<std::pair<UnsettledStop, TimeEntry>> m_unsettledStops;
};

} // namespace tavril
