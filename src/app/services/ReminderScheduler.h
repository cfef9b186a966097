#pragma once

#include "reminders/ReminderMessagePicker.h"
#include "services/ReminderPrompt.h"
#include "time/Calendar.h"
#include "time/Clock.h"
#include "time/Scheduler.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tavril {

class AppSettings;
class IdleTimeSource;
class TimeTracker;

// Decides when the user is reminded, and with what: while a timer runs, whether they are still on its task;
// while none runs, to start one. Every 5 s it checks whether a reminder is due, going by the interval, the
// work hours, whether our own panel or bubble is on screen and whether the user is at the machine at all;
// a forced reminder (the settings' test button, the test notification) skips every check.
class ReminderScheduler final : public QObject {
    Q_OBJECT

public:
    // How often the scheduler checks whether a reminder is due.
    static constexpr Milliseconds checkInterval{5000};
    // Without input for this long the user counts as away, and nothing is shown.
    static constexpr double awaySeconds = 90.0;

    // Starts the 5 s check. Everything given must outlive the scheduler.
    ReminderScheduler(AppSettings& settings, TimeTracker& tracker, IdleTimeSource& idleTime,
                      const Clock& clock, Scheduler& scheduler,
                      std::function<Calendar()> calendar = &Calendar::current, QObject* parent = nullptr);
    ~ReminderScheduler() override;

    // Shows a prompt; answers whether it was shown (false while a reminder bubble is already up). Until it
    // is set, due reminders are dropped and stay due.
    std::function<bool(const ReminderPrompt&)> present;
    // Whether our panel or bubble is on screen; until it is set, never.
    std::function<bool()> isUIBusy = [] { return false; };

    // The periodic check.
    void tick();
    // Shows a reminder when one is due, or at once when forced.
    void prompt(bool force);

    // When a reminder was last shown; none before the first.
    const std::optional<QDateTime>& lastPromptAt() const { return m_lastPromptAt; }

private:
    AppSettings& m_settings;
    TimeTracker& m_tracker;
    IdleTimeSource& m_idleTime;
    const Clock& m_clock;
    std::function<Calendar()> m_calendar;
    ReminderMessagePicker m_activePicker;
    ReminderMessagePicker m_idlePicker;
    std::optional<QDateTime> m_lastPromptAt;
    QDateTime m_launchedAt;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace tavril
