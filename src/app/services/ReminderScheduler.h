#pragma once

#include "reminders/ReminderMessagePicker.h"
#include "services/ReminderPrompt.h"
#include "support/Query.h"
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
//
// A due reminder goes out as `reminderDue`; whoever shows it tells recordShown() once it is on screen, and
// the next one is due an interval after that. One nobody showed (no listener, a bubble already up, no place
// on screen) records nothing and stays due.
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

    // Whether our panel or bubble is on screen; until it is set, or once what it asks is gone, never.
    Query<bool> isUIBusy;

    // The periodic check.
    void tick();
    // Offers a reminder when one is due, or at once when forced.
    void prompt(bool force);

    // When a reminder was last shown; none before the first.
    const std::optional<QDateTime>& lastPromptAt() const { return m_lastPromptAt; }

public slots:
    // The reminder just offered is on screen: the next one is due an interval from now.
    void recordShown();

signals:
    // A reminder is due (or forced) and is to be shown.
    void reminderDue(const tavril::ReminderPrompt& prompt);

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
