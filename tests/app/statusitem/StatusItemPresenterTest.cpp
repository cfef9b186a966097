/*
 * Checks when the presenter redraws the status title, using a hand-driven source and a manual
 * scheduler. Tests edit the source's inputs, announce the change and then count the titles and
 * symbols the presenter emitted, which the fixture records in lists. Inputs can be changed without
 * a signal, which lets a test prove what triggered a redraw. Several tests freeze the title with
 * an open menu; the catch-up draw after a close is posted, so it appears only once the scheduler
 * runs its posted work.
 */
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "StatusItemFixtures.h"

#include "features/statusitem/StatusItemPresenter.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;
using namespace std::chrono_literals;

namespace {

// The presenter is built from the source and the scheduler, so both are declared before it and
// outlive it; the scheduler in turn needs the clock.
class StatusItemPresenterTest : public ::testing::Test {
protected:
    // Connected before any test calls start(), so the very first draw is recorded too.
    StatusItemPresenterTest() {
        source.inputs.now = t0();
        QObject::connect(&presenter, &StatusItemPresenter::titleChanged,
                         [this](const StatusTitle& title) { drawn.append(title); });
        QObject::connect(&presenter, &StatusItemPresenter::symbolChanged,
                         [this](const QString& symbol) { symbols.append(symbol); });
    }

    // Puts the time back to the entry's start, so elapsed is 0 whatever ticks came before. Nothing
    // is announced: the caller has to emit a signal or ask for a redraw.
    void startRunning(const TaskRef& task) {
        source.inputs.running = runningEntry(task);
        source.inputs.now = t0();
    }

    ManualClock clock{t0()};
    ManualScheduler scheduler{clock};
    FakeTitleSource source;
    StatusItemPresenter presenter{source, scheduler};
    QList<StatusTitle> drawn;
    QStringList symbols;
};

TEST_F(StatusItemPresenterTest, DrawsOnceAtStartAndOnlyWhatChanged) {
    presenter.start();
    // A wrong size must stop the test here, because last() on an empty list is invalid.
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(symbols, QStringList{QStringLiteral("stopwatch")});
    EXPECT_EQ(drawn.last().tooltip, QStringLiteral("Tavrilon · Sin contador activo"));

    // Idle ticks change nothing.
    source.tick();
    source.tick();
    EXPECT_EQ(drawn.size(), 1);
    EXPECT_EQ(symbols.size(), 1);

    startRunning(localTask(QStringLiteral("Informe")));
    source.changed();
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn.last().text, QStringLiteral(" 0:00:00  Informe"));
    EXPECT_EQ(symbols.last(), QStringLiteral("stopwatch-fill"));

    // A repeated notification with the same state draws nothing.
    source.changed();
    EXPECT_EQ(drawn.size(), 2);
    EXPECT_EQ(symbols.size(), 2);

    // Going idle again is one more draw: start, running, idle make three.
    source.inputs.running.reset();
    source.changed();
    EXPECT_EQ(drawn.size(), 3);
    EXPECT_EQ(drawn.last().text, QString());
    EXPECT_EQ(symbols.last(), QStringLiteral("stopwatch"));
}

// Both rounds run 180 ticks, three minutes of task time, on one presenter; only the seconds
// setting differs.
TEST_F(StatusItemPresenterTest, RedrawsEverySecondWithSecondsAndEveryMinuteWithout) {
    presenter.start();
    for (const bool seconds : {true, false}) {
        SCOPED_TRACE(seconds ? "with seconds" : "without seconds");
        drawn.clear();
        startRunning(localTask(QStringLiteral("T")));
        source.inputs.showSecondsInMenuBar = seconds;
        // The inputs were changed silently, so this forced redraw is what brings the title to the
        // new state. It is also the one draw counted before the ticks.
        presenter.redrawAll();
        ASSERT_EQ(drawn.size(), 1);
        for (int tick = 0; tick < 180; ++tick) {
            source.tick();
        }
        // With seconds, 1 forced draw + 180 ticks = 181. Without, the text changes only at 60, 120
        // and 180 seconds: 1 + 3 = 4.
        EXPECT_EQ(drawn.size(), seconds ? 181 : 4);
        EXPECT_EQ(drawn.last().text, seconds ? QStringLiteral(" 0:03:00  T") : QStringLiteral(" 0:03  T"));
    }
}

TEST_F(StatusItemPresenterTest, TurningSecondsOffRedrawsAtOnce) {
    startRunning(localTask(QStringLiteral("T")));
    // 75 seconds reads 0:01:15 with seconds and 0:01 without, so hiding them changes the text
    // although time stands still.
    source.inputs.now = t0().addSecs(75);
    presenter.start();
    source.inputs.showSecondsInMenuBar = false;
    source.changed();
    EXPECT_EQ(drawn.last().text, QStringLiteral(" 0:01  T"));
    source.inputs.showTaskInMenuBar = false;
    source.changed();
    EXPECT_EQ(drawn.last().text, QStringLiteral(" 0:01"));
    // One draw at start and one for each of the two settings.
    EXPECT_EQ(drawn.size(), 3);
}

TEST_F(StatusItemPresenterTest, RenamingTheActiveEnvironmentRedrawsWithAnUnchangedClock) {
    source.inputs.accounts = {account(QStringLiteral("a"), QStringLiteral("Acme"), 0),
                              account(QStringLiteral("b"), QStringLiteral("Beta"), 1)};
    source.inputs.activeId = QStringLiteral("a");
    startRunning(localTask(QStringLiteral("T")));
    presenter.start();
    ASSERT_EQ(drawn.size(), 1);

    // The title key holds no name: a rename signalled as a plain input change draws nothing...
    source.inputs.accounts[0].name = QStringLiteral("Acme S.L.");
    source.changed();
    EXPECT_EQ(drawn.size(), 1);
    // ...the environments' own signal always redraws.
    source.environmentsChangedNow();
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn.last().text, QStringLiteral(" 0:00:00  T"));
    // The empty middle line is where a ClickUp task would have its place; a local task has none.
    EXPECT_EQ(drawn.last().tooltip, QStringLiteral("T\n\nEntorno: Acme S.L."));
}

TEST_F(StatusItemPresenterTest, ALocalTaskFollowsEverySwitchOfTheActiveEnvironment) {
    source.inputs.accounts = {account(QStringLiteral("a"), QStringLiteral("Acme"), 0),
                              account(QStringLiteral("b"), QStringLiteral("Beta"), 1)};
    source.inputs.activeId = QStringLiteral("a");
    startRunning(localTask(QStringLiteral("T")));
    presenter.start();
    for (const char* id : {"b", "a", "b"}) {
        source.inputs.activeId = QString::fromLatin1(id);
        source.environmentsChangedNow();
        ASSERT_TRUE(drawn.last().dot.has_value());
        EXPECT_EQ(drawn.last().dot->id, QString::fromLatin1(id));
    }
    // One draw at start plus one for each of the three switches. The text stays the same
    // throughout, as the time never moves.
    EXPECT_EQ(drawn.size(), 4);
}

TEST_F(StatusItemPresenterTest, IdleTooltipFollowsTheActiveEnvironment) {
    source.inputs.accounts = {account(QStringLiteral("a"), QStringLiteral("Acme"), 0),
                              account(QStringLiteral("b"), QStringLiteral("Beta"), 1)};
    source.inputs.activeId = QStringLiteral("a");
    presenter.start();
    // An idle title has no text, so its key is built from the dot alone: the environment's id and
    // its colour index.
    EXPECT_EQ(drawn.last().key, QStringLiteral("dot-a-0"));
    source.inputs.activeId = QStringLiteral("b");
    source.environmentsChangedNow();
    EXPECT_EQ(drawn.last().tooltip, QStringLiteral("Tavrilon · Sin contador activo\nEntorno: Beta"));
    // Down to one environment: the dot and the environment line go.
    source.inputs.accounts.removeFirst();
    source.environmentsChangedNow();
    EXPECT_FALSE(drawn.last().dot.has_value());
    EXPECT_EQ(drawn.last().tooltip, QStringLiteral("Tavrilon · Sin contador activo"));
}

TEST_F(StatusItemPresenterTest, AnOpenMenuFreezesTheTitleUntilTheNextTurnAfterItCloses) {
    startRunning(localTask(QStringLiteral("T")));
    presenter.start();
    presenter.menuOpened();
    for (int tick = 0; tick < 10; ++tick) {
        source.tick();
    }
    // Even the signal that otherwise forces a redraw must not get through the freeze.
    source.environmentsChangedNow();
    EXPECT_EQ(drawn.size(), 1);

    presenter.menuClosed();
    // The depth drops at once, but the draw is only posted, so the count stays at 1 until the
    // scheduler runs it.
    EXPECT_EQ(presenter.menuTrackingDepth(), 0);
    EXPECT_EQ(drawn.size(), 1);
    scheduler.runPosted();
    ASSERT_EQ(drawn.size(), 2);
    // The posted update reads the inputs when it runs, so all ten ticks missed during the freeze
    // show up in a single draw.
    EXPECT_EQ(drawn.last().text, QStringLiteral(" 0:00:10  T"));
}

TEST_F(StatusItemPresenterTest, NestedMenusThawOnlyWhenTheLastCloses) {
    startRunning(localTask(QStringLiteral("T")));
    presenter.start();
    presenter.menuOpened();
    presenter.menuOpened();
    // One of two menus closes: the depth goes from 2 to 1 and the tick below must still draw
    // nothing, even after posted work has run.
    presenter.menuClosed();
    EXPECT_EQ(presenter.menuTrackingDepth(), 1);
    source.tick();
    scheduler.runPosted();
    EXPECT_EQ(drawn.size(), 1);
    presenter.menuClosed();
    scheduler.runPosted();
    EXPECT_EQ(drawn.size(), 2);

    // A close reported with no menu open keeps the depth at 0 and still brings the title up to date.
    presenter.menuClosed();
    EXPECT_EQ(presenter.menuTrackingDepth(), 0);
    EXPECT_EQ(scheduler.postedCount(), 1);
    // Moved without a signal, so only the posted update can pick it up. Together with the earlier
    // tick that makes 2 seconds.
    source.inputs.now = source.inputs.now.addSecs(1);
    scheduler.runPosted();
    EXPECT_EQ(drawn.last().text, QStringLiteral(" 0:00:02  T"));
}

TEST_F(StatusItemPresenterTest, AMenuWhoseCloseNeverComesThawsOnceItIsGone) {
    bool menuOnScreen = true;
    // The probe tells the presenter whether a menu is really on screen. It captures the local flag
    // by reference, so flipping the flag later changes the answer.
    presenter.setMenuProbe([&] { return menuOnScreen; });
    startRunning(localTask(QStringLiteral("T")));
    presenter.start();
    // Opened twice, to show that one failed check clears the whole depth and not just one level.
    presenter.menuOpened();
    presenter.menuOpened();

    // Still on screen: the checks keep the freeze.
    scheduler.advance(StatusItemPresenter::menuCheckInterval * 3);
    source.tick();
    EXPECT_EQ(presenter.menuTrackingDepth(), 2);
    EXPECT_EQ(drawn.size(), 1);

    menuOnScreen = false;
    // Set silently: the draw at 0:00:42 can come only from the check that finds the menu gone, not
    // from a source signal.
    source.inputs.now = t0().addSecs(42);
    scheduler.advance(StatusItemPresenter::menuCheckInterval);
    EXPECT_EQ(presenter.menuTrackingDepth(), 0);
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn.last().text, QStringLiteral(" 0:00:42  T"));
    // The repeating check has to end with the freeze, or it would go on firing with no menu to
    // watch.
    EXPECT_EQ(scheduler.activeTimers(), 0);

    // A close that arrives late changes nothing more.
    presenter.menuClosed();
    scheduler.runPosted();
    EXPECT_EQ(presenter.menuTrackingDepth(), 0);
    EXPECT_EQ(drawn.size(), 2);
}

TEST_F(StatusItemPresenterTest, WithoutAProbeAFreezeEndsAtTheFirstCheck) {
    startRunning(localTask(QStringLiteral("T")));
    presenter.start();
    presenter.menuOpened();
    // One millisecond short of the interval nothing may happen yet; the next millisecond reaches
    // it and ends the freeze.
    scheduler.advance(StatusItemPresenter::menuCheckInterval - 1ms);
    EXPECT_EQ(presenter.menuTrackingDepth(), 1);
    scheduler.advance(1ms);
    EXPECT_EQ(presenter.menuTrackingDepth(), 0);
}

TEST_F(StatusItemPresenterTest, AClosedMenuStopsTheChecks) {
    presenter.start();
    presenter.menuOpened();
    EXPECT_EQ(scheduler.activeTimers(), 1);
    presenter.menuClosed();
    EXPECT_EQ(scheduler.activeTimers(), 0);
}

// Runs the same steps twice, once with the presenter alive and once destroyed before its posted
// update runs. The first round proves that the update really was pending, so the zero in the
// second means something.
TEST_F(StatusItemPresenterTest, AnUpdatePostedBeforeThePresenterWentAwayDoesNothing) {
    for (const bool goesAway : {false, true}) {
        SCOPED_TRACE(goesAway ? "gone before the update runs" : "still there");
        auto shortLived = std::make_unique<StatusItemPresenter>(source, scheduler);
        QList<StatusTitle> shortLivedDrawn;
        QObject::connect(shortLived.get(), &StatusItemPresenter::titleChanged,
                         [&](const StatusTitle& title) { shortLivedDrawn.append(title); });
        shortLived->start();
        shortLived->menuOpened();
        // The title changes while the menu is open; the update after it closes is what would draw it.
        startRunning(localTask(QStringLiteral("Informe")));
        shortLived->menuClosed();
        // No source signal is emitted in this test, so between here and the check only the posted
        // update could read the inputs.
        const int readsBefore = source.reads;
        const qsizetype drawnBefore = shortLivedDrawn.size();
        if (goesAway) {
            shortLived.reset();
        }
        scheduler.runPosted();
        EXPECT_EQ(source.reads, readsBefore + (goesAway ? 0 : 1));
        EXPECT_EQ(shortLivedDrawn.size(), drawnBefore + (goesAway ? 0 : 1));
        // Back to idle, so the next round's presenter starts from the same state and again has a
        // change left to draw.
        source.inputs.running.reset();
    }
}

} // namespace

TEST_F(StatusItemPresenterTest, ChangesWaitingToBeSavedEndTheTooltipWhileTheyWait) {
    const QString unsaved = QStringLiteral(
        "Cambios sin guardar en el registro: no queda espacio en el disco. Tavrilon lo reintentará.");
    presenter.start();
    // The text isn't part of the time or the task, yet a plain input change has to redraw the
    // title.
    source.inputs.unsavedChanges = unsaved;
    source.changed();
    EXPECT_EQ(drawn.last().tooltip, QStringLiteral("Tavrilon · Sin contador activo\n") + unsaved);

    startRunning(localTask(QStringLiteral("Informe")));
    source.changed();
    // A task without a place: no empty line before it, as when idle.
    EXPECT_EQ(drawn.last().tooltip, QStringLiteral("Informe\n") + unsaved);
    // Panels without a label show the tooltip's first line as its heading: the line comes after it.
    EXPECT_EQ(drawn.last().toolTipHeading(), QStringLiteral("0:00  Informe"));
    EXPECT_EQ(drawn.last().toolTipBody(), unsaved);

    // Saved again: the line goes at once, though the clock has not moved.
    const qsizetype before = drawn.size();
    // The empty text removes the line again. Neither task nor time changed, so the one extra draw
    // is due to this alone.
    source.inputs.unsavedChanges.clear();
    source.changed();
    ASSERT_EQ(drawn.size(), before + 1);
    EXPECT_EQ(drawn.last().tooltip, QStringLiteral("Informe\n"));
}
