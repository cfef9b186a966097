#include "features/reminders/ReminderPresentation.h"

#include "features/reminders/ReminderBubble.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"

#include <QGuiApplication>
#include <QQmlEngine>

#include <algorithm>

namespace tavril {

namespace {

std::optional<QString> runningTaskId(const TimeTracker& tracker) {
    return tracker.current() ? std::optional<QString>(tracker.current()->task.id) : std::nullopt;
}

} // namespace

ReminderPresentation::ReminderPresentation(TimeTracker& tracker, AppSettings& settings, const Clock& clock,
                                           Scheduler& scheduler, Sound& sound,
                                           BubblePanelController::SurfaceFactory surfaces,
                                           BubblePanelController::ScreenLookup screens, QObject* parent)
    : QObject(parent)
    , m_tracker(tracker)
    , m_settings(settings)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_sound(sound)
    , m_bubble(scheduler, sound, std::move(surfaces), std::move(screens)) {
    // Whatever closes the bubble (an answer, its own time, the next bubble, a change of task) ends the
    // dimming with it.
    connect(&m_bubble, &BubblePanelController::closed, this, [this] {
        m_kind.reset();
        m_toast.reset();
        m_blocker.deactivate();
        if (!m_waiting.empty()) {
            later(waitingNoticeDelay, [this] { showWaitingNotices(); });
        }
    });
    connect(&m_blocker, &ModalBlocker::interactionBlocked, &m_bubble, &BubblePanelController::nudge);
    m_runningTaskId = runningTaskId(tracker);
    connect(&tracker, &TimeTracker::currentChanged, this, &ReminderPresentation::closeBubbleOnTaskChange);
    // A notice that found no place to hang from comes up once a screen is there.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::screenAdded, this, &ReminderPresentation::showWaitingNotices);
        connect(gui, &QGuiApplication::primaryScreenChanged, this, &ReminderPresentation::showWaitingNotices);
    }
}

void ReminderPresentation::followAnchor() {
    m_bubble.followAnchor(m_hooks.anchor());
    // The status item has a place now, or a new one: a notice that had none comes up.
    if (!m_bubble.isShown()) {
        showWaitingNotices();
    }
}

ReminderPresentation::~ReminderPresentation() {
    // The bubble and the blocker go after this body: neither reaches into a presentation half taken down.
    disconnect(&m_bubble, nullptr, this, nullptr);
    disconnect(&m_blocker, nullptr, &m_bubble, nullptr);
    m_delayed.clear();
}

double ReminderPresentation::reminderDismissSeconds(int setting) {
    return setting <= 0 ? 0.0 : std::max(static_cast<double>(setting), minimumReminderSeconds);
}

bool ReminderPresentation::isReminderUp() const {
    return m_bubble.isShown() && m_kind == BubbleKind::reminder;
}

bool ReminderPresentation::isBusy() const {
    return m_hooks.isMainPanelVisible() || m_bubble.isShown();
}

void ReminderPresentation::later(Milliseconds delay, std::function<void()> step) {
    std::erase_if(m_delayed, [](const std::unique_ptr<TimerHandle>& handle) { return !handle->isActive(); });
    // The handles are ours, and the destructor cancels them first.
    m_delayed.push_back(m_scheduler.after(delay, std::move(step)));
}

bool ReminderPresentation::showReminder(const ReminderPrompt& prompt) {
    if (isReminderUp()) {
        return false;
    }
    emit mainPanelCloseRequested();

    // The presenter lives as long as the bubble window that shows it (the window holds it).
    auto presenter = std::make_shared<ReminderBubble>(m_tracker, prompt);
    follow(*presenter);
    QQmlEngine::setObjectOwnership(presenter.get(), QQmlEngine::CppOwnership);
    BubbleContent content{QStringLiteral("ReminderBubbleView"),
                          {{QStringLiteral("bubble"), QVariant::fromValue(presenter.get())}},
                          presenter};

    m_bubble.show(content, m_hooks.anchor(), reminderDismissSeconds(m_settings.bubbleAutoDismissSeconds()),
                  true);
    if (!m_bubble.panel()) {
        // No place to hang it from: nothing is up, nothing is dimmed, and the reminder stays due.
        return false;
    }
    // After showing: the show closed any notice, and that close cleared the kind and the dimming.
    m_reminder = presenter.get();
    m_kind = BubbleKind::reminder;
    m_blocker.activate();
    m_sound.play(AlertSound::tink);
    emit reminderShown();
    return true;
}

void ReminderPresentation::follow(const ReminderBubble& reminder) {
    // Connected with this presentation as their context: an answer given after it went does nothing.
    connect(&reminder, &ReminderBubble::confirmRequested, this, [this] {
        m_tracker.confirm();
        m_bubble.close(true);
    });
    connect(&reminder, &ReminderBubble::switchTaskRequested, this, [this] {
        m_tracker.confirm();
        m_bubble.close(true);
        later(reopenPanelDelay, [this] { emit mainPanelRequested(); });
    });
    connect(&reminder, &ReminderBubble::stopRequested, this, [this] {
        m_tracker.stop(m_clock.now(), ChangeCause::local);
        m_bubble.close(true);
    });
    connect(&reminder, &ReminderBubble::completeRequested, this, [this] {
        // Closed first, so the completion's own notice comes at once rather than after the reminder.
        m_bubble.close(true);
        emit completeCurrentRequested();
    });
    connect(&reminder, &ReminderBubble::stopAtLastConfirmationRequested, this, [this] {
        m_tracker.stopAtLastConfirmation();
        m_bubble.close(true);
    });
    connect(&reminder, &ReminderBubble::dismissRequested, this, [this] { m_bubble.close(true); });
}

void ReminderPresentation::keepWaiting(const Notice& notice) {
    std::erase_if(m_waiting, [&notice](const Notice& waiting) { return waiting.text == notice.text; });
    m_waiting.push_back(notice);
    if (m_waiting.size() > waitingNoticesMost) {
        const auto plain =
            std::ranges::find_if(m_waiting, [](const Notice& waiting) { return !waiting.important; });
        m_waiting.erase(plain != m_waiting.end() ? plain : m_waiting.begin());
    }
}

void ReminderPresentation::showToast(const QString& text, const QString& symbol, bool important) {
    if (isReminderUp()) {
        keepWaiting(Notice{text, symbol, important});
        return;
    }
    if (m_bubble.isShown() && m_kind == BubbleKind::toast && m_toast && m_toast->important) {
        // An important notice is read to its end: the next one waits its turn, unless it is the same.
        if (m_toast->text != text) {
            keepWaiting(Notice{text, symbol, important});
        }
        return;
    }
    if (!m_hooks.isMainPanelVisible()) {
        m_bubble.show(BubbleContent{QStringLiteral("ToastView"),
                                    {{QStringLiteral("text"), text}, {QStringLiteral("symbol"), symbol}},
                                    nullptr},
                      m_hooks.anchor(), important ? importantToastSeconds : toastSeconds, false);
        if (m_bubble.panel()) {
            m_kind = BubbleKind::toast;
            m_toast = Notice{text, symbol, important};
        } else {
            // Nothing to hang it from yet (a Wayland session whose screen is not known at launch): it waits
            // for the status item's place or a screen, and comes up then.
            keepWaiting(Notice{text, symbol, important});
        }
        return;
    }
    if (!important) {
        return;
    }
    emit mainPanelCloseRequested();
    later(toastRetryDelay, [this, text, symbol] { showToast(text, symbol, true); });
}

void ReminderPresentation::showWaitingNotices() {
    // One at a time, each after the bubble before it closed, and never over the panel the user opened (an
    // important one would close it).
    if (m_waiting.empty() || m_bubble.isShown() || m_hooks.isMainPanelVisible() ||
        m_hooks.anchor().isEmpty()) {
        return;
    }
    const Notice next = m_waiting.front();
    m_waiting.pop_front();
    showToast(next.text, next.symbol, next.important);
}

void ReminderPresentation::closeBubbleOnTaskChange() {
    const std::optional<QString> id = runningTaskId(m_tracker);
    if (id == m_runningTaskId) {
        return;
    }
    m_runningTaskId = id;
    // A question about one task never stays after the running task changed or stopped, whoever changed it.
    if (isReminderUp()) {
        m_bubble.close(true);
    }
}

} // namespace tavril
