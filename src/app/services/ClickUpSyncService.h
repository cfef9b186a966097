#pragma once

#include "models/ClickUpAccount.h"
#include "models/TaskRef.h"
#include "models/TimeEntry.h"
#include "providers/RemoteTimerProvider.h"
#include "services/TrackerEvent.h"
#include "sync/PushLedger.h"
#include "sync/TakeOverDecision.h"
#include "time/Clock.h"
#include "time/Scheduler.h"
#include "util/Error.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tavril {

class AppSettings;
class TaskRepository;
class TimeTracker;

// What the sync service reads and changes beyond the tracker and the settings: the environments, the
// remote timer of every connected one, which environment is active, and the task cache into which a task
// seen in a ClickUp timer goes. Given the task repository, the service builds its own
// (RepositorySyncConnections, below); tests hand it theirs.
class SyncConnections {
public:
    virtual ~SyncConnections() = default;

    // The environments in the user's order.
    virtual QList<ClickUpAccount> accounts() const = 0;
    // The remote timer of every connected environment, by environment id. Empty when none is connected.
    virtual std::map<QString, std::shared_ptr<RemoteTimerProvider>> timerProviders() const = 0;
    // Makes the environment the active one.
    virtual void setActive(const QString& accountId) = 0;
    // Puts a ClickUp task into its environment's cached tasks.
    virtual void remember(const TaskRef& task) = 0;
};

// The connections as the application has them: the task repository's providers and its environment store.
class RepositorySyncConnections final : public SyncConnections {
public:
    // The repository must outlive this object.
    explicit RepositorySyncConnections(TaskRepository& repository)
        : m_repository(repository) {}

    QList<ClickUpAccount> accounts() const override;
    std::map<QString, std::shared_ptr<RemoteTimerProvider>> timerProviders() const override;
    void setActive(const QString& accountId) override;
    void remember(const TaskRef& task) override;

private:
    TaskRepository& m_repository;
};

// Keeps the one running timer of the application and the ClickUp timers of the user's environments in step,
// in both directions. Local starts, stops, discards and start corrections are pushed to ClickUp (while
// "clickup.pushTimers" is on); a poll every "clickup.pollSeconds" (at least 5 s) reads every connected
// environment's ClickUp timer (while "clickup.followTimers" is on), takes over a timer started in ClickUp,
// follows a stop made there and keeps the running entry's task and ClickUp id in step. Each pushed local
// change opens an 8 s quiet period in which no poll starts and no readings are applied, so a poll never
// undoes what was just pushed. A slow ClickUp may outlast that period: a timer that a start of ours made (or
// may have made, while the start waits for its answer) is never taken over, and a start answered after its
// entry ended here is stopped (or deleted) in ClickUp.
//
// A start or stop whose outcome is unknown (timed out, cut off after sending, answered with no time entry
// that can be read) is no failure: the next poll that reads its environment settles it. Until then a timer
// that it may have left is ours: the running entry adopts it, or it is stopped (or deleted) in ClickUp, never
// taken over. A start or stop that ClickUp refused for too many requests is sent once more after the wait
// its Retry-After asks for (at most a minute), while the entry is still as it was; a second refusal is told.
// A stop that failed for certain (an error page, a second refusal) is sent again, after a growing pause,
// while polls still see the ended entry's timer running there, and the entry's times are set there once it
// went through. A start that never left this machine (refused, no route, name not resolved) made no timer:
// it is sent again at the next poll that reaches ClickUp while its entry runs, and its entry's end sends no
// stop. An entry the history drops as too short leaves no entry in ClickUp either.
//
// Every ClickUp call runs in its own task on the main thread; a task that outlives the service stops at its
// next step without touching it. The settings, tracker and connections must outlive the service.
class ClickUpSyncService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QDateTime> lastPoll READ lastPoll NOTIFY lastPollChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)

public:
    // How long after a pushed local change polls keep away.
    static constexpr Milliseconds quietPeriod{8000};
    // The shortest poll interval, whatever the setting says.
    static constexpr int minimumPollSeconds = 5;

    // One environment's result of a poll.
    using Reading = TimerReading;

    // Subscribes to the tracker's events and arms the poll timer; reads nothing yet.
    ClickUpSyncService(AppSettings& settings, TimeTracker& tracker, SyncConnections& connections,
                       const Clock& clock, Scheduler& scheduler, QObject* parent = nullptr);
    // The same over the task repository's providers and environments (the application's wiring).
    ClickUpSyncService(AppSettings& settings, TimeTracker& tracker, TaskRepository& repository,
                       const Clock& clock, Scheduler& scheduler, QObject* parent = nullptr);
    ~ClickUpSyncService() override;

    // When the last poll that passed its checks finished reading.
    const std::optional<QDateTime>& lastPoll() const { return m_lastPoll; }
    // The last synchronisation error as the user reads it, from a push or a poll, whichever wrote last. A
    // push's error says which change failed before the error's own message.
    const std::optional<QString>& lastError() const { return m_lastError; }

    // Starts one poll on the next turn of the event loop and returns at once. A poll asked for within the
    // quiet period, with following off or with no connected environment does nothing; one asked for while
    // earlier reads are under way reads only the environments whose read has ended.
    void pollNow();
    // One poll, for callers that want to know when it ended. Never throws. Each environment's answer is
    // carried out as it arrives: a slow environment holds up no other.
    QCoro::Task<> poll();
    // Forgets every environment's last seen ClickUp timer: at the next poll each counts as never read, so
    // its timer is taken over only when nothing runs here. Called after the environments changed.
    void resetLastSeen();

    // --- state, for the settings window and the tests
    // No poll starts, and no readings are applied, until this time has passed; none: the distant past.
    const std::optional<QDateTime>& quietUntil() const { return m_quietUntil; }
    // Some environment's read is under way.
    bool isPolling() const { return !m_reading.empty(); }
    // Per environment read since the last reset, the ClickUp timer id the last applied poll found there
    // (none: no timer).
    const std::map<QString, std::optional<QString>>& lastSeen() const { return m_lastSeen; }
    // The interval of the armed poll timer, in seconds.
    int pollInterval() const { return m_pollInterval; }
    // Our starts and stops whose outcome no poll has settled yet.
    std::vector<UnsettledStart> unsettledStarts() const { return m_ledger.unsettledStarts(); }
    std::vector<UnsettledStop> unsettledStops() const { return m_ledger.unsettledStops(); }

signals:
    void lastPollChanged();
    void lastErrorChanged();
    // A notice after a take-over ("Desde ClickUp…"), a followed stop ("Parado en ClickUp: …") or a stop that
    // failed and went through later ("Ya está parado en ClickUp: …"), and once for each start or stop whose
    // outcome ClickUp did not confirm ("ClickUp no confirmó si…"), which the next poll settles.
    void remoteChanged(const QString& notice);
    // A local change could not be mirrored to ClickUp; the notice is the text that lastError now holds
    // ("No se pudo parar el contador en ClickUp: …").
    void mirrorFailed(const QString& notice);

private:
    void subscribe();

    // --- push
    void handle(const TrackerEvent& event);
    void beginQuietPeriod();
    // Starts a task on the next turn of the event loop, unless the service is gone by then.
    void launch(std::function<QCoro::Task<>()> task);
    QCoro::Task<> pushStart(TimeEntry entry, std::optional<TimeEntry> previous);
    // Starts the entry's timer in ClickUp and records what came of it. A known id goes to the entry (or, when
    // the entry has ended meanwhile, its timer is wound up); an unknown outcome is kept for the next poll; a
    // first rate limit schedules the one retry. Gives what lastError is to say when nothing else fails, and
    // throws every other failure (a rate limit on the retry among them).
    QCoro::Task<std::optional<QString>> startRemote(std::shared_ptr<RemoteTimerProvider> provider,
                                                    TimeEntry entry, bool retry);
    // The same for stopping the timer that the entry left running in its environment. `stopped`, when given,
    // receives the entry that ClickUp says the stop ended; it must outlive the call.
    QCoro::Task<std::optional<QString>> stopRemote(std::shared_ptr<RemoteTimerProvider> provider,
                                                   TimeEntry entry, bool retry,
                                                   std::optional<StoppedTimer>* stopped = nullptr);
    using Retry = QCoro::Task<> (ClickUpSyncService::*)(TimeEntry entry, QString pending);
    // A start or stop that ClickUp refused for too many requests: the first refusal has `again` send it once
    // more after the pause and gives what lastError says meanwhile; a refusal of the retry is thrown.
    // `what` names the request for the user ("iniciar", "parar").
    QString retryOnce(const std::exception_ptr& error, bool retry, const QString& what, Retry again,
                      const TimeEntry& entry);
    QCoro::Task<> retryStart(TimeEntry entry, QString pending);
    QCoro::Task<> retryStop(TimeEntry entry, QString pending);
    // Sends a start or stop once more after the pause, unless the service is gone by then.
    void scheduleRetry(Milliseconds pause, std::function<QCoro::Task<>()> task);
    // A timer of ours that a poll found running in ClickUp with nothing here behind it.
    QCoro::Task<> windUpOwnTimer(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry,
                                 QString remoteId);
    QCoro::Task<> pushStop(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry);
    // A take-over closed the entry that ran here: its timer in another environment is stopped and given the
    // entry's times; its ClickUp entry is deleted when the history dropped it as too short.
    QCoro::Task<> pushTakenOverClose(TimeEntry entry, TimeEntry previous);
    // Forgets an owed start of the entry: true when its start did leave (or was never owed), so a timer of
    // it may run there.
    bool startLeft(const TimeEntry& entry);
    // Whether the timer a stop ended is the one that the entry's start made while its answer is still to
    // come or never came: the entry has no ClickUp id, a start of its task is under way or unsettled there.
    bool startUnanswered(const TimeEntry& entry, const StoppedTimer& stopped) const;
    QCoro::Task<> pushDiscard(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry);
    QCoro::Task<> correctFollowedStop(TimeEntry entry);
    QCoro::Task<> pushStartCorrection(QList<TimeEntry> trimmed, QList<TimeEntry> removed);
    // What ClickUp keeps of a closed entry whose timer stopped there: the entry's times when its start was
    // moved (`exactTimes`: always), nothing when the history dropped it as too short.
    QCoro::Task<> fixRemoteTimes(TimeEntry entry, bool exactTimes = false);
    // The entry as the history keeps it, closed; none when it was dropped.
    std::optional<TimeEntry> storedClosedEntry(const QUuid& entryId) const;
    // Deletes a ClickUp entry; one already gone counts as deleted.
    QCoro::Task<> deleteRemoteEntry(std::shared_ptr<RemoteTimerProvider> provider, QString remoteId);
    // A stop owed for an ended entry's timer: sent again while ClickUp still runs it (`stillRuns`), then the
    // entry's times are set there (or its entry deleted); the user is told when it is stopped, or when the
    // stop is given up.
    QCoro::Task<> endOwedStop(TimeEntry entry, bool stillRuns);
    // ClickUp answered a start after its entry had ended here: the timer it started would run on with
    // nothing of ours behind it. It is stopped and given the entry's times, or deleted when the entry is
    // gone.
    QCoro::Task<> windUpLateStart(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry,
                                  std::optional<QString> remoteId);
    // A timer of the ended entry that ClickUp ran without our knowing its id until now: it gets the entry's
    // times and the entry its id, or it is deleted when the history dropped the entry.
    QCoro::Task<> matchLateEntry(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry,
                                 QString remoteId);
    bool sameAccount(const TimeEntry& a, const TimeEntry& b) const;
    // The remote timer of the environment that a task's environment id names (none: the first).
    std::shared_ptr<RemoteTimerProvider> providerFor(const std::optional<QString>& accountId) const;

    // --- poll
    // What one poll has taken over so far: its answers are carried out as they arrive, and of the timers
    // taken over the latest start must win, as if they had all arrived together.
    struct PollRound {
        bool tookOver = false;
        // The start of the timer taken over; invalid when it had none (the earliest of all).
        QDateTime start;
        // What the poll last wrote into lastError, once it did: it replaces only that, never what its
        // readings' consequences (or a push meanwhile) wrote since.
        bool wroteError = false;
        std::optional<QString> error;
    };

    void schedulePolling(int seconds);
    // Answers that arrived together (the failed reads already in m_readFailures): when the poll read and
    // what failed, then what the readings mean (apply).
    void answersArrived(const std::vector<Reading>& readings, const QDateTime& readSince, bool following,
                        PollRound& round);
    // Each failing environment's name and failure, in the user's order; none when no last read failed.
    std::optional<QString> readFailureText() const;
    // Carries out what the readings mean (decideTakeOver) and remembers what each environment showed.
    // `readSince`: when the reads went out. With following off only what settles our own starts and stops
    // is carried out.
    void apply(const std::vector<Reading>& readings, const QDateTime& readSince, bool following,
               PollRound& round);
    // Whether a take-over that answers of this poll offer wins over what the poll took over before: the
    // latest start wins, as if every answer had arrived together; among equal starts the one that arrived
    // first; no start counts as the earliest. A winner is recorded in the round.
    static bool winsRound(const TakeOverDecision& decision, const std::vector<Reading>& readings,
                          PollRound& round);
    // What the readings mean for the stops and starts of ours that failed for certain: an owed stop is sent
    // again while its timer runs there, an owed start once ClickUp answers while its entry still runs.
    void settleOwed(const std::vector<Reading>& readings);
    bool quietPeriodOver() const;

    void setLastPoll(const QDateTime& when);
    void setLastError(std::optional<QString> text);
    void notify(const QString& text);
    // Records a failed push as lastError and tells the user: `what` names the change that failed.
    void pushFailed(const QString& what, const std::exception_ptr& error);
    void pushFailed(const QString& text);

    AppSettings& m_settings;
    TimeTracker& m_tracker;
    // Set only when the service was built over the repository.
    std::unique_ptr<SyncConnections> m_ownConnections;
    SyncConnections& m_connections;
    const Clock& m_clock;
    Scheduler& m_scheduler;

    std::optional<QDateTime> m_lastPoll;
    std::optional<QString> m_lastError;
    std::unique_ptr<TimerHandle> m_pollTimer;
    int m_pollInterval = 0;
    std::optional<int> m_pollSetting;
    std::optional<QDateTime> m_quietUntil;
    // The environments whose read is under way: a later poll leaves them to it.
    std::set<QString> m_reading;
    // Per environment whose last read failed, what the user reads for it ("<name>: <failure>").
    std::map<QString, QString> m_readFailures;
    std::map<QString, std::optional<QString>> m_lastSeen;
    // What the pushes may have left in ClickUp, until a poll settles it.
    PushLedger m_ledger;
    // Requests waiting to be sent once more; destroyed with the service, which cancels them.
    std::vector<std::unique_ptr<TimerHandle>> m_retries;
};

} // namespace tavril
