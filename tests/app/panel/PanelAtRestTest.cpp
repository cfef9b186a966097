/*
 * Checks that the panel does no work while nobody sees it, using a real window and the presenter's
 * build count as the measure. Each test changes the repository or moves the clock while the panel
 * is unbuilt, warmed up, closed or shown, then compares builds, signals and running animations
 * with what that state allows. Opening is the moment when postponed changes are caught up. The
 * helpers walk the window's objects to find what is still moving.
 */
#include "PanelWindowFixture.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// Every object of the window's view, visual children and QObject children alike.
void collect(QObject* object, QList<QObject*>& into) {
    into.append(object);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            collect(child, into);
        }
    }
    // Items are skipped here because the visual tree above already reaches them; following both
    // paths would list them twice. What remains are plain objects such as animations, which are
    // not visual children of anything.
    for (QObject* child : object->children()) {
        if (!qobject_cast<QQuickItem*>(child)) {
            collect(child, into);
        }
    }
}

// What moves in the window: running QML animations and spinning busy indicators.
QStringList movingParts(QQuickWindow* window) {
    QList<QObject*> objects;
    collect(window->contentItem(), objects);
    QStringList moving;
    for (QObject* object : objects) {
        // The classes are matched by name, as Qt keeps their headers private. inherits() accepts
        // derived types too, so a number or colour animation counts as well.
        const bool animation = object->inherits("QQuickAbstractAnimation");
        const bool spinner = object->inherits("QQuickBusyIndicator");
        if ((animation || spinner) && object->property("running").toBool()) {
            // An animation is reported under the name of the object that holds it, a spinner under
            // its own. One name can appear several times, so the size of the result is a count of
            // moving parts.
            QObject* owner = animation ? object->parent() : object;
            moving.append(owner ? owner->objectName() : QString());
        }
    }
    return moving;
}

struct PanelAtRestTest : PanelWindowTest {
    TaskRef dueToday = clickUpTask(QStringLiteral("d"), QStringLiteral("Informe trimestral"), std::nullopt,
                                   madrid(2026, 3, 2, 0, 0));
    TaskRef running = localTask(QStringLiteral("r"), QStringLiteral("Correo"));

    void SetUp() override {
        PanelWindowTest::SetUp();
        // Assigning the list announces nothing, so the signal is sent by hand.
        rig.repo.taskList = {dueToday, running, localTask(QStringLiteral("b"), QStringLiteral("Beta"))};
        emit rig.repo.changed();
        // The entry starts at the rig's current time, so the header clock reads exactly the
        // seconds a test has ticked since.
        rig.run(running, rig.clock.now());
    }
    int builds() { return actions->presenter().buildCount(); }
};

TEST_F(PanelAtRestTest, NothingIsBuiltOrWorkedOutBeforeThePanelFirstOpens) {
    const int before = builds();
    EXPECT_EQ(before, 0);
    // A refresh is left in progress so that a change and a tick both reach an unbuilt panel, and
    // so that the footer has a spinner once it opens.
    rig.repo.refreshing = true;
    emit rig.repo.changed();
    rig.tick(10s);
    EXPECT_FALSE(panel().isBuilt());
    EXPECT_EQ(builds(), before);

    open();
    EXPECT_TRUE(panel().isBuilt());
    EXPECT_EQ(builds(), before + 1);
    EXPECT_TRUE(find(QStringLiteral("row-t-due-d")));
    EXPECT_TRUE(find(QStringLiteral("footerSpinner")));
}

TEST_F(PanelAtRestTest, WarmingUpBuildsThePanelHiddenAndStillAndTheFirstOpeningOnlyCatchesUp) {
    rig.repo.refreshing = true;
    emit rig.repo.changed();
    panel().warmUp();
    // The second call must do nothing: the build count below stays at 1.
    panel().warmUp();
    EXPECT_TRUE(panel().isBuilt());
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(panelWindow()->isVisible());
    EXPECT_EQ(builds(), 1);
    QSignalSpy rowChanges(actions->presenter().rowModel(), &QAbstractItemModel::dataChanged);
    rig.tick(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(builds(), 1);
    EXPECT_EQ(rowChanges.count(), 0);
    EXPECT_EQ(movingParts(panelWindow()), QStringList());

    open();
    EXPECT_TRUE(panel().isBuilt());
    // Nothing in the rows changed since the warm-up, so opening reuses them and just brings the
    // clock up to the 10 seconds that passed.
    EXPECT_EQ(builds(), 1);
    EXPECT_TRUE(find(QStringLiteral("row-t-due-d")));
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(text(QStringLiteral("headerClock")), QStringLiteral("0:00:10"));
    // Shown, the clock's changing digit rolls again.
    const qsizetype movingWhenOpened = movingParts(panelWindow()).size();
    rig.tick(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(text(QStringLiteral("headerClock")), QStringLiteral("0:00:11"));
    EXPECT_EQ(movingParts(panelWindow()).size(), movingWhenOpened + 1);
}

TEST_F(PanelAtRestTest, AChangeAfterTheWarmUpIsThereAtTheFirstOpening) {
    panel().warmUp();
    rig.repo.set({dueToday, running, localTask(QStringLiteral("n"), QStringLiteral("Nueva"))});
    rig.tick(10s);
    // The new list is noted but not worked out while the panel is hidden; the build happens on
    // opening.
    EXPECT_EQ(builds(), 1);

    open();
    EXPECT_EQ(builds(), 2);
    EXPECT_TRUE(find(QStringLiteral("row-t-due-n")));
    EXPECT_EQ(findItem(panelWindow(), QStringLiteral("row-t-due-b")), nullptr);
}

TEST_F(PanelAtRestTest, AClosedPanelNeitherAnimatesNorRebuildsOnTicks) {
    rig.repo.refreshing = true;
    emit rig.repo.changed();
    open();
    // The search lists the running task with its pulsing mark (which never comes to rest).
    typeText(panelWindow(), QStringLiteral("Correo"));
    QCoreApplication::processEvents();
    // Shown, the running task's mark pulses and the spinner turns: the check sees them.
    EXPECT_TRUE(movingParts(panelWindow()).contains(QStringLiteral("taskRowRunningMark")));
    EXPECT_TRUE(movingParts(panelWindow()).contains(QStringLiteral("footerSpinner")));

    panel().close();
    ASSERT_FALSE(panel().isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(movingParts(panelWindow()), QStringList());

    const int before = builds();
    // The spies are attached after closing, so signals from the closing itself are not counted.
    QSignalSpy rowChanges(actions->presenter().rowModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy clock(actions->presenter().header(), &CurrentTaskHeaderPresenter::clockChanged);
    QSignalSpy footer(actions->presenter().footer(), &PanelFooterPresenter::todayChanged);
    QSignalSpy chips(actions->presenter().switcher(), &AccountSwitcherPresenter::changed);
    QSignalSpy hiddenRows(actions->presenter().hiddenTasksPage(), &HiddenTasksPage::rowsChanged);
    rig.repo.refreshing = false;
    emit rig.repo.changed();
    rig.repo.refreshing = true;
    emit rig.repo.changed();
    // Another environment becomes active (a timer taken over from ClickUp) and a task is hidden.
    rig.accounts.add(QStringLiteral("Trabajo"));
    // Trabajo, added first, is already active. Casa has to be activated explicitly for the
    // environment to really change.
    rig.accounts.setActive(rig.accounts.add(QStringLiteral("Casa")).id);
    rig.hidden.hide(localTask(QStringLiteral("b"), QStringLiteral("Beta")));
    rig.tick(30s);
    EXPECT_EQ(builds(), before);
    EXPECT_EQ(rowChanges.count(), 0);
    EXPECT_EQ(clock.count(), 0);
    EXPECT_EQ(footer.count(), 0);
    EXPECT_EQ(chips.count(), 0);
    EXPECT_EQ(hiddenRows.count(), 0);
    EXPECT_EQ(movingParts(panelWindow()), QStringList());

    // Opened again, everything has caught up at once.
    open();
    // The refresh, the environment and the hidden task all changed meanwhile, yet they cost one
    // build together.
    EXPECT_EQ(builds(), before + 1);
    EXPECT_EQ(text(QStringLiteral("headerClock")), QStringLiteral("0:00:30"));
    EXPECT_TRUE(movingParts(panelWindow()).contains(QStringLiteral("footerSpinner")));
    EXPECT_TRUE(find(QStringLiteral("accountChip-Casa")));
    EXPECT_TRUE(find(QStringLiteral("footerHidden"))->isVisible());
}

TEST_F(PanelAtRestTest, AShownPanelsTickRedrawsOnlyWhatChanged) {
    open();
    const int before = builds();
    QSignalSpy rowChanges(actions->presenter().rowModel(), &QAbstractItemModel::dataChanged);
    rig.tick(1s);
    // The clock advances without touching the rows, which hold nothing that depends on the second.
    EXPECT_EQ(builds(), before);
    EXPECT_EQ(rowChanges.count(), 0);
    EXPECT_EQ(text(QStringLiteral("headerClock")), QStringLiteral("0:00:01"));

    // At midnight the due chip turns from today to overdue: the rows are worked out again.
    rig.clock.set(madrid(2026, 3, 2, 23, 59, 59));
    // Two seconds from 23:59:59 lead to 00:00:01 on 3 March, so the task due on 2 March is now
    // late.
    rig.tick(2s);
    EXPECT_EQ(builds(), before + 1);
    settle();
    QQuickItem* chip = findItem(find(QStringLiteral("row-t-due-d")), QStringLiteral("dueChipText"));
    ASSERT_TRUE(chip);
    // The check is that the chip no longer says today; the exact wording for a late task is left
    // open.
    EXPECT_NE(chip->property("text").toString(), QStringLiteral("HOY"));
}

} // namespace
