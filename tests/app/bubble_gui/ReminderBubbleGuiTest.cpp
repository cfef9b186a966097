/*
 * Shows reminders and notices in real Qt Quick windows and checks what comes out: pixels, window
 * flags, texts, clicks, keys and accessible names. The fixture loads an ordinary window and builds
 * a ReminderPresentation over a test tracker, settings, clock, scheduler and sound; a test then
 * shows a prompt or a toast and reaches its window through bubbleWindow(). Two kinds of time run
 * side by side. Fades take real time in the event loop, so tests wait for them with settle() or
 * qWaitFor, while the shake, the live texts and a notice's closing move when the test advances its
 * scheduler.
 */
#include "../bubble/BubbleTestSupport.h"
#include "HelpTexts.h"
#include "QuickTestSupport.h"
#include "features/design/Design.h"
#include "features/reminders/BubbleWindow.h"
#include "features/reminders/ReminderBubble.h"
#include "platform/DisplayPlatform.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tavril {
namespace {

using namespace std::chrono_literals;
using testing::activePrompt;
using testing::idlePrompt;
using testing::QuickTest;
using testing::RecordingSound;
using testing::TrackerWorld;

// An ordinary window of the application (reports, settings) standing by while a reminder comes.
const QByteArray kOtherWindow = R"(
import QtQuick
import QtQuick.Window

Window {
    id: other
    property int clicks: 0
    width: 300
    height: 200
    color: "white"
    MouseArea {
        objectName: "otherArea"
        anchors.fill: parent
        onClicked: other.clicks++
    }
}
)";

// The order of the members matters: presentation is built from world and sound and declared after
// them, so even without TearDown it would be destroyed before them.
class ReminderOnScreen : public QuickTest {
protected:
    void SetUp() override {
        // A failed load ends SetUp here and gtest skips the test body, but TearDown still runs;
        // its reset() on an empty pointer does nothing.
        ASSERT_TRUE(host().load(kOtherWindow)) << host().errors().toStdString();
        presentation = std::make_unique<ReminderPresentation>(
            world.tracker, world.settings, world.clock, world.scheduler, sound,
            BubblePanelController::quickSurfaces(host().engine()));
        ReminderPresentation::Hooks hooks;
        // A fixed anchor, 40 by 24 at x 300, makes placement predictable: its bottom edge is at 24
        // and the tests expect the bubble's window at y 26.
        hooks.anchor = [] { return QRectF(300, 0, 40, 24); };
        presentation->setHooks(hooks);
        // Keeps a reminder from dismissing itself while a test advances the scheduler, by as much
        // as 60 s in the test of the live link.
        world.settings.setBubbleAutoDismissSeconds(0);
    }
    void TearDown() override {
        // The presentation's surfaces were made with the host's QML engine, so they go before the
        // base class tears its part down.
        presentation.reset();
        QuickTest::TearDown();
    }

    // Gives null when there is no panel or the panel is of another type, so tests assert the
    // result before using it. Ask again after showing something new instead of keeping the old
    // pointer.
    BubbleWindow* bubbleWindow() const { return dynamic_cast<BubbleWindow*>(presentation->bubble().panel()); }

    // Lets the fades run their course (animations, not waiting on the services' time).
    static void settle(QQuickWindow* window) {
        // Real time, which lets the event loop run the animations; the frame awaited afterwards
        // makes a following grab show their end state.
        QTest::qWait(300);
        testing::waitForFrame(window);
    }

    TrackerWorld world;
    RecordingSound sound;
    std::unique_ptr<ReminderPresentation> presentation;
};

// Answered just before quitting: the dimming is fading out when the blocker goes, and goes with it instead of
// waiting for a fade that will never run (it held itself until then, and was never freed).
TEST_F(ReminderOnScreen, ADimmingStillFadingOutGoesWithItsBlocker) {
    // The arguments agree with the prompt below: 40 and 10 minutes here, 2400 and 600 seconds
    // there.
    world.startRunning(QStringLiteral("a"), 40, 10);
    ASSERT_TRUE(presentation->showReminder(activePrompt(2400, 600)));
    // A QPointer turns null when its object is destroyed, which is how the test sees the overlay
    // go without owning it.
    const QPointer<QObject> dimming = presentation->blocker().overlayFor(window());
    ASSERT_TRUE(dimming);
    presentation->blocker().deactivate();
    ASSERT_TRUE(dimming) << "fading out";

    // No event loop runs between this line and the check, so the overlay has to be destroyed
    // within reset() itself; a deletion merely posted for later would leave the pointer set.
    presentation.reset();
    EXPECT_FALSE(dimming);
}

// Follows one reminder from showing to answer, and the steps build on each other: the click on the
// dimmed window is what gives the bubble the keyboard, and the Return key then needs that focus.
TEST_F(ReminderOnScreen, DimsTheOtherWindowsAndAnswersOnReturn) {
    world.startRunning(QStringLiteral("a"), 40, 10);
    ASSERT_TRUE(presentation->showReminder(activePrompt(2400, 600)));
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(bubble->content()) << bubble->errors().toStdString();
    EXPECT_TRUE(bubble->window()->isVisible());
    EXPECT_TRUE(bubble->window()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(bubble->window()->flags().testFlag(Qt::WindowTransparentForInput));
    // Exactly 320 wide with the 1-point margins; taller than its arrow.
    EXPECT_EQ(bubble->window()->width(), 322);
    EXPECT_GT(bubble->window()->height(), 100);
    EXPECT_EQ(bubble->window()->y(), 26);

    // The other window is dimmed; the bubble is not.
    ASSERT_EQ(presentation->blocker().coveredWindows(), QList<QWindow*>{window()});
    // Both windows have to finish fading before the grabs, or the grey level and the arrow's
    // colours would be taken halfway.
    settle(window());
    settle(bubble->window());
    const QImage dimmed = testing::grabWindow(window());
    // The window is plain white, so black laid over it at dimAlpha leaves 255 * (1 - dimAlpha);
    // the 3 levels of tolerance absorb rounding.
    EXPECT_NEAR(qGray(dimmed.pixel(150, 100)), 255 * (1 - ModalBlocker::dimAlpha), 3);
    EXPECT_FALSE(testing::grabToPng(bubble->window(), QStringLiteral("reminder-active")).isEmpty());
    // The arrow stands over the body's top edge where the status item is, and nowhere else.
    const QImage drawn = testing::grabWindow(bubble->window());
    // arrowX counts from the bubble's body, which starts 1 point inside the window, hence the
    // added 1. Forty points to the side is clear of the arrow: row 30 there is body, row 4 is
    // above it, while row 5 at the tip must already have the body's colour.
    const int tip = 1 + qRound(presentation->bubble().lastPlacement()->arrowX);
    const QRgb body = drawn.pixel(tip + 40, 30);
    EXPECT_EQ(drawn.pixel(tip, 5), body);
    EXPECT_NE(drawn.pixel(tip + 40, 4), body);
    EXPECT_FALSE(testing::grabToPng(window(), QStringLiteral("reminder-dimmed-window")).isEmpty());

    // A click on the dimmed window only shakes the bubble.
    const QPoint rest = bubble->window()->position();
    testing::clickItem(item(QStringLiteral("otherArea")));
    EXPECT_EQ(host().rootObject()->property("clicks").toInt(), 0);
    // Asserted, not just expected, because the next line reads the second element and would run
    // past the end of a shorter list.
    ASSERT_EQ(sound.played.size(), 2u);
    EXPECT_EQ(sound.played[1], AlertSound::funk);
    // Advancing by nothing still runs what is due at once, the first step of the shake: 10 points
    // to the left. Another 300 ms brings the bubble back to where it rested.
    world.scheduler.advance(0ms);
    EXPECT_EQ(bubble->window()->position(), rest - QPoint(10, 0));
    world.scheduler.advance(300ms);
    EXPECT_EQ(bubble->window()->position(), rest);
    // Closing the dimmed window is refused meanwhile.
    window()->close();
    EXPECT_TRUE(window()->isVisible());

    // The shake gave the bubble the keyboard: Return answers "Sí, sigo".
    ASSERT_TRUE(QTest::qWaitForWindowActive(bubble->window(), 2000));
    // Moves the clock away from the moment the reminder was shown, so lastConfirmedAt can equal
    // now() only if the key press itself confirmed.
    world.clock.advance(5s);
    testing::pressKey(bubble->window(), Qt::Key_Return);
    EXPECT_EQ(world.tracker.current()->lastConfirmedAt, world.clock.now());
    EXPECT_FALSE(presentation->isReminderUp());
    EXPECT_FALSE(presentation->blocker().isBlocking());
    settle(window());
    // The white window is back to nearly 255 once the dimming has faded; a leftover overlay would
    // keep it darker.
    EXPECT_GT(qGray(testing::grabWindow(window()).pixel(150, 100)), 250);
    EXPECT_FALSE(bubble->window()->isVisible());
    // The window takes clicks again.
    testing::clickItem(item(QStringLiteral("otherArea")));
    EXPECT_EQ(host().rootObject()->property("clicks").toInt(), 1);
}

// Nothing is started in the tracker, so there is no elapsed time to show and nothing to confirm or
// stop; those parts exist in the content but must be hidden.
TEST_F(ReminderOnScreen, IdleReminderOffersOnlyPickingATask) {
    ASSERT_TRUE(presentation->showReminder(idlePrompt()));
    BubbleWindow* bubble = bubbleWindow();
    // The message repeats the null check because it is evaluated when the assertion fails, and
    // that may be because bubble is null.
    ASSERT_TRUE(bubble && bubble->content()) << (bubble ? bubble->errors().toStdString() : "");
    settle(bubble->window());
    QQuickItem* content = bubble->content();
    EXPECT_FALSE(testing::findItem(content, QStringLiteral("reminderElapsed"))->isVisible());
    EXPECT_FALSE(testing::findItem(content, QStringLiteral("activeAnswers"))->isVisible());
    EXPECT_FALSE(testing::findItem(content, QStringLiteral("stopAtConfirmationLink"))->isVisible());
    EXPECT_TRUE(testing::findItem(content, QStringLiteral("idleAnswers"))->isVisible());
    EXPECT_FALSE(testing::grabToPng(bubble->window(), QStringLiteral("reminder-idle")).isEmpty());

    testing::clickItem(testing::findItem(content, QStringLiteral("dismissButton")));
    EXPECT_FALSE(presentation->isReminderUp());
}

TEST_F(ReminderOnScreen, LongMessagesWrapAndTheLinkReadsTheLiveTime) {
    // Last confirmed 6 minutes ago, while the prompt below carries 301 s, just over 5 minutes. The
    // link is expected to read 6, so its figure has to come from the tracker and not from the
    // prompt.
    world.startRunning(QStringLiteral("a"), 40, 6);
    ReminderPrompt prompt = activePrompt(2400, 301);
    prompt.message = QStringLiteral("¿Sigues con la revisión de los presupuestos del cliente grande de este "
                                    "trimestre, o ya has pasado a otra cosa?");
    ASSERT_TRUE(presentation->showReminder(prompt));
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content());
    settle(bubble->window());
    EXPECT_EQ(bubble->window()->width(), 322);
    auto* message = testing::findItem(bubble->content(), QStringLiteral("reminderMessage"));
    EXPECT_GT(message->property("lineCount").toInt(), 1);
    // Nothing is cut: the bubble holds the whole column.
    EXPECT_LE(message->mapToScene(QPointF(0, message->height())).y(), bubble->window()->height());
    auto* link = testing::findItem(bubble->content(), QStringLiteral("stopAtConfirmationText"));
    EXPECT_EQ(link->property("text").toString(), QStringLiteral("Lo dejé hace 6 min · descontar"));
    // No new prompt is shown: one minute on the scheduler alone must turn 6 min into 7.
    world.scheduler.advance(60s);
    EXPECT_EQ(link->property("text").toString(), QStringLiteral("Lo dejé hace 7 min · descontar"));
    EXPECT_FALSE(testing::grabToPng(bubble->window(), QStringLiteral("reminder-long")).isEmpty());
}

// The lowest edge, in the window, of the named parts of the bubble's content.
qreal lowestEdge(QQuickItem* content, const QStringList& names) {
    // Scene y grows downwards, so the largest value is the lowest edge. With nothing found the
    // result stays 0, which would satisfy the callers' upper limits; the expectation in the loop
    // is what reports the missing part.
    qreal lowest = 0;
    for (const QString& name : names) {
        QQuickItem* part = testing::findItem(content, name);
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(part && part->isVisible()) << name.toStdString();
        if (part) {
            lowest = std::max(lowest, part->mapToScene(QPointF(0, part->height())).y());
        }
    }
    return lowest;
}

TEST_F(ReminderOnScreen, TheBubbleHoldsEveryLineOfAWrappedQuestionAndFollowsItsContent) {
    const QStringList parts{QStringLiteral("confirmButton"), QStringLiteral("stopButton"),
                            QStringLiteral("stopAtConfirmationLink")};
    world.startRunning(QStringLiteral("a"), 40, 10);
    ReminderPrompt prompt = activePrompt(2400, 900);
    // A realistic task name makes the question run over four lines.
    prompt.message = QStringLiteral("¿Sigues con «Revisión de los presupuestos del cliente Construcciones y "
                                    "Reformas del Norte para el segundo trimestre de 2026, fase de "
                                    "licitación»?");
    ASSERT_TRUE(presentation->showReminder(prompt));
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content());
    QQuickWindow* window = bubble->window();
    auto* message = testing::findItem(bubble->content(), QStringLiteral("reminderMessage"));
    ASSERT_TRUE(message);
    // Measured once the question has wrapped, from the first frame on.
    EXPECT_GE(message->property("lineCount").toInt(), 3);
    // The 1 taken off is the window's bottom margin. This runs before settle() on purpose: the
    // height has to be right at once, not corrected after a few frames.
    EXPECT_LE(lowestEdge(bubble->content(), parts), window->height() - 1);
    const int top = window->y();
    settle(window);
    EXPECT_LE(lowestEdge(bubble->content(), parts), window->height() - 1);
    EXPECT_FALSE(testing::grabToPng(window, QStringLiteral("reminder-four-lines")).isEmpty());

    // Later changes of the content's height re-size the bubble, which stays hung where it was.
    const int tall = window->height();
    // Writing the property from C++ replaces any QML binding on it, so the short text stays and
    // the content shrinks.
    message->setProperty("text", QStringLiteral("¿Sigues?"));
    settle(window);
    EXPECT_LT(window->height(), tall);
    EXPECT_EQ(window->y(), top);
    EXPECT_LE(lowestEdge(bubble->content(), parts), window->height() - 1);
    // The stored placement has to follow the resize too, or anything positioned from it would use
    // the old height.
    EXPECT_EQ(presentation->bubble().lastPlacement()->frame.height(), window->height());
}

TEST_F(ReminderOnScreen, HoveringTheSymbolButtonsAndTheLinkShowsTheirHelp) {
    // No delay, so the help appears as soon as the pointer rests. The setting belongs to the class
    // and outlasts the test, which is why the last line sets it to 600.
    DesignStyle::setHelpDelay(0);
    world.startRunning(QStringLiteral("a"), 40, 10);
    ASSERT_TRUE(presentation->showReminder(activePrompt(2400, 900)));
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content());
    settle(bubble->window());
    const struct {
        const char* item;
        QString help;
    } cases[] = {
        {"completeButton", QStringLiteral("Ya la terminé: parar y marcarla como completada")},
        {"stopButton", QStringLiteral("Parar ahora")},
        {"stopAtConfirmationLink",
         QStringLiteral(
             "Para el contador en la última vez que confirmaste, sin contar el tiempo posterior.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing::hoverForHelp(testing::findItem(bubble->content(), QString::fromLatin1(c.item))),
                  c.help)
            << c.item;
    }
    EXPECT_FALSE(testing::grabToPng(bubble->window(), QStringLiteral("reminder-help")).isEmpty());
    DesignStyle::setHelpDelay(600);
}

// Runs both prompts through the same presentation, so each pass has to end with the bubble closed
// and the task stopped before the next begins.
TEST_F(ReminderOnScreen, TheDefaultAnswerIsFilledAndTheBubbleCastsAShadow) {
    const struct {
        ReminderPrompt prompt;
        const char* button;
    } cases[] = {{activePrompt(), "confirmButton"}, {idlePrompt(), "pickTaskButton"}};
    for (const auto& c : cases) {
        if (c.prompt.kind == ReminderPrompt::Kind::active) {
            world.startRunning(QStringLiteral("a"), 40, 10);
        }
        ASSERT_TRUE(presentation->showReminder(c.prompt));
        BubbleWindow* bubble = bubbleWindow();
        ASSERT_TRUE(bubble && bubble->content());
        EXPECT_FALSE(bubble->window()->flags().testFlag(Qt::NoDropShadowWindowHint));
        settle(bubble->window());
        QQuickItem* button = testing::findItem(bubble->content(), QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        const QImage image = testing::grabWindow(bubble->window());
        // Samples 4 points in from the left edge at mid-height, away from the label. mapToScene
        // gives logical points and the image has device pixels: at a ratio of 2, x 20 is read at
        // 40.
        const QPoint inside =
            (button->mapToScene(QPointF(4, button->height() / 2)) * image.devicePixelRatio()).toPoint();
        const QColor fill = image.pixelColor(inside);
        // Filled with the accent, under white text that reads at 4.5:1 or better.
        EXPECT_GT(fill.blue(), fill.red() + 80) << c.button << " " << fill.name().toStdString();
        EXPECT_GE(Design::contrastRatio(fill, Qt::white), 4.5) << c.button;
        presentation->bubble().close(false);
        world.tracker.stop(world.clock.now(), ChangeCause::local);
    }
}

TEST_F(ReminderOnScreen, AClosedBubbleIsLetGoOnceItsFadeHasRun) {
    world.startRunning(QStringLiteral("a"), 40, 10);
    ASSERT_TRUE(presentation->showReminder(activePrompt()));
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content());
    // QPointers, because the window and its content are expected to be destroyed during the test;
    // the raw bubble pointer is not used after close().
    QPointer<QQuickWindow> window = bubble->window();
    QPointer<QQuickItem> elapsed = testing::findItem(bubble->content(), QStringLiteral("reminderElapsed"));
    ASSERT_TRUE(elapsed);
    presentation->bubble().close(true);
    // The fade runs in real time, and a window already destroyed counts as hidden. The release is
    // checked only after the scheduler has moved as well.
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window || !window->isVisible(); }, 2000));
    // Hidden, it no longer follows the clock: it is gone.
    world.scheduler.advance(1s);
    EXPECT_FALSE(window);
    EXPECT_FALSE(elapsed);
}

TEST_F(ReminderOnScreen, ANoticeLetsClicksThroughAndClosesByItself) {
    presentation->showToast(QStringLiteral("Desde ClickUp: Preparar la propuesta de diseño"),
                            QStringLiteral("arrow-repeat"), false);
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content()) << (bubble ? bubble->errors().toStdString() : "");
    EXPECT_TRUE(bubble->window()->flags().testFlag(Qt::WindowTransparentForInput));
    // At most 300 of body plus the two 1-point margins; a short notice may be narrower.
    EXPECT_LE(bubble->window()->width(), 302);
    EXPECT_FALSE(presentation->blocker().isBlocking());
    settle(bubble->window());
    EXPECT_FALSE(testing::grabToPng(bubble->window(), QStringLiteral("notice")).isEmpty());

    QQuickWindow* shown = bubble->window();
    // The bubble stops counting as shown at once, but its window stays visible until the fade
    // ends, so that is polled for.
    world.scheduler.advance(4s);
    EXPECT_FALSE(presentation->bubble().isShown());
    EXPECT_TRUE(QTest::qWaitFor([shown] { return !shown->isVisible(); }, 2000));
}

// The bubble comes without the keyboard: a reminder is a notification named by its question, a notice one
// named by its text, which screen readers read out as they come (the accessibility bus tests hear that).
TEST_F(ReminderOnScreen, AReminderAndANoticeAreNotificationsNamedByWhatTheySay) {
    // Turns accessibility on by hand, as no screen reader is there to ask for it; the end of the
    // test turns it off again.
    QAccessible::setActive(true);
    world.startRunning(QStringLiteral("a"), 40, 10);
    ASSERT_TRUE(presentation->showReminder(activePrompt(2400, 600)));
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content()) << (bubble ? bubble->errors().toStdString() : "");
    QAccessibleInterface* reminder = QAccessible::queryAccessibleInterface(bubble->content());
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(reminder->role(), QAccessible::Notification);
    const QString question =
        testing::findItem(bubble->content(), QStringLiteral("reminderMessage"))->property("text").toString();
    // Without this, an empty question and an empty name would compare equal and prove nothing.
    ASSERT_FALSE(question.isEmpty());
    EXPECT_EQ(reminder->text(QAccessible::Name), question);
    testing::clickItem(testing::findItem(bubble->content(), QStringLiteral("confirmButton")));
    ASSERT_FALSE(presentation->isReminderUp());

    const QString notice = QStringLiteral("Desde ClickUp: Preparar la propuesta de diseño");
    presentation->showToast(notice, QStringLiteral("arrow-repeat"), false);
    bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content());
    QAccessibleInterface* toast = QAccessible::queryAccessibleInterface(bubble->content());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->role(), QAccessible::Notification);
    EXPECT_EQ(toast->text(QAccessible::Name), notice);
    QAccessible::setActive(false);
}

TEST_F(ReminderOnScreen, LongNoticesStopAtFourLines) {
    // Twelve times 37 characters, far more than four lines hold, so both the line limit and the
    // full width are reached.
    presentation->showToast(QString(QStringLiteral("Un aviso bastante largo que no cabe. ")).repeated(12),
                            QStringLiteral("info-circle"), true);
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content());
    auto* text = testing::findItem(bubble->content(), QStringLiteral("toastText"));
    EXPECT_EQ(text->property("lineCount").toInt(), 4);
    EXPECT_EQ(bubble->window()->width(), 302);
}

// The notice said at start natively on Wayland is read whole within a notice's four lines.
TEST_F(ReminderOnScreen, TheWaylandNoticeIsReadWhole) {
    // Describes a Wayland session by hand, so the notice is the same whatever display the test
    // runs on.
    DisplaySituation wayland;
    wayland.environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    wayland.platformPlugins = {QStringLiteral("wayland"), QStringLiteral("xcb")};
    wayland.waylandReachable = true;
    const QString notice = chooseDisplayPlatform(wayland).notice;
    // Checked first because an empty notice would pass the two checks below.
    ASSERT_TRUE(notice.startsWith(QStringLiteral("Tavrilon se abre en Wayland"))) << notice.toStdString();
    presentation->showToast(notice, QStringLiteral("exclamation-triangle"), true);
    BubbleWindow* bubble = bubbleWindow();
    ASSERT_TRUE(bubble && bubble->content());
    auto* text = testing::findItem(bubble->content(), QStringLiteral("toastText"));
    ASSERT_TRUE(text);
    // The line count alone cannot tell, since a text cut at the limit also has four lines.
    EXPECT_FALSE(text->property("truncated").toBool()) << notice.toStdString();
    EXPECT_LE(text->property("lineCount").toInt(), 4);
}

} // namespace
} // namespace tavril
