#include "services/ReminderScheduler.h"

#include "platform/IdleTimeSource.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"

#include <algorithm>
#include <chrono>

namespace tavril {

using namespace std::chrono_literals;

namespace {

// The latest of a date and the dates that are present.
QDateTime latest(QDateTime base, std::initializer_list<std::optional<QDateTime>> others) {
    for (const auto& other : others) {
        if (other && *other > base) {
            base = *other;
        }
    }
    return base;
}

} // namespace

ReminderScheduler::ReminderScheduler(AppSettings& settings, TimeTracker& tracker, IdleTimeSource& idleTime,
                                     const Clock& clock, Scheduler& scheduler,
                                     std::function<Calendar()> calendar, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_tracker(tracker)
    , m_idleTime(idleTime)
    , m_clock(clock)
    , m_calendar(calendar ? std::move(calendar) : std::function<Calendar()>(&Calendar::current))
    , m_activePicker(settings.activeMessages(), ReminderMessagePicker::Kind::active)
    , m_idlePicker(settings.idleMessages(), ReminderMessagePicker::Kind::idle)
    , m_launchedAt(clock.now()) {
    // The handle is ours: the check ends with the scheduler.
    m_timer = scheduler.repeat(checkInterval, 1s, [this] { tick(); });
}

ReminderScheduler::~ReminderScheduler() = default;

void ReminderScheduler::tick() {
    // The cheap tests first; the idle reference (a pass over every stored entry) only once all passed.
    if (m_settings.reminderMinutes() < 1) {
        return;
    }
    if (!m_settings.isWithinWorkHours(m_clock.now(), m_calendar())) {
        return;
    }
    if (isUIBusy()) {
        return;
    }
    if (m_idleTime.secondsSinceLastInput() >= awaySeconds) {
        return;
    }
    prompt(false);
}

void ReminderScheduler::prompt(bool force) {
    const double interval = static_cast<double>(m_settings.reminderMinutes()) * 60.0;
    // The running entry's start and confirmation lie on its own timeline, which a wall clock set back since
    // it started does not move: the time is read on it (the wall clock's when idle).
    const QDateTime now = m_tracker.readRunningNow();
    const auto due = [&](const QDateTime& reference) {
        return force || static_cast<double>(reference.msecsTo(now)) / 1000.0 >= interval;
    };

    ReminderPrompt shown;
    if (const std::optional<TimeEntry> running = m_tracker.current()) {
        if (!due(latest(running->start, {running->lastConfirmedAt, m_lastPromptAt}))) {
            return;
        }
        m_activePicker.setTemplates(m_settings.activeMessages());
        shown.kind = ReminderPrompt::Kind::active;
        shown.message = m_activePicker.next(running->task.name);
        shown.taskName = running->task.name;
        shown.elapsed = std::max(0.0, static_cast<double>(running->start.msecsTo(now)) / 1000.0);
        shown.sinceConfirmation = m_tracker.sinceLastConfirmation();
    } else {
        if (!force && !m_settings.remindWhenIdle()) {
            return;
        }
        if (!due(latest(m_launchedAt, {m_tracker.lastActivityEnd(), m_lastPromptAt}))) {
            return;
        }
        m_idlePicker.setTemplates(m_settings.idleMessages());
        shown.kind = ReminderPrompt::Kind::idle;
        shown.message = m_idlePicker.next(std::nullopt);
    }
    // Only a reminder that came up is recorded (see recordShown): a refused one is tried again at the next
    // check.
    emit reminderDue(shown);
}

void ReminderScheduler::recordShown() {
    // On the timeline the next check reads (see prompt).
    m_lastPromptAt = m_tracker.readRunningNow();
}

} // namespace tavril
