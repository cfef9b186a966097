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

namespace tavril {

using namespace std::chrono_literals;

namespace {

// One environment's answer to a poll: its timer, or the failure of the read.
struct Answer {
    ClickUpAccount account;
    std::optional<RemoteTimer> timer;
    std::optional<QString> error;
};

// A child of the poll: it never throws, so the poll knows which environment failed.
QCoro::Task<Answer> readTimer(std::shared_ptr<RemoteTimerProvider> provider, ClickUpAccount account) {
    Answer answer{std::move(account), std::nullopt, std::nullopt};
    try {
        answer.timer = co_await provider->currentTimer();
    } catch (...) {
        answer.error = describeError(std::current_exception());
    }
    co_return answer;
}

// What the user reads before the error's own message when a push fails: which change did not reach ClickUp.
const QString kStartFailed = QStringLiteral("No se pudo iniciar el contador en ClickUp: ");
const QString kStopFailed = QStringLiteral("No se pudo parar el contador en ClickUp: ");
const QString kDiscardFailed = QStringLiteral("No se pudo descartar el contador en ClickUp: ");
const QString kTimesFailed = QStringLiteral("No se pudieron corregir las horas en ClickUp: ");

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
        }
    } else if (const auto* stopped = event.stopped()) {
        if (stopped->cause == ChangeCause::remote) {
            launch([this, entry = stopped->entry] { return correctFollowedStop(entry); });
        } else if (stopped->entry.task.source == TaskSource::clickup) {
            if (auto provider = providerFor(stopped->entry.task.accountId)) {
                beginQuietPeriod();
                launch([this, provider, entry = stopped->entry] { return pushStop(provider, entry); });
            }
        }
    } else if (const auto* discarded = event.discarded()) {
        if (discarded->cause == ChangeCause::local && discarded->entry.task.source == TaskSource::clickup) {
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
    try {
        if (entry.task.source == TaskSource::clickup) {
            if (auto provider = providerFor(entry.task.accountId)) {
                // A poll may read the timer this start makes before ClickUp answers the start.
                const std::pair<QString, QString> underWay(
                    accountFor(m_connections.accounts(), entry.task.accountId)->id, entry.task.id);
                m_startsUnderWay.push_back(underWay);
                const auto answered = [this, underWay] {
                    m_startsUnderWay.erase(
                        std::find(m_startsUnderWay.begin(), m_startsUnderWay.end(), underWay));
                };
                std::optional<QString> remoteId;
                try {
                    remoteId = co_await provider->startTimer(entry.task.id);
                } catch (...) {
                    if (self) {
                        answered();
                    }
                    throw;
                }
                if (!self) {
                    co_return;
                }
                answered();
                if (remoteId) {
                    rememberOwnTimer(*remoteId);
                }
                // The user may have switched to another entry meanwhile; the id belongs to this one only.
                const auto& current = m_tracker.current();
                if (current && current->id == entry.id) {
                    m_tracker.setRemoteId(std::move(remoteId));
                } else {
                    step = &kStopFailed;
                    co_await windUpLateStart(provider, entry, remoteId);
                    if (!self) {
                        co_return;
                    }
                }
            }
        }
        if (previous && previous->task.source == TaskSource::clickup &&
            (entry.task.source == TaskSource::local || !sameAccount(entry, *previous))) {
            // Within one environment ClickUp ends the old timer by itself when the new one starts.
            if (auto provider = providerFor(previous->task.accountId)) {
                step = &kStopFailed;
                co_await provider->stopTimer();
                if (!self) {
                    co_return;
                }
            }
        }
        if (previous) {
            step = &kTimesFailed;
            co_await fixRemoteTimes(*previous);
            if (!self) {
                co_return;
            }
        }
        setLastError(std::nullopt);
    } catch (...) {
        if (self) {
            pushFailed(*step, std::current_exception());
        }
    }
}

QCoro::Task<> ClickUpSyncService::pushStop(std::shared_ptr<RemoteTimerProvider> provider, TimeEntry entry) {
    QPointer<ClickUpSyncService> self(this);
    const QString* step = &kStopFailed;
    try {
        co_await provider->stopTimer();
        if (!self) {
            co_return;
        }
        step = &kTimesFailed;
        co_await fixRemoteTimes(entry);
        if (!self) {
            co_return;
        }
        setLastError(std::nullopt);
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
        co_await fixRemoteTimes(entry);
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

QCoro::Task<> ClickUpSyncService::fixRemoteTimes(TimeEntry entry) {
    if (!entry.startEdited.value_or(false) || entry.task.source != TaskSource::clickup || !entry.remoteId ||
        !entry.end) {
        co_return;
    }
    auto provider = providerFor(entry.task.accountId);
    if (!provider) {
        co_return;
    }
    co_await provider->updateTimes(*entry.remoteId, entry.start, *entry.end);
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
    std::optional<TimeEntry> kept;
    for (const TimeEntry& stored : m_tracker.store().entries()) {
        if (stored.id == entry.id && stored.end) {
            kept = stored;
        }
    }
    if (!kept) {
        // Discarded here, or too short to keep: nothing of it stays in ClickUp either. The discard pushed
        // when the entry ended may have deleted it already, when ClickUp had carried out the start first.
        try {
            co_await provider->deleteTimeEntry(*remoteId);
        } catch (const ClickUpError& error) {
            if (error.kind() != ClickUpError::Kind::http || error.status() != 404) {
                throw;
            }
        }
        co_return;
    }
    // ClickUp's entry began when the late start reached it; the user's times are the entry's.
    co_await provider->updateTimes(*remoteId, kept->start, *kept->end);
    if (!self) {
        co_return;
    }
    // Recorded on the kept entry, so a later correction of its times reaches ClickUp as well.
    m_tracker.setLateRemoteId(entry.id, *remoteId);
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
    if (!m_settings.followClickUpTimers() || m_isPolling || !quietPeriodOver()) {
        co_return;
    }
    const auto providers = m_connections.timerProviders();
    if (providers.empty()) {
        co_return;
    }
    QPointer<ClickUpSyncService> self(this);
    m_isPolling = true;
    try {
        TaskGroup<Answer> group;
        for (const ClickUpAccount& account : m_connections.accounts()) {
            const auto found = providers.find(account.id);
            if (found == providers.end()) {
                continue;
            }
            group.add(
                [provider = found->second, account](CancelToken) { return readTimer(provider, account); });
        }
        // Answers are taken as they arrive: the readings keep that order, and the error text names the
        // failing environment that answered last.
        std::vector<Reading> readings;
        std::optional<QString> errorText;
        while (std::optional<Answer> answer = co_await group.next()) {
            if (answer->error) {
                errorText = answer->account.name + QStringLiteral(": ") + *answer->error;
            } else {
                readings.push_back(Reading{std::move(answer->account), std::move(answer->timer)});
            }
        }
        if (!self) {
            co_return;
        }
        setLastPoll(m_clock.now());
        setLastError(errorText);
        // A local change pushed while the poll read would be undone by what ClickUp showed before it.
        if (quietPeriodOver()) {
            apply(readings);
        }
    } catch (...) {
        qWarning().noquote() << "Tavrilon: error al sincronizar con ClickUp:"
                             << describeError(std::current_exception());
    }
    if (self) {
        m_isPolling = false;
    }
}

void ClickUpSyncService::apply(const std::vector<Reading>& readings) {
    const TakeOverDecision decision = decideTakeOver(PollSituation{
        readings, m_connections.accounts(), m_tracker.current(), m_lastSeen,
        std::vector<QString>(m_ownTimers.begin(), m_ownTimers.end()), m_startsUnderWay, m_clock.now()});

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

void ClickUpSyncService::rememberOwnTimer(const QString& remoteId) {
    m_ownTimers.push_back(remoteId);
    if (m_ownTimers.size() > ownTimersKept) {
        m_ownTimers.pop_front();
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
    // The local entries stay as they are; the user is told, since ClickUp's timer now differs from ours.
    const QString text = what + describeError(error);
    setLastError(text);
    emit mirrorFailed(text);
}

void ClickUpSyncService::notify(const QString& text) {
    emit remoteChanged(text);
}

} // namespace tavril
