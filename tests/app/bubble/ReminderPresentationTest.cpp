/*
 * These tests drive a ReminderPresentation against a faked world, with settings, tracker, clock
 * and scheduler moved by hand, and check which bubble is on screen at a given moment. A test
 * raises a reminder or a notice, advances the scheduler, then reads the last fake surface, the
 * recorded sounds and the fixture's log of signals. The fixture also stands in for the main panel:
 * the presentation's requests flip a flag which the presentation then reads back through a hook.
 * Between them the cases pin down who wins when a reminder, a notice and the panel compete, how
 * long each bubble stays, and what an answer does to the tracker.
 */
#include "BubbleTestSupport.h"
#include "features/reminders/ReminderBubble.h"

#include <gtest/gtest.h>

namespace tavril {
namespace {

using namespace std::chrono_literals;
using testing::activePrompt;
using testing::FakeSurfaces;
using testing::idlePrompt;
using testing::RecordingSound;
using testing::TrackerWorld;
using Kind = ReminderPresentation::BubbleKind;

// Holds one presentation wired to fakes. A test changes the anchor or the panel flag directly, and
// the presentation sees the change the next time it asks its hooks, so nothing has to be set up
// again.
class Presentation : public ::testing::Test {
protected:
    // The free area is the same 1440 by 900 rectangle for whatever anchor is asked about, so
    // placement in these tests depends on the anchor alone.
    Presentation()
        : presentation(world.tracker, world.settings, world.clock, world.scheduler, sound, surfaces.factory(),
                       [](const QRectF&) { return QRectF(0, 0, 1440, 900); }) {
        ReminderPresentation::Hooks hooks;
        // Read on each call rather than copied once, which lets a test move the status item, or
        // take its place away with an empty rectangle, in the middle of a scenario.
        hooks.anchor = [this] { return anchor; };
        hooks.isMainPanelVisible = [this] { return panelOpen; };
        presentation.setHooks(hooks);
        // Clearing the flag matters as much as the log entry: an important notice asks for the
        // panel to close and tries again later, and if the flag stayed true the retry would find
        // the panel still open and ask once more.
        QObject::connect(&presentation, &ReminderPresentation::mainPanelCloseRequested, [this] {
            calls.append(QStringLiteral("close panel"));
            panelOpen = false;
        });
        // The mirror of the close handler: after this the presentation finds the panel open, which
        // holds back the notices that are waiting.
        QObject::connect(&presentation, &ReminderPresentation::mainPanelRequested, [this] {
            calls.append(QStringLiteral("show main"));
            panelOpen = true;
        });
        // The log entry tells whether a bubble still existed at the moment of the signal, so a
        // test can check the order of closing and completing and not just that both happened.
        QObject::connect(&presentation, &ReminderPresentation::completeCurrentRequested, [this] {
            calls.append(QStringLiteral("complete ") + (presentation.bubble().panel() ? "(bubble up)" : ""));
        });
    }

    // Looks only at the surface made last, and gives null when there is none or it is no longer
    // visible. Tests dereference the result only where a bubble must be up.
    testing::FakeSurface* shown() const {
        auto* surface = surfaces.last();
        return surface && surface->visible ? surface : nullptr;
    }
    // An empty string stands for nothing on screen, which lets the table of cases further down
    // compare bubbles and their absence in the same way.
    QString shownView() const { return shown() ? shown()->content.viewType : QString(); }

    // The presentation is built from the world, the sound and the surfaces, so these three must be
    // declared before it: members are constructed in the order of declaration and destroyed in
    // reverse.
    TrackerWorld world;
    RecordingSound sound;
    FakeSurfaces surfaces;
    ReminderPresentation presentation;
    // The centre lies at x = 700 + 40 / 2 = 720. An empty rectangle in its place means the status
    // item has nowhere to hang a bubble.
    QRectF anchor{700, 0, 40, 24};
    bool panelOpen = false;
    QStringList calls;
};

TEST_F(Presentation, AReminderClosesThePanelComesUpInteractiveAndPlaysTink) {
    // An open panel and a bubble do not share the screen. The reminder asks for the panel to close
    // and comes up within the same call, without the delayed retry that an important notice goes
    // through.
    panelOpen = true;
    EXPECT_TRUE(presentation.showReminder(activePrompt()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("close panel")});
    EXPECT_EQ(shownView(), QStringLiteral("ReminderBubbleView"));
    EXPECT_TRUE(shown()->interactive);
    EXPECT_EQ(presentation.bubbleKind(), Kind::reminder);
    EXPECT_TRUE(presentation.isReminderUp());
    EXPECT_TRUE(presentation.isBusy());
    // Asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0], AlertSound::tink);
    ASSERT_TRUE(presentation.currentReminder());
    EXPECT_EQ(presentation.currentReminder()->prompt(), activePrompt());
}

TEST_F(Presentation, OnlyAReminderThatCameUpIsTold) {
    int told = 0;
    QObject::connect(&presentation, &ReminderPresentation::reminderShown, [&told] { ++told; });
    // A notice uses the same bubble but must not count as a reminder shown.
    presentation.showToast(QStringLiteral("n"), QStringLiteral("info-circle"), false);
    EXPECT_EQ(told, 0);
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    EXPECT_EQ(told, 1);
    // Refused while one is up, and with no place on screen.
    EXPECT_FALSE(presentation.showReminder(idlePrompt()));
    // Takes the first reminder away, so that the refusal below can only come from the missing
    // anchor.
    presentation.bubble().close(false);
    anchor = QRectF();
    EXPECT_FALSE(presentation.showReminder(activePrompt()));
    EXPECT_EQ(told, 1);
}

TEST_F(Presentation, TheBubbleFollowsTheStatusItemWhereverItNowStands) {
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    // The new centre is 900 + 40 / 2 = 920. The placement gives the arrow relative to the frame's
    // left edge, so the two are added before comparing with the screen position.
    anchor = QRectF(900, 0, 40, 24);
    presentation.followAnchor();
    const std::optional<BubblePlacement>& placed = presentation.bubble().lastPlacement();
    ASSERT_TRUE(placed);
    // The arrow's tip under the anchor's centre.
    EXPECT_DOUBLE_EQ(placed->frame.left() + placed->arrowX, 920);
    EXPECT_TRUE(presentation.isReminderUp());
}

TEST_F(Presentation, ASecondReminderIsRefusedAndChangesNothing) {
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    EXPECT_FALSE(presentation.showReminder(idlePrompt()));
    // One surface and one sound in all: the refusal comes before anything is created or played, so
    // the reminder already up is not disturbed.
    EXPECT_EQ(surfaces.made.size(), 1u);
    EXPECT_EQ(sound.played.size(), 1u);
    EXPECT_TRUE(presentation.isReminderUp());
}

TEST_F(Presentation, AReminderReplacesANoticeAtOnce) {
    presentation.showToast(QStringLiteral("Desde ClickUp: X"), QStringLiteral("arrow-repeat"), false);
    // Kept aside because the last surface is another one once the reminder is up.
    auto* notice = surfaces.last();
    EXPECT_EQ(presentation.bubbleKind(), Kind::toast);
    EXPECT_TRUE(presentation.showReminder(activePrompt()));
    // The notice is hidden outright; an answered reminder fades out instead.
    EXPECT_EQ(notice->log.last(), QStringLiteral("hide"));
    EXPECT_EQ(presentation.bubbleKind(), Kind::reminder);
    // The one sound belongs to the reminder, so the notice before it was silent.
    EXPECT_EQ(sound.played.size(), 1u);
}

TEST_F(Presentation, ReminderClosesAfterTheLargerOfTenSecondsAndTheSetting) {
    struct Case {
        int setting;
        double expected;
    };
    // Zero or less means the reminder does not close by itself, and a positive setting is raised
    // to at least ten: 5 gives 10, while 90 stays 90.
    for (const Case c : {Case{0, 0}, Case{-5, 0}, Case{5, 10}, Case{10, 10}, Case{90, 90}}) {
        EXPECT_DOUBLE_EQ(ReminderPresentation::reminderDismissSeconds(c.setting), c.expected) << c.setting;
    }

    // A setting of 5 becomes 10 seconds, so the reminder is still up at 9999 ms and gone one
    // millisecond later.
    world.settings.setBubbleAutoDismissSeconds(5);
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    world.scheduler.advance(9999ms);
    EXPECT_TRUE(presentation.isReminderUp());
    world.scheduler.advance(1ms);
    EXPECT_FALSE(presentation.isReminderUp());
    EXPECT_FALSE(presentation.bubbleKind());
    // A reminder that times out has to release the blocker as well, just as if it had been
    // answered.
    EXPECT_FALSE(presentation.blocker().isBlocking());

    // With 0 no closing is scheduled, and an hour later the reminder still waits for an answer.
    world.settings.setBubbleAutoDismissSeconds(0);
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    world.scheduler.advance(3600s);
    EXPECT_TRUE(presentation.isReminderUp());
}

TEST_F(Presentation, WithoutAPlaceOnScreenNothingComesUp) {
    anchor = QRectF();
    EXPECT_FALSE(presentation.showReminder(activePrompt()));
    EXPECT_FALSE(presentation.bubbleKind());
    // The sound must not come before the check for a place, or the user would hear a reminder that
    // cannot be seen.
    EXPECT_TRUE(sound.played.empty());
    presentation.showToast(QStringLiteral("x"), QStringLiteral("info-circle"), false);
    EXPECT_FALSE(presentation.bubbleKind());
}

// Notices told before the status item has anywhere to hang them (a Wayland session at launch) wait for a
// place, then come up one after the other, in the order told.
TEST_F(Presentation, NoticesWithNowhereToHangWaitForAPlace) {
    anchor = QRectF();
    const QString wayland = QStringLiteral("Tavrilon se abre en Wayland");
    const QString damaged = QStringLiteral("El historial no se pudo leer");
    presentation.showToast(wayland, QStringLiteral("exclamation-triangle"), true);
    presentation.showToast(damaged, QStringLiteral("exclamation-triangle"), true);
    EXPECT_EQ(shownView(), QString());
    // Both ways of bringing up waiting notices are tried while there is still no place. Neither
    // may show or lose a notice, since both are expected below.
    presentation.followAnchor();
    presentation.showWaitingNotices();
    EXPECT_EQ(shownView(), QString());

    // Once the anchor has a place, following it is enough to bring up the first notice; no
    // separate call for the waiting ones is needed.
    anchor = QRectF(700, 0, 40, 24);
    presentation.followAnchor();
    ASSERT_EQ(shownView(), QStringLiteral("ToastView"));
    EXPECT_EQ(shown()->content.properties.value(QStringLiteral("text")).toString(), wayland);
    EXPECT_EQ(presentation.bubbleKind(), Kind::toast);
    // The first notice stays its full important time, then a short pause passes before the next.
    // Advancing by the sum lands on the moment the second comes up.
    world.scheduler.advance(
        std::chrono::milliseconds(qRound64(ReminderPresentation::importantToastSeconds * 1000)) +
        ReminderPresentation::waitingNoticeDelay);
    ASSERT_EQ(shownView(), QStringLiteral("ToastView"));
    EXPECT_EQ(shown()->content.properties.value(QStringLiteral("text")).toString(), damaged);
}

TEST_F(Presentation, NoticesFollowThePanelAndTheReminderRules) {
    // One row for each combination tried. The panel and the reminder are never both up, because
    // raising a reminder closes the panel.
    struct Case {
        const char* name;
        bool reminderUp;
        bool panelOpen;
        bool important;
        // What is on screen right after the call, and 0.2 s later.
        const char* now;
        const char* later;
        bool panelClosed;
    };
    const Case cases[] = {
        {"panel closed", false, false, false, "ToastView", "ToastView", false},
        {"panel closed, important", false, false, true, "ToastView", "ToastView", false},
        {"panel open", false, true, false, "", "", false},
        {"panel open, important", false, true, true, "", "ToastView", true},
        {"reminder up", true, false, false, "ReminderBubbleView", "ReminderBubbleView", false},
        {"reminder up, important", true, false, true, "ReminderBubbleView", "ReminderBubbleView", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so a bubble left by the previous row has to go first, or it
        // would have a reminder refused.
        presentation.bubble().close(false);
        world.settings.setBubbleAutoDismissSeconds(0);
        if (c.reminderUp) {
            ASSERT_TRUE(presentation.showReminder(activePrompt()));
        }
        // Set after the reminder is raised, since raising it with the panel open would flip the
        // flag back. The log is cleared next, so that it holds only what the notice asks for.
        panelOpen = c.panelOpen;
        calls.clear();
        presentation.showToast(QStringLiteral("Completada: X"), QStringLiteral("check-circle-fill"),
                               c.important);
        EXPECT_EQ(shownView(), QLatin1String(c.now));
        // Long enough for the retry of an important notice that found the panel open: in that row
        // the screen is empty at first and the notice is there 0.2 s later.
        world.scheduler.advance(200ms);
        EXPECT_EQ(shownView(), QLatin1String(c.later));
        EXPECT_EQ(calls.contains(QStringLiteral("close panel")), c.panelClosed);
        // Unlike a reminder, which is interactive, a notice takes no input.
        if (QLatin1String(c.later) == QLatin1String("ToastView")) {
            EXPECT_FALSE(shown()->interactive);
            EXPECT_EQ(presentation.bubbleKind(), Kind::toast);
        }
    }
}

TEST_F(Presentation, NoticesThatCameWhileAReminderWaitedComeUpOneByOneAfterTheAnswer) {
    world.startRunning(QStringLiteral("a"), 40, 30);
    // Without a time limit the reminder can only go by the answer given below, however far the
    // scheduler is advanced.
    world.settings.setBubbleAutoDismissSeconds(0);
    const auto noticeText = [this] {
        return shown()->content.properties.value(QStringLiteral("text")).toString();
    };
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    // Emptied here so that the final check covers only what happens after the reminder came up.
    calls.clear();
    presentation.showToast(QStringLiteral("No se pudo guardar el registro: disco lleno."),
                           QStringLiteral("exclamation-triangle"), true);
    presentation.showToast(QStringLiteral("uno"), QStringLiteral("info-circle"), false);
    presentation.showToast(QStringLiteral("dos"), QStringLiteral("info-circle"), false);
    // Telling it again moves it to the end instead of adding a copy: the queue goes from failure,
    // uno, dos to failure, dos, uno.
    presentation.showToast(QStringLiteral("uno"), QStringLiteral("info-circle"), false);
    // A fourth entry is one too many. The oldest plain notice, now dos, is dropped, which leaves
    // failure, uno, tres in that order.
    presentation.showToast(QStringLiteral("tres"), QStringLiteral("info-circle"), false);
    world.scheduler.advance(1s);
    EXPECT_EQ(shownView(), QStringLiteral("ReminderBubbleView"));

    // "Cambiar" opens the panel: what waited does not close it, and comes once the user closed it.
    presentation.currentReminder()->switchTask();
    // Covers the 150 ms between the answer and the request for the panel, and also gives the
    // waiting notices time to come up wrongly.
    world.scheduler.advance(1s);
    ASSERT_TRUE(panelOpen);
    EXPECT_EQ(shown(), nullptr);
    // Here the test plays the user closing the panel. Changing the flag tells the presentation
    // nothing, hence the explicit call that follows.
    panelOpen = false;
    presentation.showWaitingNotices();
    // Three at the most: the failure kept over the oldest plain one, the repeated one in its latest place,
    // each for its own time.
    ASSERT_EQ(shownView(), QStringLiteral("ToastView"));
    EXPECT_EQ(noticeText(), QStringLiteral("No se pudo guardar el registro: disco lleno."));
    // Eight seconds for the important notice, then the pause between waiting ones.
    world.scheduler.advance(8s + ReminderPresentation::waitingNoticeDelay);
    ASSERT_EQ(shownView(), QStringLiteral("ToastView"));
    EXPECT_EQ(noticeText(), QStringLiteral("uno"));
    // A notice of the moment goes first; the waiting one follows it.
    presentation.showToast(QStringLiteral("ahora"), QStringLiteral("info-circle"), false);
    EXPECT_EQ(noticeText(), QStringLiteral("ahora"));
    // Four seconds for the plain notice and the pause. The one it replaced, uno, does not return;
    // the queue goes on with tres.
    world.scheduler.advance(4s + ReminderPresentation::waitingNoticeDelay);
    ASSERT_EQ(shownView(), QStringLiteral("ToastView"));
    EXPECT_EQ(noticeText(), QStringLiteral("tres"));
    world.scheduler.advance(4s + ReminderPresentation::waitingNoticeDelay);
    EXPECT_EQ(shown(), nullptr);
    // Notices that had to wait give way to the panel, even the important one, which would ask for
    // it to close if told directly.
    EXPECT_FALSE(calls.contains(QStringLiteral("close panel")));
}

TEST_F(Presentation, AFailureToldWhileAReminderWaitsComesUpWhenTheReminderIsAnswered) {
    world.startRunning(QStringLiteral("a"), 40, 30);
    world.settings.setBubbleAutoDismissSeconds(0);
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    presentation.showToast(QStringLiteral("No se pudo guardar el registro: disco lleno."),
                           QStringLiteral("exclamation-triangle"), true);
    presentation.currentReminder()->confirm();
    // The waiting notice does not come in the same instant as the answer; the pause also applies
    // between a reminder and the first notice after it.
    world.scheduler.advance(ReminderPresentation::waitingNoticeDelay);
    ASSERT_EQ(shownView(), QStringLiteral("ToastView"));
    EXPECT_EQ(shown()->content.properties.value(QStringLiteral("text")).toString(),
              QStringLiteral("No se pudo guardar el registro: disco lleno."));
    // Its eight seconds run from when it appeared, not from when it was told behind the reminder.
    world.scheduler.advance(8s);
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(Presentation, NoticesStayFourSecondsOrEightWhenImportant) {
    for (const bool important : {false, true}) {
        presentation.showToast(QStringLiteral("n"), QStringLiteral("info-circle"), important);
        const auto stays = important ? 8000ms : 4000ms;
        // Stops one millisecond short, so both sides of the limit are checked: 3999 and 4000 ms
        // for a plain notice, 7999 and 8000 ms for an important one.
        world.scheduler.advance(stays - 1ms);
        EXPECT_TRUE(presentation.bubble().isShown()) << important;
        world.scheduler.advance(1ms);
        EXPECT_FALSE(presentation.bubble().isShown()) << important;
        EXPECT_FALSE(presentation.bubbleKind());
    }
}

TEST_F(Presentation, ASecondNoticeReplacesTheFirstAndStartsItsOwnTime) {
    presentation.showToast(QStringLiteral("uno"), QStringLiteral("info-circle"), false);
    world.scheduler.advance(3s);
    presentation.showToast(QStringLiteral("dos"), QStringLiteral("info-circle"), false);
    EXPECT_EQ(surfaces.made[0]->log.last(), QStringLiteral("hide"));
    // Six seconds in, the first notice's limit of four has passed. If its timer were still alive
    // it would have closed the second, which is due to stay until second 3 + 4 = 7.
    world.scheduler.advance(3s);
    EXPECT_TRUE(presentation.bubble().isShown());
    EXPECT_EQ(shown()->content.properties.value(QStringLiteral("text")).toString(), QStringLiteral("dos"));
    world.scheduler.advance(1s);
    EXPECT_FALSE(presentation.bubble().isShown());
}

// Two important notices told at once (at start-up: the session is Wayland, the history was damaged) are both
// read: the second, and a plain one after it, wait for the first to go; the same notice again adds nothing.
TEST_F(Presentation, NoticesToldWhileAnImportantOneIsUpWaitTheirTurn) {
    const QString wayland = QStringLiteral("Tavrilon se abre en Wayland");
    const QString damaged = QStringLiteral("El historial no se pudo leer");
    const QString plain = QStringLiteral("Parado en ClickUp: X");
    presentation.showToast(wayland, QStringLiteral("exclamation-triangle"), true);
    presentation.showToast(damaged, QStringLiteral("exclamation-triangle"), true);
    // The same text is on screen at this moment, so it is not queued behind the damaged history
    // either.
    presentation.showToast(wayland, QStringLiteral("exclamation-triangle"), true);
    presentation.showToast(plain, QStringLiteral("arrow-repeat"), false);
    // Gives an empty string when nothing is up, so a failed step shows as a wrong text instead of
    // a null dereference.
    const auto text = [&] {
        return shown() ? shown()->content.properties.value(QStringLiteral("text")).toString() : QString();
    };
    const auto seconds = [](double s) { return std::chrono::milliseconds(qRound64(s * 1000)); };
    EXPECT_EQ(text(), wayland);
    // One millisecond before its end the first notice still stands: none of the three told after
    // it cut it short.
    world.scheduler.advance(seconds(ReminderPresentation::importantToastSeconds) - 1ms);
    EXPECT_EQ(text(), wayland);
    world.scheduler.advance(1ms + ReminderPresentation::waitingNoticeDelay);
    EXPECT_EQ(text(), damaged);
    world.scheduler.advance(seconds(ReminderPresentation::importantToastSeconds) +
                            ReminderPresentation::waitingNoticeDelay);
    EXPECT_EQ(text(), plain);
    // After the plain notice nothing follows, which shows that the repeated first one left no
    // entry in the queue.
    world.scheduler.advance(seconds(ReminderPresentation::toastSeconds) +
                            ReminderPresentation::waitingNoticeDelay);
    EXPECT_FALSE(presentation.bubble().isShown());
}

TEST_F(Presentation, TheRetriedNoticeLosesToAReminderThatCameMeanwhile) {
    panelOpen = true;
    // Asks for the panel to close, which the fixture does at once, and leaves a retry pending. No
    // surface is made yet.
    presentation.showToast(QStringLiteral("Parado en ClickUp: X"), QStringLiteral("info-circle"), true);
    world.settings.setBubbleAutoDismissSeconds(0);
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    world.scheduler.advance(200ms);
    EXPECT_EQ(shownView(), QStringLiteral("ReminderBubbleView"));
    // The single surface is the reminder's: the retry gave up before creating one of its own.
    EXPECT_EQ(surfaces.made.size(), 1u);
}

TEST_F(Presentation, TheRetriedNoticeClosesAPanelOpenedAgainMeanwhile) {
    panelOpen = true;
    presentation.showToast(QStringLiteral("n"), QStringLiteral("info-circle"), true);
    // The first request has already cleared the flag; setting it again plays a user who reopens
    // the panel before the retry.
    panelOpen = true;
    calls.clear();
    // The first retry finds the panel open, asks for it to close and puts the notice off again.
    // Only the second one, 200 ms later, shows it.
    world.scheduler.advance(200ms);
    EXPECT_EQ(calls, QStringList{QStringLiteral("close panel")});
    world.scheduler.advance(200ms);
    EXPECT_EQ(shownView(), QStringLiteral("ToastView"));
}

TEST_F(Presentation, AnswersCallTheTrackerAndCloseTheBubble) {
    world.startRunning(QStringLiteral("a"), 40, 30);
    // Keeps the reminders from closing by themselves, so a closed bubble below is the work of the
    // answer.
    world.settings.setBubbleAutoDismissSeconds(0);

    // Still on it: confirmed now, bubble faded.
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    presentation.currentReminder()->confirm();
    EXPECT_EQ(world.tracker.current()->lastConfirmedAt, world.clock.now());
    EXPECT_EQ(surfaces.last()->log.last(), QStringLiteral("fade out"));
    EXPECT_FALSE(presentation.bubbleKind());

    // Not now: only closes.
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    presentation.currentReminder()->dismiss();
    EXPECT_FALSE(presentation.bubble().isShown());
    EXPECT_TRUE(world.tracker.isRunning());

    // Complete: the bubble goes first, then the completion (so its notice is not dropped).
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    // Cleared after the reminder is up, so the log holds only what the answer sends.
    calls.clear();
    presentation.currentReminder()->complete();
    // Nothing after the space means that the panel was already gone when the signal arrived. Sent
    // earlier, the entry would end in (bubble up).
    EXPECT_EQ(calls, QStringList{QStringLiteral("complete ")});

    // Stop: stopped at now.
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    presentation.currentReminder()->stop();
    EXPECT_FALSE(world.tracker.isRunning());
    EXPECT_FALSE(presentation.bubble().isShown());
    const QList<TimeEntry> entries = world.store.entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().end, world.clock.now());
}

TEST_F(Presentation, LeavingTheTimeSinceOutStopsAtTheLastConfirmation) {
    world.startRunning(QStringLiteral("a"), 40, 30);
    // Read before answering, because the answer ends the running entry that carries this time.
    const QDateTime confirmed = *world.tracker.current()->lastConfirmedAt;
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    presentation.currentReminder()->stopAtLastConfirmation();
    EXPECT_FALSE(world.tracker.isRunning());
    // The entry ends at the confirmation, not at the present moment, so the time since then is not
    // counted.
    EXPECT_EQ(world.store.entries().last().end, confirmed);
    EXPECT_FALSE(presentation.bubble().isShown());
}

TEST_F(Presentation, SwitchingConfirmsAndOpensThePanelAfterTheFade) {
    world.startRunning(QStringLiteral("a"), 40, 30);
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    calls.clear();
    presentation.currentReminder()->switchTask();
    EXPECT_EQ(world.tracker.current()->lastConfirmedAt, world.clock.now());
    EXPECT_FALSE(presentation.bubble().isShown());
    // The confirmation and the closing are immediate, but the request for the panel waits 150 ms:
    // nothing at 149, the signal at 150.
    world.scheduler.advance(149ms);
    EXPECT_TRUE(calls.isEmpty());
    world.scheduler.advance(1ms);
    EXPECT_EQ(calls, QStringList{QStringLiteral("show main")});
}

TEST_F(Presentation, PickingATaskFromAnIdleReminderOpensThePanel) {
    ASSERT_TRUE(presentation.showReminder(idlePrompt()));
    calls.clear();
    presentation.currentReminder()->switchTask();
    // With no task running there is nothing to confirm, and the answer must not start one; the
    // user picks it in the panel.
    EXPECT_FALSE(world.tracker.isRunning());
    world.scheduler.advance(150ms);
    EXPECT_EQ(calls, QStringList{QStringLiteral("show main")});
}

TEST_F(Presentation, AChangeOfRunningTaskClosesAReminderButNotANotice) {
    world.startRunning(QStringLiteral("a"), 40, 30);
    ASSERT_TRUE(presentation.showReminder(activePrompt()));
    // A confirmation keeps the task: the reminder stays.
    world.tracker.confirm();
    EXPECT_TRUE(presentation.isReminderUp());
    // The tracker is changed directly here, not through an answer, so the closing comes from the
    // presentation watching which task runs. A question about task a makes no sense once b is
    // running.
    world.tracker.start(testing::bubbleTask(QStringLiteral("b")), EntryOrigin::hotkey, ChangeCause::remote);
    EXPECT_FALSE(presentation.bubble().isShown());
    EXPECT_FALSE(presentation.bubbleKind());

    presentation.showToast(QStringLiteral("n"), QStringLiteral("info-circle"), false);
    // Stopping changes the running task too, but a notice does not ask about it and so stays for
    // its own time.
    world.tracker.stop(world.clock.now(), ChangeCause::local);
    EXPECT_TRUE(presentation.bubble().isShown());
}

TEST_F(Presentation, AnswersOfAGonePresentationDoNothing) {
    // A presentation of its own, on the heap, so that the test can destroy it while the surfaces
    // and the tracker live on.
    auto presentationOwned = std::make_unique<ReminderPresentation>(
        world.tracker, world.settings, world.clock, world.scheduler, sound, surfaces.factory(),
        [](const QRectF&) { return QRectF(0, 0, 1440, 900); });
    ReminderPresentation::Hooks hooks;
    hooks.anchor = [this] { return anchor; };
    presentationOwned->setHooks(hooks);
    world.startRunning(QStringLiteral("a"), 40, 30);
    ASSERT_TRUE(presentationOwned->showReminder(activePrompt()));
    // The window keeps its presenter; the presentation goes.
    auto keep = surfaces.last()->content.presenter;
    // A plain pointer into what keep owns, so it stays valid after the presentation is destroyed,
    // for as long as keep is in scope.
    auto* reminder = qobject_cast<ReminderBubble*>(keep.get());
    ASSERT_TRUE(reminder);
    const auto confirmedBefore = world.tracker.current()->lastConfirmedAt;
    // Moves the time on, so that a confirmation which still reached the tracker would store a
    // different value and be noticed.
    world.clock.advance(60s);
    presentationOwned.reset();
    // Must neither crash nor confirm: the bubble outlives the object that would have handled its
    // answer.
    reminder->confirm();
    EXPECT_EQ(world.tracker.current()->lastConfirmedAt, confirmedBefore);
}

} // namespace
} // namespace tavril
