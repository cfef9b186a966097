#include "services/ClickUpSyncService.h"

#include "async/TaskGroup.h"
#include "clickup/ClickUpError.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "sync/TakeOverDecision.h"
#include "util/Error.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <set>

namespace tavril {

using namespace std::chrono_literals;

namespace {

// One environment's answer to a poll: its timer, or the failure of the read.
struct Answer {
    ClickUpAccount account;
    std::optional<RemoteTimer> timer;
    std::optional<QString> error;
};

// What the user reads for a failed read of a poll; the poll itself is what tries again.
QString pollFailureText(const std::exception_ptr& error, const QString& accountName) {
    try {
        std::rethrow_exception(error);
    } catch (const ClickUpError& clickUp) {
        if (clickUp.isUnreadable()) {
            plainFailureText(error, QStringLiteral("leer el contador de ") + accountName);
            return QStringLiteral(
                "ClickUp respondió algo que Tavrilon no puede leer; se volverá a intentar en la próxima "
                "comprobación.");
        }
    } catch (...) {
    }
    return describeError(error);
}

// A child of the poll: it never throws, so the poll knows which environment failed.
QCoro::Task<Answer> readTimer(std::shared_ptr<RemoteTimerProvider> provider, ClickUpAccount account) {
    Answer answer{std::move(account), std::nullopt, std::nullopt};
    try {
        answer.timer = co_await provider->currentTimer();
    } catch (...) {
        answer.error = pollFailureText(std::current_exception(), answer.account.name);
    }
    co_return answer;
}

// What came of a start or stop sent to ClickUp, apart from an answer that names what it did.
enum class Outcome {
    done,
    // Timed out, cut off after sending, or answered without a time entry that can be read: ClickUp may have
    // carried it out or not.
    unknown,
    // Refused for too many requests: not carried out.
    rateLimited,
    // Never left this machine (refused, no route, name not resolved, secure connection failed): not carried
    // out, and worth sending again once ClickUp can be reached.
    notSent,
    failed,
};

Outcome outcomeOf(const std::exception_ptr& error) {
    if (!error) {
        return Outcome::done;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ClickUpError& clickUp) {
        if (clickUp.kind() == ClickUpError::Kind::network) {
            return clickUp.neverSent() ? Outcome::notSent : Outcome::unknown;
        }
        if (clickUp.kind() == ClickUpError::Kind::rateLimited) {
            return Outcome::rateLimited;
        }
    } catch (...) {
    }
    return Outcome::failed;
}

std::optional<std::chrono::seconds> retryAfterOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ClickUpError& clickUp) {
        return clickUp.retryAfter();
    } catch (...) {
    }
    return std::nullopt;
}

// A failure whose text already says which change failed.
class Worded final : public Error {
public:
    using Error::Error;
};

// What the user reads while a rate-limited request waits for its one retry; `what` is "iniciar" or "parar".
// Whole seconds, rounded up: "dentro de 1 s" rather than "dentro de 0 s".
QString retryPendingText(const QString& what, Milliseconds pause) {
    return QStringLiteral("ClickUp ha limitado las peticiones: se volverá a intentar ") + what +
           QStringLiteral(" el contador dentro de ") + QString::number((pause.count() + 999) / 1000) +
           QStringLiteral(" s.");
}

// What the user reads before the error's own message when a push fails: which change did not reach ClickUp.
const QString kStartFailed = QStringLiteral("No se pudo iniciar el contador en ClickUp: ");
const QString kStopFailed = QStringLiteral("No se pudo parar el contador en ClickUp: ");
const QString kDiscardFailed = QStringLiteral("No se pudo descartar el contador en ClickUp: ");
const QString kTimesFailed = QStringLiteral("No se pudieron corregir las horas en ClickUp: ");
// An outcome that the next poll will tell.
const QString kStartUnconfirmed = QStringLiteral(
    "ClickUp no confirmó si inició el contador; Tavrilon lo sabrá en la próxima comprobación.");
const QString kStopUnconfirmed =
    QStringLiteral("ClickUp no confirmó si paró el contador; Tavrilon lo sabrá en la próxima comprobación.");
const QString kNotStarted = QStringLiteral("ClickUp no llegó a iniciarlo.");
const QString kLimitedAgain = QStringLiteral("ClickUp ha vuelto a limitar las peticiones.");
// A stop that failed and was sent again later: when it finally went through, and when it is given up.
const QString kStopLanded = QStringLiteral("Ya está parado en ClickUp: ");
const QString kStopGivenUp = QStringLiteral(" Sigue en marcha allí; páralo en ClickUp.");

} // namespace

ClickUpSyncService::ClickUpSyncService(AppSettings& settings, TimeTracker& tracker,
                                       SyncConnections& connections, const Clock& clock, Scheduler& scheduler,
                                       QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_tracker(tracker)
    , m_connections(connections)
    , m_clock(clock)
    , m_scheduler(scheduler) {
    subscribe();
}

ClickUpSyncService::ClickUpSyncService(AppSettings& settings, TimeTracker& tracker,
                                       TaskRepository& repository, const Clock& clock, Scheduler& scheduler,
                                       QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_tracker(tracker)
    , m_ownConnections(std::make_unique<RepositorySyncConnections>(repository))
    , m_connections(*m_ownConnections)
    , m_clock(clock)
    , m_scheduler(scheduler) {
    subscribe();
}

ClickUpSyncService::~ClickUpSyncService() = default;

void ClickUpSyncService::subscribe() {
    // The push side listens first, then the poll timer is armed from the current interval.
    connect(&m_tracker, &TimeTracker::events, this, &ClickUpSyncService::handle, Qt::DirectConnection);
    connect(&m_settings, &AppSettings::pollSecondsChanged, this,
            [this] { schedulePolling(m_settings.pollSeconds()); });
    schedulePolling(m_settings.pollSeconds());
}

QList<ClickUpAccount> RepositorySyncConnections::accounts() const {
    return m_repository.accounts().accounts();
}

std::map<QString, std::shared_ptr<RemoteTimerProvider>> RepositorySyncConnections::timerProviders() const {
    std::map<QString, std::shared_ptr<RemoteTimerProvider>> timers;
    const auto& providers = m_repository.providers();
    for (auto it = providers.cbegin(); it != providers.cend(); ++it) {
        if (it.value()) {
            timers.emplace(it.key(), it.value());
        }
    }
    return timers;
}

void RepositorySyncConnections::setActive(const QString& accountId) {
    m_repository.accounts().setActive(accountId);
}

void RepositorySyncConnections::remember(const TaskRef& task) {
    m_repository.remember(task);
}

// ---------------------------------------------------------------------------------------------------- push

void ClickUpSyncService::handle(const TrackerEvent& event) {
    if (!m_settings.pushTimersToClickUp() || m_connections.timerProviders().empty()) {
        return;
    }
    if (const auto* started = event.started()) {
        if (started->cause == ChangeCause::local) {
            beginQuietPeriod();
            launch([this, entry = started->entry, previous = started->previous] {
                return pushStart(entry, previous);
            });
        } else if (started->previous) {
            // The take-over's own timer runs in ClickUp already; the entry it closed is ours to end there.
            launch([this, entry = started->entry, previous = *started->previous] {
                return pushTakenOverClose(entry, previous);
            });
        }
    } else if (const auto* stopped = event.stopped()) {
        if (stopped->cause == ChangeCause::remote) {
            launch([this, entry = stopped->entry] { return correctFollowedStop(entry); });
        } else if (stopped->entry.task.source == TaskSource::clickup && startLeft(stopped->entry)) {
            if (auto provider = providerFor(stopped->entry.task.accountId)) {
                beginQuietPeriod();
                launch([this, provider, entry = stopped->entry] { return pushStop(provider, entry); });
            }
        }
    } else if (const auto* discarded = event.discarded()) {
        if (discarded->cause == ChangeCause::local && discarded->entry.task.source == TaskSource::clickup &&
            startLeft(discarded->entry)) {
            if (auto provider = providerFor(discarded->entry.task.accountId)) {
                beginQuietPeriod();
                launch([this, provider, entry = discarded->entry] { return pushDiscard(provider, entry); });
            }
        }
    } else if (const auto* adjusted = event.startAdjusted()) {
        launch([this, trimmed = adjusted->trimmed, removed = adjusted->removed] {
            return pushStartCorrection(trimmed, removed);
        });
    }
}

bool ClickUpSyncService::startUnanswered(const TimeEntry& entry, const StoppedTimer& stopped) const {
    if (entry.remoteId || stopped.taskId != entry.task.id) {
        return false;
    }
    const QString accountId = accountFor(m_connections.accounts(), entry.task.accountId)->id;
    const auto& underWay = m_ledger.startsUnderWay();
    if (std::ranges::find(underWay, std::pair(accountId, entry.task.id)) != underWay.end()) {
        return true;
    }
    return std::ranges::any_of(m_ledger.unsettledStarts(),
                               [&](const UnsettledStart& start) { return start.entryId == entry.id; });
}

bool ClickUpSyncService::startLeft(const TimeEntry& entry) {
    // A start that never left made no timer there: a stop would end whatever else runs in that environment.
    return !m_ledger.forgetOwedStart(entry.id);
}

void ClickUpSyncService::launch(std::function<QCoro::Task<>()> task) {
    // On the next turn of the event loop: the tracker's operation that sent the event has ended by then, so
    // no answer, however quick, changes the tracker from inside its own event. Each task catches its own
    // errors, so nothing is lost by not awaiting it.
    QPointer<ClickUpSyncService> self(this);
    m_scheduler.post([self, task = std::move(task)] {
        if (self) {
            task();
        }
    });
}

void ClickUpSyncService::beginQuietPeriod() {
    m_quietUntil = m_clock.now().addMSecs(quietPeriod.count());
}

QCoro::Task<> ClickUpSyncService::pushStart(TimeEntry entry, std::optional<TimeEntry> previous) {
    QPointer<ClickUpSyncService> self(this);
    // Which request a failure belongs to, for the text the user reads.
    const QString* step = &kStartFailed;
    // What lastError says once everything went through: an outcome still to be told, or a retry to come.
    std::optional<QString> note;
    const bool previousStartLeft = !previous || startLeft(*previous);
    try {
        if (entry.task.source == TaskSource::clickup) {
            if (auto provider = providerFor(entry.task.accountId)) {
                note = co_await startRemote(provider, entry, false);
                if (!self) {
                    co_return;
                }
            }
        }
        if (previous && previousStartLeft && previous->task.source == TaskSource::clickup &&
            (entry.task.source == TaskSource::local || !sameAccount(entry, *previous))) {
            // Within one environment ClickUp ends the old timer by itself when the new one starts.
            if (auto provider = providerFor(previous->task.accountId)) {
                step = &kStopFailed;
                std::optional<QString> stopNote = co_await stopRemote(provider, *previous, false);
                if (stopNote) {
                    note = std::move(stopNote);
                }
                if (!self) {
                    co_return;
                }
            }
        }
        if (previous) {
            step = &kTimesFailed;
            co_await fixRemoteTimes(*previous, m_ledger.takeStartedLate(previous->id));
            if (!self) {
                co_return;
            }
        }
        setLastError(note);
    } catch (...) {
        if (self) {
            pushFailed(*step, std::current_exception());
        }
    }
}

QCoro::Task<std::optional<QString>>
ClickUpSyncService::startRemote(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry, bool retry) {
    QPointer<ClickUpSyncService> self(this);
    const QString accountId = accountFor(m_connections.accounts(), entry.task.accountId)->id;
    // A poll may read the timer this start makes before ClickUp answers the start.
    m_ledger.startSent(accountId, entry.task.id);
    const QDateTime sentAt = m_clock.now();
    std::optional<QString> remoteId;
    std::exception_ptr error;
    try {
        remoteId = co_await provider->startTimer(entry.task.id);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        co_return std::nullopt;
    }
    m_ledger.startAnswered(accountId, entry.task.id);

    Outcome outcome = outcomeOf(error);
    if (outcome == Outcome::done && !remoteId) {
        // ClickUp carried the start out, but what it said about the timer cannot be read.
        outcome = Outcome::unknown;
    }
    switch (outcome) {
    case Outcome::notSent:
        // No timer runs there; the next poll that reaches ClickUp sends the start again while the entry runs.
        m_ledger.oweStart(OwedStart{accountId, entry.id});
        std::rethrow_exception(error);
    case Outcome::failed:
        std::rethrow_exception(error);
    case Outcome::rateLimited:
        co_return retryOnce(error, retry, QStringLiteral("iniciar"), &ClickUpSyncService::retryStart, entry);
    case Outcome::unknown:
        qInfo().noquote() << "Tavrilon: ClickUp no confirmó el inicio del contador:"
                          << (error ? describeError(error)
                                    : QStringLiteral("respuesta sin contador legible"));
        m_ledger.keepUnsettled(UnsettledStart{accountId, entry.task.id, entry.id, sentAt, m_clock.now()},
                               entry);
        notify(kStartUnconfirmed);
        co_return kStartUnconfirmed;
    case Outcome::done:
        break;
    }

    m_ledger.addOwnTimer(*remoteId);
    // The user may have switched to another entry meanwhile; the id belongs to this one only.
    const auto& current = m_tracker.current();
    if (current && current->id == entry.id) {
        m_tracker.setRemoteId(std::move(remoteId));
        co_return std::nullopt;
    }
    try {
        co_await windUpLateStart(provider, entry, remoteId);
    } catch (...) {
        // The timer of an ended entry did not come to an end in ClickUp: that is what the user must read.
        throw Worded(kStopFailed +
                     plainFailureText(std::current_exception(), QStringLiteral("parar el contador")));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
ClickUpSyncService::stopRemote(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry, bool retry,
                               std::optional<StoppedTimer>* stopped) {
    QPointer<ClickUpSyncService> self(this);
    const QString accountId = accountFor(m_connections.accounts(), entry.task.accountId)->id;
    std::exception_ptr error;
    try {
        std::optional<StoppedTimer> ended = co_await provider->stopTimer();
        if (stopped) {
            *stopped = std::move(ended);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        co_return std::nullopt;
    }
    switch (outcomeOf(error)) {
    case Outcome::done:
        co_return std::nullopt;
    case Outcome::failed:
    case Outcome::notSent:
        // ClickUp's timer may run on: polls that still see it send the stop again.
        m_ledger.stopFailed(accountId, entry, m_clock.now());
        std::rethrow_exception(error);
    case Outcome::rateLimited:
        if (retry) {
            m_ledger.stopFailed(accountId, entry, m_clock.now());
        }
        co_return retryOnce(error, retry, QStringLiteral("parar"), &ClickUpSyncService::retryStop, entry);
    case Outcome::unknown:
        qInfo().noquote() << "Tavrilon: ClickUp no confirmó la parada del contador:" << describeError(error);
        // Only a timer known by its id can be told apart from others later; an entry without one has an
        // unsettled start of its own, or no timer there at all.
        if (entry.remoteId) {
            m_ledger.keepUnsettled(UnsettledStop{accountId, entry.id, *entry.remoteId, m_clock.now()}, entry);
        }
        notify(kStopUnconfirmed);
        co_return kStopUnconfirmed;
    }
    co_return std::nullopt;
}

QString ClickUpSyncService::retryOnce(const std::exception_ptr& error, bool retry, const QString& what,
                                      Retry again, const TimeEntry& entry) {
    if (retry) {
        std::rethrow_exception(error);
    }
    const Milliseconds pause = ClickUpError::rateLimitPause(retryAfterOf(error));
    const QString pending = retryPendingText(what, pause);
    scheduleRetry(pause, [this, again, entry, pending] { return (this->*again)(entry, pending); });
    return pending;
}

void ClickUpSyncService::scheduleRetry(Milliseconds pause, std::function<QCoro::Task<>()> task) {
    // Handles of retries already sent are dropped here, never from inside their own firing.
    std::erase_if(m_retries, [](const std::unique_ptr<TimerHandle>& handle) { return !handle->isActive(); });
    QPointer<ClickUpSyncService> self(this);
    m_retries.push_back(m_scheduler.after(pause, [self, task = std::move(task)] {
        if (self) {
            self->launch(task);
        }
    }));
}

QCoro::Task<> ClickUpSyncService::retryStart(TimeEntry entry, QString pending) {
    QPointer<ClickUpSyncService> self(this);
    // Only while the same entry runs, still without a timer there: a start the user has since stopped or
    // left for another task is not brought back.
    const std::optional<TimeEntry>& current = m_tracker.current();
    auto provider = providerFor(entry.task.accountId);
    if (!current || current->id != entry.id || current->remoteId || !provider ||
        !m_settings.pushTimersToClickUp()) {
        if (m_lastError == pending) {
            setLastError(std::nullopt);
        }
        co_return;
    }
    beginQuietPeriod();
    // Whatever timer this makes there begins later than the entry: it gets the entry's times at its end.
    m_ledger.startedLate(entry.id);
    try {
        const std::optional<QString> note = co_await startRemote(provider, entry, true);
        if (self) {
            setLastError(note);
        }
    } catch (...) {
        if (self) {
            if (outcomeOf(std::current_exception()) == Outcome::rateLimited) {
                pushFailed(kStartFailed + kLimitedAgain);
            } else {
                pushFailed(kStartFailed, std::current_exception());
            }
        }
    }
}

QCoro::Task<> ClickUpSyncService::retryStop(TimeEntry entry, QString pending) {
    QPointer<ClickUpSyncService> self(this);
    // A stop ends whatever runs in the environment: not while a task of that environment runs here now, whose
    // timer it would end.
    const std::optional<TimeEntry>& current = m_tracker.current();
    auto provider = providerFor(entry.task.accountId);
    if ((current && current->task.source == TaskSource::clickup && sameAccount(*current, entry)) ||
        !provider || !m_settings.pushTimersToClickUp()) {
        if (m_lastError == pending) {
            setLastError(std::nullopt);
        }
        co_return;
    }
    beginQuietPeriod();
    const QString* step = &kStopFailed;
    try {
        const std::optional<QString> note = co_await stopRemote(provider, entry, true);
        if (!self) {
            co_return;
        }
        if (!note && entry.remoteId) {
            // ClickUp ended its entry only now: it gets the times the entry has here.
            const std::optional<TimeEntry> kept = storedClosedEntry(entry.id);
            if (kept) {
                step = &kTimesFailed;
                co_await provider->updateTimes(*entry.remoteId, kept->start, *kept->end);
                if (!self) {
                    co_return;
                }
            }
        }
        setLastError(note);
    } catch (...) {
        if (self) {
            if (step == &kStopFailed && outcomeOf(std::current_exception()) == Outcome::rateLimited) {
                pushFailed(kStopFailed + kLimitedAgain);
            } else {
                pushFailed(*step, std::current_exception());
            }
        }
    }
}

QCoro::Task<> ClickUpSyncService::pushStop(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry) {
    QPointer<ClickUpSyncService> self(this);
    const QString* step = &kStopFailed;
    try {
        std::optional<StoppedTimer> stopped;
        const std::optional<QString> note = co_await stopRemote(provider, entry, false, &stopped);
        if (!self) {
            co_return;
        }
        if (!note && stopped && startUnanswered(entry, *stopped)) {
            // ClickUp had carried out the start whose answer is still to come (or never came): this stop
            // ended the timer it made, which is then ours to match with the entry.
            m_ledger.addOwnTimer(stopped->remoteId);
            m_ledger.settle({entry.id}, {});
            step = &kTimesFailed;
            co_await matchLateEntry(provider, entry, stopped->remoteId);
            if (!self) {
                co_return;
            }
        } else if (!note) {
            // A stop still to come, or one that may not have happened, gets its times when it is settled.
            step = &kTimesFailed;
            co_await fixRemoteTimes(entry, m_ledger.takeStartedLate(entry.id));
            if (!self) {
                co_return;
            }
        }
        setLastError(note);
    } catch (...) {
        if (self) {
            pushFailed(*step, std::current_exception());
        }
    }
}

QCoro::Task<> ClickUpSyncService::pushDiscard(std::shared_ptr<RemoteTimerProvider> provider,
                                              TimeEntry entry) {
    QPointer<ClickUpSyncService> self(this);
    try {
        // Without an id of its own the provider deletes the entry that its stop ended.
        co_await provider->discardTimer(entry.remoteId);
        if (!self) {
            co_return;
        }
        setLastError(std::nullopt);
    } catch (...) {
        if (self) {
            pushFailed(kDiscardFailed, std::current_exception());
        }
    }
}

QCoro::Task<> ClickUpSyncService::correctFollowedStop(TimeEntry entry) {
    QPointer<ClickUpSyncService> self(this);
    try {
        // Success leaves the poll's own verdict in lastError.
        co_await fixRemoteTimes(entry, m_ledger.takeStartedLate(entry.id));
    } catch (...) {
        if (self) {
            pushFailed(kTimesFailed, std::current_exception());
        }
    }
}

QCoro::Task<> ClickUpSyncService::pushStartCorrection(QList<TimeEntry> trimmed, QList<TimeEntry> removed) {
    QPointer<ClickUpSyncService> self(this);
    try {
        for (const TimeEntry& entry : trimmed) {
            if (entry.task.source != TaskSource::clickup || !entry.remoteId || !entry.end) {
                continue;
            }
            if (auto provider = providerFor(entry.task.accountId)) {
                co_await provider->updateTimes(*entry.remoteId, entry.start, *entry.end);
                if (!self) {
                    co_return;
                }
            }
        }
        for (const TimeEntry& entry : removed) {
            if (entry.task.source != TaskSource::clickup || !entry.remoteId) {
                continue;
            }
            if (auto provider = providerFor(entry.task.accountId)) {
                co_await provider->deleteTimeEntry(*entry.remoteId);
                if (!self) {
                    co_return;
                }
            }
        }
    } catch (...) {
        if (self) {
            pushFailed(kTimesFailed, std::current_exception());
        }
    }
}

QCoro::Task<> ClickUpSyncService::fixRemoteTimes(TimeEntry entry, bool exactTimes) {
    if (entry.task.source != TaskSource::clickup || !entry.remoteId || !entry.end) {
        co_return;
    }
    auto provider = providerFor(entry.task.accountId);
    if (!provider) {
        co_return;
    }
    const std::optional<TimeEntry> kept = storedClosedEntry(entry.id);
    if (!kept) {
        // Too short to keep (or deleted since): ClickUp keeps none of it either.
        co_await deleteRemoteEntry(provider, *entry.remoteId);
        co_return;
    }
    if (exactTimes || kept->startEdited.value_or(false)) {
        co_await provider->updateTimes(*entry.remoteId, kept->start, *kept->end);
    }
}

std::optional<TimeEntry> ClickUpSyncService::storedClosedEntry(const QUuid& entryId) const {
    std::optional<TimeEntry> kept;
    for (const TimeEntry& stored : m_tracker.store().entries()) {
        if (stored.id == entryId && stored.end) {
            kept = stored;
        }
    }
    return kept;
}

QCoro::Task<> ClickUpSyncService::deleteRemoteEntry(std::shared_ptr<RemoteTimerProvider> provider,
                                                    QString remoteId) {
    try {
        co_await provider->deleteTimeEntry(remoteId);
    } catch (const ClickUpError& error) {
        // Deleted already (by a discard, or by an earlier wind-up): what was wanted.
        if (error.kind() != ClickUpError::Kind::http || error.status() != 404) {
            throw;
        }
    }
}

QCoro::Task<> ClickUpSyncService::pushTakenOverClose(TimeEntry entry, TimeEntry previous) {
    QPointer<ClickUpSyncService> self(this);
    if (previous.task.source != TaskSource::clickup || !startLeft(previous)) {
        co_return;
    }
    const bool otherEnvironment = !sameAccount(entry, previous);
    const QString* step = &kStopFailed;
    try {
        if (otherEnvironment) {
            // ClickUp ended the previous timer itself only when it ran in the taken-over timer's workspace.
            auto provider = providerFor(previous.task.accountId);
            if (!provider) {
                co_return;
            }
            const std::optional<QString> note = co_await stopRemote(provider, previous, false);
            if (!self) {
                co_return;
            }
            if (note) {
                setLastError(note);
                co_return;
            }
        }
        // Stopped later than the entry ended here (where the timer taken over began): it gets the entry's
        // times. Success leaves the poll's own verdict in lastError.
        step = &kTimesFailed;
        co_await fixRemoteTimes(previous, m_ledger.takeStartedLate(previous.id) || otherEnvironment);
    } catch (...) {
        if (self) {
            pushFailed(*step, std::current_exception());
        }
    }
}

void ClickUpSyncService::settleOwed(const std::vector<Reading>& readings) {
    const std::optional<TimeEntry>& running = m_tracker.current();
    std::optional<QString> busyAccount;
    if (running && running->task.source == TaskSource::clickup) {
        if (const auto account = accountFor(m_connections.accounts(), running->task.accountId)) {
            busyAccount = account->id;
        }
    }
    const OwedStopsDue due = m_ledger.dueStops(readings, running, busyAccount, m_clock.now());
    for (const auto& [stop, entry] : due.resend) {
        launch([this, entry] { return endOwedStop(entry, true); });
    }
    for (const auto& [stop, entry] : due.gone) {
        launch([this, entry] { return endOwedStop(entry, false); });
    }
    for (const OwedStart& start : m_ledger.owedStarts()) {
        const bool reached = std::ranges::any_of(
            readings, [&](const Reading& reading) { return reading.account.id == start.accountId; });
        if (!reached) {
            continue;
        }
        m_ledger.forgetOwedStart(start.entryId);
        // Only while the entry runs here still without a timer there (retryStart checks when it runs).
        const std::optional<TimeEntry>& current = m_tracker.current();
        if (current && current->id == start.entryId) {
            launch([this, entry = *current, told = m_lastError.value_or(QString())] {
                return retryStart(entry, told);
            });
        }
    }
}

QCoro::Task<> ClickUpSyncService::endOwedStop(TimeEntry entry, bool stillRuns) {
    QPointer<ClickUpSyncService> self(this);
    auto provider = providerFor(entry.task.accountId);
    if (!provider || !m_settings.pushTimersToClickUp()) {
        m_ledger.forgetOwedStop(entry.id);
        co_return;
    }
    const QString* step = &kStopFailed;
    try {
        if (stillRuns) {
            beginQuietPeriod();
            const std::optional<QString> note = co_await stopRemote(provider, entry, true);
            if (!self) {
                co_return;
            }
            m_ledger.forgetOwedStop(entry.id);
            if (note) {
                // An unknown outcome: the next poll settles it like any other.
                setLastError(note);
                co_return;
            }
        }
        step = &kTimesFailed;
        co_await fixRemoteTimes(entry, true);
        if (!self) {
            co_return;
        }
        setLastError(std::nullopt);
        notify(kStopLanded + entry.task.name);
    } catch (...) {
        if (!self) {
            co_return;
        }
        const auto owed = m_ledger.owedStops();
        const bool triesLeft =
            std::ranges::any_of(owed, [&](const OwedStop& stop) { return stop.entryId == entry.id; });
        if (step == &kTimesFailed) {
            pushFailed(kTimesFailed, std::current_exception());
        } else if (!triesLeft) {
            QString text = plainFailureText(std::current_exception(), QStringLiteral("parar el contador"));
            if (!text.endsWith(u'.')) {
                text += u'.';
            }
            pushFailed(kStopFailed + text + kStopGivenUp);
        }
        // Otherwise the user was told when the stop first failed; a later poll sends it again.
    }
}

QCoro::Task<> ClickUpSyncService::windUpLateStart(std::shared_ptr<RemoteTimerProvider> provider,
                                                  TimeEntry entry, std::optional<QString> remoteId) {
    QPointer<ClickUpSyncService> self(this);
    // A ClickUp task of the same environment running here now has its own timer there, which ends ours (or
    // will, when its start arrives): a stop would end that one instead.
    const std::optional<TimeEntry>& current = m_tracker.current();
    if (!current || current->task.source != TaskSource::clickup || !sameAccount(*current, entry)) {
        try {
            co_await provider->stopTimer();
        } catch (...) {
            // The stop pushed when the entry ended may have reached ClickUp after the start and ended it.
        }
        if (!self) {
            co_return;
        }
    }
    if (!remoteId) {
        co_return;
    }
    co_await matchLateEntry(provider, entry, *remoteId);
}

QCoro::Task<> ClickUpSyncService::matchLateEntry(std::shared_ptr<RemoteTimerProvider> provider,
                                                 TimeEntry entry, QString remoteId) {
    QPointer<ClickUpSyncService> self(this);
    const std::optional<TimeEntry> kept = storedClosedEntry(entry.id);
    if (!kept) {
        // Discarded here, or too short to keep: nothing of it stays in ClickUp either. The discard pushed
        // when the entry ended may have deleted it already, when ClickUp had carried out the start first.
        co_await deleteRemoteEntry(provider, remoteId);
        co_return;
    }
    // ClickUp's entry began when the late start reached it; the user's times are the entry's.
    co_await provider->updateTimes(remoteId, kept->start, *kept->end);
    if (!self) {
        co_return;
    }
    // Recorded on the kept entry, so a later correction of its times reaches ClickUp as well.
    m_tracker.setLateRemoteId(entry.id, remoteId);
}

bool ClickUpSyncService::sameAccount(const TimeEntry& a, const TimeEntry& b) const {
    const QList<ClickUpAccount> accounts = m_connections.accounts();
    const std::optional<ClickUpAccount> first = accountFor(accounts, a.task.accountId);
    const std::optional<ClickUpAccount> second = accountFor(accounts, b.task.accountId);
    if (first.has_value() != second.has_value()) {
        return false;
    }
    return !first || first->id == second->id;
}

std::shared_ptr<RemoteTimerProvider>
ClickUpSyncService::providerFor(const std::optional<QString>& accountId) const {
    const std::optional<ClickUpAccount> account = accountFor(m_connections.accounts(), accountId);
    if (!account) {
        return nullptr;
    }
    const auto providers = m_connections.timerProviders();
    const auto found = providers.find(account->id);
    return found == providers.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------------------------------- poll

void ClickUpSyncService::schedulePolling(int seconds) {
    // Only a new value re-arms the timer: storing the same setting again must not push the next poll away.
    if (m_pollSetting == seconds) {
        return;
    }
    m_pollSetting = seconds;
    m_pollTimer.reset();
    m_pollInterval = std::max(seconds, minimumPollSeconds);
    QPointer<ClickUpSyncService> self(this);
    m_pollTimer = m_scheduler.repeat(std::chrono::seconds(m_pollInterval), 2s, [self] {
        if (self) {
            self->pollNow();
        }
    });
}

void ClickUpSyncService::pollNow() {
    // poll() catches everything itself, so nothing is lost by not awaiting it.
    launch([this] { return poll(); });
}

bool ClickUpSyncService::quietPeriodOver() const {
    return !m_quietUntil || m_clock.now() > *m_quietUntil;
}

QCoro::Task<> ClickUpSyncService::poll() {
    // With following off a poll still reads the environments where a start or stop of ours has an unknown
    // outcome: a timer it left running there would run on with nothing here behind it.
    const bool following = m_settings.followClickUpTimers();
    const std::set<QString> unsettled = m_ledger.unsettledAccounts();
    if ((!following && unsettled.empty()) || !quietPeriodOver()) {
        co_return;
    }
    const auto providers = m_connections.timerProviders();
    if (providers.empty()) {
        co_return;
    }
    QPointer<ClickUpSyncService> self(this);
    const QDateTime readSince = m_clock.now();
    TaskGroup<Answer> group;
    // The reads of this poll still under way; an environment whose earlier read has not ended (an answer
    // trickling in, until its deadline) is left to that read.
    std::set<QString> reading;
    for (const ClickUpAccount& account : m_connections.accounts()) {
        const auto found = providers.find(account.id);
        if (found == providers.end() || (!following && !unsettled.contains(account.id)) ||
            m_reading.contains(account.id) || reading.contains(account.id)) {
            continue;
        }
        reading.insert(account.id);
        group.add([provider = found->second, account](CancelToken) { return readTimer(provider, account); });
    }
    m_reading.insert(reading.begin(), reading.end());
    PollRound round;
    try {
        // Answers are carried out as they arrive, those that arrived together at once: the readings keep
        // the order of arrival.
        while (std::optional<Answer> answer = co_await group.next()) {
            std::vector<Answer> together{std::move(*answer)};
            while (group.ready() > 0) {
                if (std::optional<Answer> next = co_await group.next()) {
                    together.push_back(std::move(*next));
                }
            }
            if (!self) {
                co_return;
            }
            std::vector<Reading> readings;
            for (Answer& arrived : together) {
                const QString id = arrived.account.id;
                reading.erase(id);
                m_reading.erase(id);
                if (arrived.error) {
                    if (following) {
                        m_readFailures[id] = arrived.account.name + QStringLiteral(": ") + *arrived.error;
                    }
                } else {
                    m_readFailures.erase(id);
                    readings.push_back(Reading{std::move(arrived.account), std::move(arrived.timer)});
                }
            }
            answersArrived(readings, readSince, following, round);
        }
    } catch (...) {
        qWarning().noquote() << "Tavrilon: error al sincronizar con ClickUp:"
                             << describeError(std::current_exception());
    }
    if (self) {
        for (const QString& id : reading) {
            m_reading.erase(id);
        }
    }
}

void ClickUpSyncService::answersArrived(const std::vector<Reading>& readings, const QDateTime& readSince,
                                        bool following, PollRound& round) {
    if (following) {
        setLastPoll(m_clock.now());
        if (!round.wroteError || m_lastError == round.error) {
            round.wroteError = true;
            round.error = readFailureText();
            setLastError(round.error);
        }
    }
    // A local change pushed while the poll read would be undone by what ClickUp showed before it.
    if (quietPeriodOver()) {
        apply(readings, readSince, following, round);
    }
}

std::optional<QString> ClickUpSyncService::readFailureText() const {
    QStringList failures;
    for (const ClickUpAccount& account : m_connections.accounts()) {
        const auto failure = m_readFailures.find(account.id);
        if (failure != m_readFailures.end()) {
            failures.append(failure->second);
        }
    }
    if (failures.isEmpty()) {
        return std::nullopt;
    }
    return failures.join(QLatin1Char('\n'));
}

bool ClickUpSyncService::winsRound(const TakeOverDecision& decision, const std::vector<Reading>& readings,
                                   PollRound& round) {
    QDateTime start;
    for (const Reading& reading : readings) {
        if (reading.timer && reading.timer->remoteId == decision.remoteId) {
            start = reading.timer->start.value_or(QDateTime());
        }
    }
    if (round.tookOver && (!start.isValid() || (round.start.isValid() && start <= round.start))) {
        return false;
    }
    round.tookOver = true;
    round.start = start;
    return true;
}

void ClickUpSyncService::apply(const std::vector<Reading>& readings, const QDateTime& readSince,
                               bool following, PollRound& round) {
    const TakeOverDecision decision =
        decideTakeOver(PollSituation{readings, m_connections.accounts(), m_tracker.current(), m_lastSeen,
                                     m_ledger.ownTimers(), m_ledger.startsUnderWay(), m_clock.now(),
                                     m_ledger.unsettledStarts(), m_ledger.unsettledStops(), readSince});
    // Stops and starts of ours that failed for certain, tried again now that ClickUp answers.
    settleOwed(readings);

    // Our own timers left running in ClickUp, with the entries they were for (before those are let go).
    for (const TakeOverDecision::WindUp& windUp : decision.windUps) {
        const std::optional<TimeEntry> entry = m_ledger.unsettledEntry(windUp.entryId);
        const auto providers = m_connections.timerProviders();
        const auto provider = providers.find(windUp.accountId);
        if (entry && provider != providers.end()) {
            launch([this, provider = provider->second, entry = *entry, remoteId = windUp.remoteId] {
                return windUpOwnTimer(provider, entry, remoteId);
            });
        }
    }
    const bool settledAny = !decision.settledStarts.empty() || !decision.settledStops.empty();
    m_ledger.settle(decision.settledStarts, decision.settledStops);
    if (settledAny && (m_lastError == kStartUnconfirmed || m_lastError == kStopUnconfirmed)) {
        setLastError(std::nullopt);
    }
    if (!decision.startsNotMade.empty()) {
        // The entry runs here with no timer there: the user should know.
        pushFailed(kStartFailed + kNotStarted);
    }

    if (!following) {
        // Only what settles our own starts and stops: the running entry takes the timer its start made.
        const std::optional<TimeEntry>& current = m_tracker.current();
        const bool startSettled =
            current && std::ranges::find(decision.settledStarts, current->id) != decision.settledStarts.end();
        for (const TakeOverDecision::Refresh& refresh : decision.refreshes) {
            if (refresh.newRemoteId && startSettled) {
                m_tracker.setRemoteId(refresh.remoteId);
            }
        }
        return;
    }

    for (const Reading& reading : readings) {
        m_lastSeen[reading.account.id] =
            reading.timer ? std::optional<QString>(reading.timer->remoteId) : std::nullopt;
    }

    // The tracker's writes change neither its revision nor send an event.
    for (const TakeOverDecision::Refresh& refresh : decision.refreshes) {
        m_connections.remember(refresh.task);
        // The timer's id and the task's record in one write of the history.
        m_tracker.refreshTask(refresh.task,
                              refresh.newRemoteId ? std::optional<QString>(refresh.remoteId) : std::nullopt);
    }

    switch (decision.action) {
    case TakeOverDecision::Action::none:
        return;
    case TakeOverDecision::Action::takeOver:
        if (!winsRound(decision, readings, round)) {
            return;
        }
        m_connections.remember(*decision.task);
        // A remote start: the push side leaves it alone.
        m_tracker.start(*decision.task, EntryOrigin::clickup, ChangeCause::remote, decision.at,
                        decision.remoteId);
        m_connections.setActive(decision.account->id);
        notify(decision.notice);
        return;
    case TakeOverDecision::Action::followStop:
        m_tracker.stop(*decision.at, ChangeCause::remote);
        notify(decision.notice);
        return;
    }
}

QCoro::Task<> ClickUpSyncService::windUpOwnTimer(std::shared_ptr<RemoteTimerProvider> provider,
                                                 TimeEntry entry, QString remoteId) {
    QPointer<ClickUpSyncService> self(this);
    try {
        co_await windUpLateStart(provider, entry, remoteId);
    } catch (...) {
        if (self) {
            pushFailed(kStopFailed, std::current_exception());
        }
    }
}

void ClickUpSyncService::resetLastSeen() {
    m_lastSeen.clear();
}

void ClickUpSyncService::setLastPoll(const QDateTime& when) {
    m_lastPoll = when;
    emit lastPollChanged();
}

void ClickUpSyncService::setLastError(std::optional<QString> text) {
    if (m_lastError == text) {
        return;
    }
    m_lastError = std::move(text);
    emit lastErrorChanged();
}

void ClickUpSyncService::pushFailed(const QString& what, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Worded& worded) {
        pushFailed(worded.message());
    } catch (...) {
        pushFailed(what + plainFailureText(error, QStringLiteral("enviar un cambio del contador")));
    }
}

void ClickUpSyncService::pushFailed(const QString& text) {
    // The local entries stay as they are; the user is told, since ClickUp's timer now differs from ours.
    setLastError(text);
    emit mirrorFailed(text);
}

void ClickUpSyncService::notify(const QString& text) {
    emit remoteChanged(text);
}

} // namespace tavril
