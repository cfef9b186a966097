#pragma once

#include "features/reminders/BubblePanelController.h"
#include "features/reminders/ModalBlocker.h"
#include "features/reminders/ReminderBubble.h"
#include "services/ReminderPrompt.h"
#include "support/Query.h"
#include "support/Sound.h"
#include "time/Clock.h"
#include "time/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavril {

class AppSettings;
class TimeTracker;

// The status item's one bubble for two kinds of content, with the rules of when each may come up:
// reminders, which wait for an answer and dim the application's other windows meanwhile, and notices
// (toasts), which go away by themselves. Owns the bubble and the blocker for the life of the status item.
//
// While a reminder is up: another reminder is refused, notices wait (the newest few, shown one after another
// once the reminder is answered and the main panel is closed), clicks on the dimmed windows shake the bubble,
// and the owner's own entry points (a click on the status item, the hot key, opening the panel) are to call
// nudge() instead. A change of the running task closes the reminder.
//
// The reminder's road runs one way: showReminder() puts it up and tells `reminderShown`; the user's answer
// comes from the bubble's presenter and is carried out here on the tracker, or goes out as a signal for what
// the status item owns (the panel, the completion).
class ReminderPresentation final : public QObject {
    Q_OBJECT
public:
    enum class BubbleKind { reminder, toast };

    // What the presentation asks of the status item and its main panel. Unset hooks, and hooks whose object
    // is gone, count as: no anchor, panel hidden. What it asks them to do goes out as signals.
    struct Hooks {
        // The status item's geometry on screen; empty when it has none (then no bubble can be placed).
        Query<QRectF> anchor;
        Query<bool> isMainPanelVisible;
    };

    static constexpr double minimumReminderSeconds = 10;
    static constexpr double toastSeconds = 4;
    static constexpr double importantToastSeconds = 8;
    // An important notice that had to close the panel comes up this long after.
    static constexpr Milliseconds toastRetryDelay{200};
    // "Cambiar" opens the panel this long after the bubble starts fading.
    static constexpr Milliseconds reopenPanelDelay{150};
    // Notices kept while a reminder waits; beyond these the oldest plain one (else the oldest) is dropped.
    static constexpr std::size_t waitingNoticesMost = 3;
    // A waiting notice comes this long after the bubble before it closed: after what the answer leads to
    // (the panel "Cambiar" opens), so that it never flashes up under a panel about to open.
    static constexpr Milliseconds waitingNoticeDelay{reopenPanelDelay.count() + 50};

    // Everything given must outlive the presentation.
    ReminderPresentation(
        TimeTracker& tracker, AppSettings& settings, const Clock& clock, Scheduler& scheduler, Sound& sound,
        BubblePanelController::SurfaceFactory surfaces,
        BubblePanelController::ScreenLookup screens = &BubblePanelController::visibleFrameFor,
        QObject* parent = nullptr);
    ~ReminderPresentation() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Puts a reminder up: closes the main panel, shows the question under the status item, dims the other
    // windows, plays the "Tink" sound and tells `reminderShown`. False (and nothing changes) while a reminder
    // is already up, and when the status item has no place on screen to hang it from.
    bool showReminder(const ReminderPrompt& prompt);
    // Shows a notice for 4 s (important: 8 s), letting clicks through. While a reminder is up it waits for
    // the answer: a failed save or a ClickUp error is still told. With nothing yet to hang it from it waits
    // for a place (see followAnchor). While an important notice is up, the next one waits its turn rather
    // than replacing it (two told at start-up are both read). While the main panel is open it is dropped
    // unless it is important, in which case the panel closes and the notice comes 0.2 s later (waiting in
    // turn if a reminder came meanwhile).
    void showToast(const QString& text, const QString& symbol, bool important);
    // The main panel closed, a screen came, the status item found its place: notices that waited (for a
    // reminder's answer while the panel was open, or for a place to hang from) come up now.
    void showWaitingNotices();
    // Shakes a waiting reminder; for the owner's entry points while isReminderUp().
    void nudge() { m_bubble.nudge(); }
    // The status item now stands elsewhere (a tray took its icon in, the status window was dragged): the
    // bubble on screen hangs from where the anchor hook now says; without one, a notice that waited for a
    // place comes up.
    void followAnchor();

    // A reminder bubble is on screen.
    bool isReminderUp() const;
    // The reminder scheduler's "is the interface busy": the main panel or the bubble is on screen.
    bool isBusy() const;
    const std::optional<BubbleKind>& bubbleKind() const { return m_kind; }
    // After max(10, setting) seconds; 0 (never) for a setting of 0 or less.
    static double reminderDismissSeconds(int setting);

    BubblePanelController& bubble() { return m_bubble; }
    ModalBlocker& blocker() { return m_blocker; }
    // The presenter of the reminder on screen, or of the last one; null before the first.
    ReminderBubble* currentReminder() const { return m_reminder.data(); }

signals:
    // A reminder came up and waits for an answer.
    void reminderShown();
    // The main panel is to close (with its fade): a reminder or an important notice comes up.
    void mainPanelCloseRequested();
    // The main panel is to open on its main page (what "Cambiar" leads to).
    void mainPanelRequested();
    // The running entry is to stop and its task to be completed, with the completion's own notice.
    void completeCurrentRequested();

private:
    struct Notice {
        QString text;
        QString symbol;
        bool important = false;
    };

    // Keeps a notice for later, once: the newest few, the oldest plain one (else the oldest) dropped first.
    void keepWaiting(const Notice& notice);
    void closeBubbleOnTaskChange();
    // Carries out the answers of a reminder's presenter, for as long as both live.
    void follow(const ReminderBubble& reminder);
    void later(Milliseconds delay, std::function<void()> step);

    TimeTracker& m_tracker;
    AppSettings& m_settings;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    Sound& m_sound;
    BubblePanelController m_bubble;
    ModalBlocker m_blocker;
    Hooks m_hooks;
    std::optional<BubbleKind> m_kind;
    // The notice on screen, while m_kind is a toast.
    std::optional<Notice> m_toast;
    QPointer<ReminderBubble> m_reminder;
    std::optional<QString> m_runningTaskId;
    std::vector<std::unique_ptr<TimerHandle>> m_delayed;
    std::deque<Notice> m_waiting;
};

} // namespace tavril
