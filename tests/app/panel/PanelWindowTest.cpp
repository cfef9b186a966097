#include "PanelTestRig.h"
#include "PanelWindowFixture.h"
#include "QuickTestSupport.h"
#include "features/design/Design.h"
#include "features/panel/MenuPanelController.h"
#include "features/panel/PanelPlacement.h"
#include "features/reminders/BubblePanelController.h"
#include "features/statusitem/StatusItemActions.h"
#include "features/statusitem/StatusItemPresenter.h"
#include "features/statusitem/StatusItemTitleSource.h"
#include "services/TaskRepository.h"
#include "support/ActivityLog.h"
#include "support/ClickUpLinks.h"

#include <QAccessible>
#include <QFile>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

TEST_F(PanelWindowTest, TypingMovingAndReturnStartsTheTaskAndTheTitleCounts) {
    ServicesTitleSource source(rig.tracker, rig.settings, rig.accounts);
    StatusItemPresenter title(source, rig.scheduler);
    title.start();
    rig.repo.taskList = {localTask("a", "Diseño web"), localTask("b", "Diseño gráfico"),
                         localTask("c", "Correo")};
    emit rig.repo.changed();
    open();
    EXPECT_TRUE(panel().isVisible());
    // Under the status item, 2 below it, the arrow at the item's centre.
    EXPECT_EQ(panel().placement().frame.top(), 26);
    EXPECT_EQ(panel().placement().frame.width(), 360);
    EXPECT_NEAR(panel().placement().arrowX, 912 - panel().placement().frame.left(), 0.5);
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-idle")).isEmpty());

    typeText(panelWindow(), QStringLiteral("diseño"));
    settle();
    EXPECT_EQ(rig.model.query(), QStringLiteral("diseño"));
    EXPECT_TRUE(find(QStringLiteral("row-t-search-a")));
    EXPECT_TRUE(find(QStringLiteral("searchClear"))->isVisible());
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-searching")).isEmpty());

    pressKey(panelWindow(), Qt::Key_Down);
    EXPECT_EQ(rig.model.selection(), 1);
    pressKey(panelWindow(), Qt::Key_Return);
    ASSERT_TRUE(rig.tracker.current());
    EXPECT_EQ(rig.tracker.current()->task.id, QStringLiteral("b"));
    EXPECT_EQ(rig.tracker.current()->origin, EntryOrigin::menuBar);
    EXPECT_FALSE(panel().isVisible());

    ASSERT_TRUE(title.title());
    EXPECT_EQ(title.title()->line(), QStringLiteral("0:00:00  Diseño gráfico"));
    rig.tick(3s);
    EXPECT_EQ(title.title()->line(), QStringLiteral("0:00:03  Diseño gráfico"));
}

TEST_F(PanelWindowTest, CreateRowEscapeAndArrowsAtBothEnds) {
    rig.repo.taskList = {localTask("a", "Alfa"), localTask("b", "Beta")};
    emit rig.repo.changed();
    open();
    // Up on the first row and Down past the last leave the selection where it is.
    pressKey(panelWindow(), Qt::Key_Up);
    EXPECT_EQ(rig.model.selection(), 0);
    for (int i = 0; i < 6; ++i) {
        pressKey(panelWindow(), Qt::Key_Down);
    }
    EXPECT_EQ(rig.model.selection(), 2);
    EXPECT_TRUE(find(QStringLiteral("row-c-"))->property("selected").toBool());

    typeText(panelWindow(), QStringLiteral("nada así"));
    settle();
    EXPECT_EQ(rig.model.selection(), 0);
    EXPECT_EQ(text(QStringLiteral("createRowLabel")), QStringLiteral("Crear «nada así»"));
    pressKey(panelWindow(), Qt::Key_Return);
    settle();
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::NewTask);
    EXPECT_EQ(rig.model.newTaskName(), QStringLiteral("nada así"));
    EXPECT_EQ(text(QStringLiteral("newTaskName")), QStringLiteral("nada así"));

    // Escape goes back to the picker, a second one closes the panel, which reopens on its main page.
    pressKey(panelWindow(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::Main);
    EXPECT_TRUE(panel().isVisible());
    pressKey(panelWindow(), Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(rig.tracker.revision(), 0);
}

TEST_F(PanelWindowTest, NewTaskPageFromCtrlNCreatesStartsAndCloses) {
    rig.repo.taskList = {localTask("a", "Alfa")};
    emit rig.repo.changed();
    open();
    typeText(panelWindow(), QStringLiteral("Infor"));
    settle();
    pressKey(panelWindow(), Qt::Key_N, Qt::ControlModifier);
    settle();
    ASSERT_EQ(rig.model.mode(), PanelState::Mode::NewTask);
    EXPECT_TRUE(find(QStringLiteral("newTaskPage"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("mainPanel"))->isVisible());
    // The search text is the name, and the caret is in the name field.
    QQuickItem* name = find(QStringLiteral("newTaskName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Infor"));
    EXPECT_TRUE(name->hasActiveFocus());
    EXPECT_TRUE(find(QStringLiteral("newTaskNotice"))->isVisible());
    // Tab reaches "Crear" (a click's other way in); Shift+Tab comes back to the name.
    pressKey(panelWindow(), Qt::Key_Tab);
    EXPECT_TRUE(find(QStringLiteral("newTaskCreate"))->hasActiveFocus());
    pressKey(panelWindow(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(name->hasActiveFocus());

    typeText(panelWindow(), QStringLiteral("me mensual  "));
    settle();
    EXPECT_EQ(rig.model.newTaskName(), QStringLiteral("Informe mensual  "));
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-new-task")).isEmpty());
    pressKey(panelWindow(), Qt::Key_Return);
    settle();

    ASSERT_EQ(rig.repo.created.size(), 1);
    ASSERT_TRUE(rig.tracker.current());
    EXPECT_EQ(rig.tracker.current()->task.name, QStringLiteral("Informe mensual"));
    EXPECT_EQ(rig.tracker.current()->origin, EntryOrigin::menuBar);
    EXPECT_FALSE(rig.model.isCreating());
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::Main);
}

// A name pasted over two lines, or with characters that turn its direction or hide in it, is offered,
// shown and created on one line and in its own direction: in the create row, in the field and in the task.
TEST_F(PanelWindowTest, ANewTaskNameStaysOnOneLineInItsOwnDirection) {
    open();
    rig.model.setQuery(QStringLiteral("\u202EInforme\nmensual") + QChar(u'\0'));
    settle();
    EXPECT_EQ(text(QStringLiteral("createRowLabel")), QStringLiteral("Crear «Informe mensual»"));
    pressKey(panelWindow(), Qt::Key_Return);
    settle();
    ASSERT_EQ(rig.model.mode(), PanelState::Mode::NewTask);
    QQuickItem* name = find(QStringLiteral("newTaskName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Informe mensual"));

    // Typed into the field: an override goes as it is typed, the letters after it stay.
    typeText(panelWindow(), QStringLiteral(" \u202Efinal\u2066"));
    settle();
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Informe mensual final"));
    EXPECT_EQ(rig.model.newTaskName(), QStringLiteral("Informe mensual final"));
    pressKey(panelWindow(), Qt::Key_Return);
    settle();
    ASSERT_EQ(rig.repo.created.size(), 1);
    ASSERT_TRUE(rig.tracker.current());
    EXPECT_EQ(rig.tracker.current()->task.name, QStringLiteral("Informe mensual final"));
}

// The name field says what it is for to a screen reader: its name, not only its placeholder.
TEST_F(PanelWindowTest, TheNewTaskNameFieldIsNamed) {
    QAccessible::setActive(true);
    open();
    actions->showMain(true);
    settle();
    QQuickItem* name = find(QStringLiteral("newTaskName"));
    ASSERT_TRUE(name);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(name);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Nombre de la tarea"));
    QAccessible::setActive(false);
}

TEST_F(PanelWindowTest, NewTaskFailureStaysOnThePageAndTheMenuOpensItEmpty) {
    rig.repo.createError = QStringLiteral("Sin conexión con ClickUp");
    open();
    pressKey(panelWindow(), Qt::Key_Return); // the lone create row
    settle();
    ASSERT_EQ(rig.model.mode(), PanelState::Mode::NewTask);
    // Return on a blank name does nothing.
    typeText(panelWindow(), QStringLiteral("  "));
    pressKey(panelWindow(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(rig.repo.created.isEmpty());
    EXPECT_FALSE(rig.model.createError());

    typeText(panelWindow(), QStringLiteral("Correo"));
    pressKey(panelWindow(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::NewTask);
    EXPECT_EQ(rig.model.createError(), std::optional<QString>(QStringLiteral("Sin conexión con ClickUp")));
    EXPECT_EQ(text(QStringLiteral("newTaskErrorText")), QStringLiteral("Sin conexión con ClickUp"));
    EXPECT_FALSE(rig.tracker.current());

    // "Nueva tarea…" from the status item's menu: an empty name, no error.
    actions->showMain(true);
    settle();
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::NewTask);
    EXPECT_EQ(text(QStringLiteral("newTaskName")), QString());
    EXPECT_FALSE(find(QStringLiteral("newTaskError"))->isVisible());
}

TEST_F(PanelWindowTest, HiddenTaskRowsAreMadeOnlyOnTheirPageAndAreThereFromItsFirstFrame) {
    rig.repo.taskList = {localTask("a", "Alfa"), localTask("b", "Beta"), localTask("c", "Gamma")};
    emit rig.repo.changed();
    rig.hidden.hide(localTask("b", "Beta"));
    rig.hidden.hide(localTask("c", "Gamma"));
    open();
    // The task list is on screen: the hidden tasks' rows are not made, not even when the tasks change.
    EXPECT_EQ(findItem(panelWindow(), QStringLiteral("hiddenRow")), nullptr);
    rig.repo.set({localTask("a", "Alfa"), localTask("b", "Beta 2"), localTask("c", "Gamma")});
    QCoreApplication::processEvents();
    EXPECT_EQ(findItem(panelWindow(), QStringLiteral("hiddenRow")), nullptr);

    for (int visit = 0; visit < 2; ++visit) {
        clickItem(find(QStringLiteral("footerHidden")));
        ASSERT_EQ(rig.model.mode(), PanelState::Mode::Hidden);
        // Listed in full at once, current names, none fading in, and no empty message.
        const QList<QQuickItem*> rows = findItems(panelWindow()->contentItem(), QStringLiteral("hiddenRow"));
        ASSERT_EQ(rows.size(), 2) << visit;
        QStringList names;
        for (QQuickItem* row : rows) {
            EXPECT_EQ(row->opacity(), 1.0) << visit;
            names.append(findItem(row, QStringLiteral("taskRowName"))->property("text").toString());
        }
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Beta 2"), QStringLiteral("Gamma")}));
        EXPECT_FALSE(find(QStringLiteral("hiddenEmpty"))->isVisible());
        pressKey(panelWindow(), Qt::Key_Escape);
        settle();
        ASSERT_EQ(rig.model.mode(), PanelState::Mode::Main);
        EXPECT_EQ(findItem(panelWindow(), QStringLiteral("hiddenRow")), nullptr);
    }
}

TEST_F(PanelWindowTest, HiddenTasksPageFromTheFooterAndBackWithEscape) {
    rig.repo.taskList = {localTask("a", "Alfa"), localTask("b", "Beta")};
    emit rig.repo.changed();
    rig.hidden.hide(localTask("b", "Beta (antes)"));
    open();
    clickItem(find(QStringLiteral("footerHidden")));
    settle();
    ASSERT_EQ(rig.model.mode(), PanelState::Mode::Hidden);
    EXPECT_TRUE(find(QStringLiteral("hiddenTasksPage"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("mainPanel"))->isVisible());
    // The repository's current copy of the task.
    EXPECT_EQ(findItem(find(QStringLiteral("hiddenRow")), QStringLiteral("taskRowName"))->property("text"),
              QStringLiteral("Beta"));
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-hidden")).isEmpty());

    pressKey(panelWindow(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::Main);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(find(QStringLiteral("mainPanel"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("searchField"))->hasActiveFocus());

    // A click on a hidden task starts it and closes the panel.
    clickItem(find(QStringLiteral("footerHidden")));
    settle();
    clickItem(find(QStringLiteral("hiddenRow")));
    settle();
    ASSERT_TRUE(rig.tracker.current());
    EXPECT_EQ(rig.tracker.current()->task.id, QStringLiteral("b"));
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(PanelWindowTest, StartEditorStepsPreviewAndSave) {
    rig.worked(localTask("m", "Reunión"), madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 9, 40));
    rig.run(localTask("a", "Alfa"), madrid(2026, 3, 2, 9, 50));
    open();
    EXPECT_EQ(text(QStringLiteral("headerTaskName")), QStringLiteral("Alfa"));
    EXPECT_EQ(text(QStringLiteral("headerStartText")), QStringLiteral("Desde 9:50"));
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-running")).isEmpty());
    const int heightBefore = panel().placement().frame.height();

    clickItem(find(QStringLiteral("headerStartButton")));
    settle();
    EXPECT_EQ(rig.model.headerMode(), PanelState::HeaderMode::EditStart);
    EXPECT_EQ(text(QStringLiteral("startTimeField")), QStringLiteral("09:50"));
    EXPECT_EQ(text(QStringLiteral("startRunningText")), QStringLiteral("10 min"));
    clickItem(find(QStringLiteral("startStep0")));
    clickItem(find(QStringLiteral("startStep0")));
    settle();
    EXPECT_EQ(text(QStringLiteral("startTimeField")), QStringLiteral("09:40"));
    EXPECT_FALSE(find(QStringLiteral("startCutText"))->isVisible());
    clickItem(find(QStringLiteral("startStep1")));
    settle();
    EXPECT_EQ(text(QStringLiteral("startTimeField")), QStringLiteral("09:25"));
    EXPECT_EQ(text(QStringLiteral("startRunningText")), QStringLiteral("35 min"));
    EXPECT_EQ(text(QStringLiteral("startCutText")), QStringLiteral("«Reunión» terminará a las 9:25."));
    // The panel follows its content: taller with the editor, still hung 2 below the status item.
    EXPECT_GT(panel().placement().frame.height(), heightBefore);
    EXPECT_EQ(panelWindow()->height(), panel().placement().frame.height());
    EXPECT_EQ(panel().placement().frame.top(), 26);
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-start-editor")).isEmpty());

    clickItem(find(QStringLiteral("startSave")));
    settle();
    EXPECT_EQ(rig.model.headerMode(), PanelState::HeaderMode::Normal);
    EXPECT_EQ(rig.tracker.current()->start, madrid(2026, 3, 2, 9, 25));
    EXPECT_TRUE(panel().isVisible());
}

// By keyboard: the editor takes the keyboard in its time field, Tab leaves it untouched and Return acts on
// the focused step; the field never read back as whole minutes, the seconds of the start stay.
TEST_F(PanelWindowTest, TheStartEditorByKeyboardKeepsTheSecondsOfAnUntouchedField) {
    rig.run(localTask("a", "Alfa"), madrid(2026, 3, 2, 9, 50).addSecs(30));
    open();
    clickItem(find(QStringLiteral("headerStartButton")));
    settle();
    ASSERT_EQ(rig.model.headerMode(), PanelState::HeaderMode::EditStart);
    EXPECT_TRUE(find(QStringLiteral("startTimeField"))->hasActiveFocus());
    pressKey(panelWindow(), Qt::Key_Tab);
    EXPECT_TRUE(find(QStringLiteral("startStep0"))->hasActiveFocus());
    pressKey(panelWindow(), Qt::Key_Return);
    settle();
    EXPECT_EQ(text(QStringLiteral("startTimeField")), QStringLiteral("09:45"));
    clickItem(find(QStringLiteral("startSave")));
    EXPECT_EQ(rig.tracker.current()->start, madrid(2026, 3, 2, 9, 45).addSecs(30));
}

TEST_F(PanelWindowTest, HeaderStopAndDiscard) {
    rig.run(localTask("a", "Alfa"), rig.clock.now().addSecs(-120));
    open();
    clickItem(find(QStringLiteral("headerDiscard")));
    settle();
    EXPECT_EQ(text(QStringLiteral("discardQuestion")), QStringLiteral("¿Descartar 2 min sin guardarlos?"));
    // The keyboard waits on "Cancelar": Return answers it and picks no row. Escape answers "Cancelar" too.
    EXPECT_TRUE(find(QStringLiteral("discardCancel"))->hasActiveFocus());
    pressKey(panelWindow(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(rig.tracker.isRunning());
    EXPECT_EQ(rig.store.entries().size(), 1);
    EXPECT_EQ(rig.model.headerMode(), PanelState::HeaderMode::Normal);
    EXPECT_TRUE(panel().isVisible());
    clickItem(find(QStringLiteral("headerDiscard")));
    settle();
    pressKey(panelWindow(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(rig.model.headerMode(), PanelState::HeaderMode::Normal);
    EXPECT_TRUE(panel().isVisible());

    clickItem(find(QStringLiteral("headerDiscard")));
    settle();
    clickItem(find(QStringLiteral("discardConfirm")));
    EXPECT_FALSE(rig.tracker.isRunning());
    EXPECT_TRUE(rig.store.entries().isEmpty());
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(toasts.isEmpty());
    rig.scheduler.advance(250ms);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Descartado: 2 min de Alfa")});

    rig.run(localTask("b", "Beta"), rig.clock.now().addSecs(-60));
    open();
    clickItem(find(QStringLiteral("headerStop")));
    EXPECT_FALSE(rig.tracker.isRunning());
    ASSERT_EQ(rig.store.entries().size(), 1);
    EXPECT_EQ(rig.store.entries().first().task.id, QStringLiteral("b"));
    settle();
    EXPECT_TRUE(find(QStringLiteral("headerIdle"))->isVisible());
}

// "Parar" pressed with the keyboard on it turns the header idle and takes the button away: the keyboard
// goes to the search field, where typing searches again, and the panel stays open.
TEST_F(PanelWindowTest, StoppingFromTheKeyboardGivesTheSearchFieldTheKeyboard) {
    const struct {
        const char* name;
        void (*act)(QQuickWindow*, QQuickItem*);
    } cases[] = {
        {"Space", [](QQuickWindow* window, QQuickItem*) { pressKey(window, Qt::Key_Space); }},
        {"Return", [](QQuickWindow* window, QQuickItem*) { pressKey(window, Qt::Key_Return); }},
        {"accessibility press",
         [](QQuickWindow*, QQuickItem* button) {
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
             ASSERT_TRUE(accessible && accessible->actionInterface());
             accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.run(localTask("a", "Alfa"), rig.clock.now().addSecs(-120));
        open();
        QQuickItem* stop = find(QStringLiteral("headerStop"));
        QQuickItem* search = find(QStringLiteral("searchField"));
        ASSERT_TRUE(stop && search);
        // The header's buttons stand above the field: Shift+Tab goes back up to "Parar".
        for (int i = 0; i < 8 && !stop->hasActiveFocus(); ++i) {
            pressKey(panelWindow(), Qt::Key_Tab, Qt::ShiftModifier);
        }
        ASSERT_TRUE(stop->hasActiveFocus());
        c.act(panelWindow(), stop);
        settle();
        EXPECT_FALSE(rig.tracker.isRunning());
        EXPECT_TRUE(panel().isVisible());
        EXPECT_TRUE(search->hasActiveFocus());
        typeText(panelWindow(), QStringLiteral("b"));
        settle();
        EXPECT_EQ(search->property("text").toString(), QStringLiteral("b"));
        EXPECT_EQ(rig.model.query(), QStringLiteral("b"));
        pressKey(panelWindow(), Qt::Key_Escape);
        EXPECT_FALSE(panel().isVisible());
    }
}

TEST_F(PanelWindowTest, LosingTheFocusClosesAndTheSameClickDoesNotReopen) {
    open();
    QQuickWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(!panel().isVisible());
    // The click on the status item that took the focus arrives right after: it does not reopen the panel.
    actions->toggleMain();
    EXPECT_FALSE(panel().isVisible());
    rig.clock.advance(1s);
    actions->toggleMain();
    EXPECT_TRUE(panel().isVisible());
    actions->toggleMain();
    EXPECT_FALSE(panel().isVisible());
}

// Closed by an action (a task started, a notice that needs the place), the panel fades out; the hot key
// pressed meanwhile opens it again rather than closing it a second time.
TEST_F(PanelWindowTest, TheHotKeyWhileThePanelFadesOutOpensItAgain) {
    WindowFade::setAnimated(true);
    const CompositingAs compositor(true);
    ManualAnimations animations;
    actions->showMain(false);
    animations.advance(500);
    ASSERT_TRUE(panel().isVisible());

    panel().close();
    animations.advance(40);
    ASSERT_TRUE(panel().isClosing());
    actions->toggleMain();
    animations.advance(500);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_FALSE(panel().isClosing());
    EXPECT_EQ(panelWindow()->opacity(), 1.0);

    // Open, the same key closes it.
    actions->toggleMain();
    animations.advance(500);
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(PanelWindowTest, AWaitingReminderOnlyShakesTheBubble) {
    reminder = true;
    actions->statusItemClicked(false);
    actions->toggleMain();
    actions->showMain(true);
    EXPECT_EQ(nudges, 3);
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(PanelWindowTest, OpeningRefreshesOnlyAStaleList) {
    rig.repo.refreshedAt = rig.clock.now().addSecs(-100);
    actions->showMain(false);
    EXPECT_EQ(rig.repo.activeRefreshes, 0);
    actions->mainPanel().close();
    rig.repo.refreshedAt = rig.clock.now().addSecs(-121);
    rig.clock.advance(1s);
    actions->showMain(false);
    EXPECT_EQ(rig.repo.activeRefreshes, 1);
    actions->mainPanel().close();
    rig.repo.refreshedAt.reset();
    rig.clock.advance(1s);
    actions->showMain(false);
    EXPECT_EQ(rig.repo.activeRefreshes, 2);
}

TEST_F(PanelWindowTest, OpeningJudgesAStaleListAsASwitchOfEnvironmentDoes) {
    // Half a second past the limit: a switch to this environment would refresh it, so opening does too.
    rig.repo.refreshedAt = rig.clock.now().addMSecs(-(TaskRepository::kStaleAfterSeconds * 1000 + 500));
    actions->showMain(false);
    EXPECT_EQ(rig.repo.activeRefreshes, 1);
    actions->mainPanel().close();
    rig.repo.refreshedAt = rig.clock.now().addSecs(-TaskRepository::kStaleAfterSeconds);
    actions->showMain(false);
    EXPECT_EQ(rig.repo.activeRefreshes, 1);
}

TEST_F(PanelWindowTest, TheContextMenuFollowsTheState) {
    const auto titles = [this] {
        QMenu menu;
        actions->fillContextMenu(menu);
        QStringList list;
        for (QAction* action : menu.actions()) {
            list.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        }
        return list;
    };
    rig.accounts.add(QStringLiteral("Trabajo"));
    EXPECT_EQ(titles(), (QStringList{"Nueva tarea…", "Informes", "Sincronizar con ClickUp", "Ajustes…", "—",
                                     "Salir de Tavrilon"}));
    rig.accounts.add(QStringLiteral("Casa"));
    rig.run(localTask("a", "Alfa"), rig.clock.now());
    EXPECT_EQ(titles(), (QStringList{"Parar contador", "Completar tarea", "—", "Entorno", "Trabajo", "Casa",
                                     "—", "Nueva tarea…", "Informes", "Sincronizar con ClickUp", "Ajustes…",
                                     "—", "Salir de Tavrilon"}));
    QMenu menu;
    actions->fillContextMenu(menu);
    QAction* home = menu.actions().at(5);
    EXPECT_EQ(home->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
    EXPECT_FALSE(home->isChecked());
    home->trigger();
    EXPECT_EQ(rig.accounts.active()->name, QStringLiteral("Casa"));
    menu.actions().at(0)->trigger();
    EXPECT_FALSE(rig.tracker.isRunning());
}

TEST_F(PanelWindowTest, CompletingNotifiesAfterTheReopenCheck) {
    rig.run(localTask("a", "Alfa"), rig.clock.now().addSecs(-300));
    actions->completeCurrent();
    EXPECT_FALSE(rig.tracker.isRunning());
    EXPECT_EQ(rig.repo.completed, QStringList{"a"});
    QFile file(log.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll())
                    .trimmed()
                    .endsWith(QStringLiteral("completar a «Alfa» → completada (closed)")));
    EXPECT_TRUE(toasts.isEmpty());
    rig.scheduler.advance(3s);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Completada: Alfa")});

    // ClickUp reopened a recurring task with a new due date.
    TaskRef again = clickUpTask("r", "Semanal", std::nullopt, madrid(2026, 3, 9, 10, 0));
    rig.repo.reopened = again;
    rig.run(again, rig.clock.now().addSecs(-300));
    actions->completeCurrent();
    rig.scheduler.advance(3s);
    EXPECT_EQ(toasts.last(), QStringLiteral("Completada (periódica) · vuelve el 9 mar: Semanal"));

    rig.repo.completeError = QStringLiteral("El token de ClickUp no es válido o ha caducado.");
    rig.run(localTask("x", "Equis"), rig.clock.now().addSecs(-300));
    actions->completeCurrent();
    EXPECT_EQ(
        toasts.last(),
        QStringLiteral("No se pudo completar «Equis»: El token de ClickUp no es válido o ha caducado."));
    EXPECT_EQ(rig.store.entries().last().task.id, QStringLiteral("x"));

    // A failure of no known kind reads as every other such failure does.
    rig.repo.completeError.reset();
    rig.repo.completeFailsOddly = true;
    rig.run(localTask("y", "Ye"), rig.clock.now().addSecs(-300));
    actions->completeCurrent();
    EXPECT_EQ(toasts.last(), QStringLiteral("No se pudo completar «Ye»: Error inesperado."));
}

TEST(PanelGeometryTest, PlacementUnderAboveAndAtTheScreenEdges) {
    const QRect screen(0, 0, 1280, 800);
    const QSize size(360, 500);
    // Centred under the anchor.
    auto placed = PanelGeometry::place(QRect(600, 0, 20, 24), screen, size);
    EXPECT_EQ(placed.frame, QRect(430, 26, 360, 500));
    EXPECT_DOUBLE_EQ(placed.arrowX, 180);
    EXPECT_FALSE(placed.above);
    // Near the right edge: 8 inside it, the arrow still at the anchor's centre.
    placed = PanelGeometry::place(QRect(1250, 0, 20, 24), screen, size);
    EXPECT_EQ(placed.frame.right() + 1, 1272);
    EXPECT_DOUBLE_EQ(placed.arrowX, 1260 - placed.frame.left());
    // Near the left edge.
    EXPECT_EQ(PanelGeometry::place(QRect(2, 0, 20, 24), screen, size).frame.left(), 8);
    // A tray at the bottom: above the anchor, its bottom 2 above it.
    placed = PanelGeometry::place(QRect(600, 776, 20, 24), screen, size);
    EXPECT_TRUE(placed.above);
    EXPECT_EQ(placed.frame.bottom() + 1, 774);

    // A click point on an icon of a 32 high desktop panel, whose strut the free area leaves out (LXQt): the
    // panel hangs below the desktop panel, not over the rest of it; at the bottom, it stands above it.
    placed = PanelGeometry::place(QRect(600, 16, 1, 1), QRect(0, 32, 1280, 768), size);
    EXPECT_EQ(placed.frame.top(), 32 + 2);
    EXPECT_FALSE(placed.above);
    EXPECT_DOUBLE_EQ(placed.arrowX, 600.5 - placed.frame.left());
    placed = PanelGeometry::place(QRect(600, 784, 1, 1), QRect(0, 0, 1280, 768), size);
    EXPECT_TRUE(placed.above);
    EXPECT_EQ(placed.frame.bottom() + 1, 768 - 2);

    // The anchor: tray icon, else click point, else status window, else the top right.
    PanelAnchor anchor;
    EXPECT_EQ(PanelGeometry::anchorRect(anchor, screen).top(), 0);
    EXPECT_GT(PanelGeometry::anchorRect(anchor, screen).left(), 1100);
    anchor.statusWindow = QRect(100, 100, 80, 20);
    EXPECT_EQ(PanelGeometry::anchorRect(anchor, screen), QRect(100, 100, 80, 20));
    anchor.clickPoint = QPoint(50, 60);
    EXPECT_EQ(PanelGeometry::anchorRect(anchor, screen), QRect(50, 60, 1, 1));
    anchor.trayIcon = QRect();
    EXPECT_EQ(PanelGeometry::anchorRect(anchor, screen), QRect(50, 60, 1, 1));
    anchor.trayIcon = QRect(10, 0, 22, 22);
    EXPECT_EQ(PanelGeometry::anchorRect(anchor, screen), QRect(10, 0, 22, 22));
}

// The main panel hangs from the status item as the reminder bubble does, by one placement: beside a desktop
// panel at the screen's left or right it stands beside it, its arrow on the side facing the icon.
TEST(PanelGeometryTest, BesideASidePanelTheArrowPointsSidewaysAtTheIcon) {
    using Edge = BubbleShape::ArrowEdge;
    // The page with its arrow's room on the top or bottom edge, as the view measures itself.
    const QSize size(360, 408);
    const QSize sideways(368, 400);
    struct Case {
        const char* what;
        QRect anchor;
        QRect available;
        Edge edge;
        QRect frame;
    };
    const Case cases[] = {
        // An 800x600 screen with a 40 wide panel at its left: beside the icon, 2 from the panel.
        {"left panel, icon in the middle", QRect(8, 288, 24, 24), QRect(40, 0, 760, 600), Edge::Left,
         QRect(42, 100, 368, 400)},
        // Its icon low: the panel kept 8 above the screen's bottom.
        {"left panel, icon at the bottom", QRect(8, 560, 24, 24), QRect(40, 0, 760, 600), Edge::Left,
         QRect(42, 192, 368, 400)},
        // Nothing told yet: the side panel's bottom end.
        {"left panel's end", QRect(0, 599, 40, 1), QRect(40, 0, 760, 600), Edge::Left,
         QRect(42, 192, 368, 400)},
        {"right panel", QRect(768, 288, 24, 24), QRect(0, 0, 760, 600), Edge::Right,
         QRect(390, 100, 368, 400)},
        {"top panel", QRect(700, 0, 24, 24), QRect(0, 24, 800, 576), Edge::Top, QRect(432, 26, 360, 408)},
        {"bottom panel", QRect(700, 576, 24, 24), QRect(0, 0, 800, 576), Edge::Bottom,
         QRect(432, 166, 360, 408)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PanelPlacement placed = PanelGeometry::place(c.anchor, c.available, size);
        EXPECT_EQ(placed.arrowEdge, c.edge);
        EXPECT_EQ(placed.frame, c.frame);
        EXPECT_TRUE(c.available.contains(placed.frame));
        EXPECT_EQ(placed.above, c.edge == Edge::Bottom);
        if (c.edge == Edge::Left || c.edge == Edge::Right) {
            EXPECT_EQ(placed.frame.size(), sideways);
            // At the icon's height, wherever the panel could stand.
            EXPECT_DOUBLE_EQ(placed.frame.top() + placed.arrowY, QRectF(c.anchor).center().y());
        } else {
            EXPECT_DOUBLE_EQ(placed.frame.left() + placed.arrowX, QRectF(c.anchor).center().x());
        }
        // The reminder bubble stands at the same place for the same size.
        const BubblePlacement bubble =
            BubblePanelController::placement(QRectF(c.anchor), QRectF(c.available), QSizeF(size));
        EXPECT_EQ(bubble.frame.toRect(), placed.frame);
        EXPECT_EQ(bubble.arrowEdge, placed.arrowEdge);
    }
}

TEST_F(PanelWindowTest, BesideALeftPanelThePanelsArrowAndPageFaceTheIcon) {
    panel().setAvailableGeometry([](const QRect&) { return QRect(40, 0, 1240, 800); });
    PanelAnchor beside;
    beside.trayIcon = QRect(8, 400, 24, 24);
    actions->mainPanel().show(beside);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panelWindow()));
    settle();
    EXPECT_EQ(panel().placement().arrowEdge, BubbleShape::ArrowEdge::Left);
    EXPECT_EQ(panelWindow()->geometry(), panel().placement().frame);
    EXPECT_EQ(panel().placement().frame.left(), 42);
    QQuickItem* view = panel().view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->property("arrowEdge").toInt(), static_cast<int>(BubbleShape::ArrowEdge::Left));
    QQuickItem* page = find(QStringLiteral("panelPage"));
    ASSERT_NE(page, nullptr);
    // The page beside the arrow's room, 360 wide, from the window's top.
    EXPECT_EQ(page->x(), 8);
    EXPECT_EQ(page->y(), 0);
    EXPECT_EQ(page->width(), 360);
    auto* chrome = view->findChild<BubbleShape*>(QStringLiteral("panelChrome"));
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(chrome->arrowEdge(), BubbleShape::ArrowEdge::Left);
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-beside-left-panel")).isEmpty());
}

TEST_F(PanelWindowTest, TasksArrivingBeforeTheFirstOpeningLeaveNoRowDrawnOverAnother) {
    // The first refresh of a fresh profile lands while the panel's window exists but was never shown.
    ASSERT_TRUE(panelWindow());
    QList<TaskRef> tasks;
    for (int i = 0; i < 14; ++i) {
        tasks.append(clickUpTask(QString::number(i), QStringLiteral("Tarea %1").arg(i), std::nullopt,
                                 madrid(2026, 3, 3 + i, 0, 0)));
    }
    rig.repo.set(tasks);
    open();
    QQuickItem* list = find(QStringLiteral("taskList"));
    ASSERT_TRUE(list);
    // Every row drawn in the list sits on its own band: none lies over another (a title, most of all).
    QList<QQuickItem*> drawn;
    QList<QQuickItem*> pending{list};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName().startsWith(QStringLiteral("row-")) && item->isVisible() &&
            item->opacity() > 0) {
            drawn.append(item);
        } else {
            pending.append(item->childItems());
        }
    }
    ASSERT_FALSE(drawn.isEmpty());
    int creates = 0;
    for (QQuickItem* row : drawn) {
        creates += row->objectName() == QStringLiteral("row-c-") ? 1 : 0;
        for (QQuickItem* other : drawn) {
            if (other != row) {
                const QRectF a = row->mapRectToScene(row->boundingRect());
                const QRectF b = other->mapRectToScene(other->boundingRect());
                EXPECT_FALSE(a.intersects(b.adjusted(0, 0.5, 0, -0.5)))
                    << row->objectName().toStdString() << " over " << other->objectName().toStdString();
            }
        }
    }
    EXPECT_LE(creates, 1);
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-tasks-arrived")).isEmpty());
}

// The pixel a user sees inside the item, dx and dy from its top left corner.
QColor pixelIn(const QImage& image, QQuickItem* item, qreal dx, qreal dy) {
    const QPointF at = item->mapToScene(QPointF(dx, dy)) * image.devicePixelRatio();
    return image.pixelColor(at.toPoint());
}

// The lightest pixel inside the item: its text, on a filled button.
QColor lightestIn(const QImage& image, QQuickItem* item) {
    QColor lightest(Qt::black);
    const QRectF area = item->mapRectToScene(item->boundingRect());
    for (int y = qCeil(area.top()) + 2; y < area.bottom() - 2; ++y) {
        for (int x = qCeil(area.left()) + 2; x < area.right() - 2; ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.lightness() > lightest.lightness()) {
                lightest = colour;
            }
        }
    }
    return lightest;
}

TEST_F(PanelWindowTest, DefaultAndDestructiveButtonsStandOutOnTheBubbleOutline) {
    rig.repo.taskList = {localTask("a", "Alfa")};
    emit rig.repo.changed();
    rig.run(localTask("a", "Alfa"), rig.clock.now().addSecs(-600));
    open();

    // The panel wears the bubble's outline: radius 14, a curved arrow with no line across its base.
    QQuickItem* chrome = find(QStringLiteral("panelChrome"));
    ASSERT_TRUE(chrome);
    EXPECT_TRUE(chrome->inherits("tavril::BubbleShape"));
    EXPECT_EQ(chrome->property("radius").toReal(), 14);
    const QImage image = grabWindow(panelWindow());
    const int tipX = qRound(panel().placement().arrowX);
    const QColor body = pixelIn(image, chrome, chrome->width() / 2, 40);
    for (int y = 8; y <= 11; ++y) {
        EXPECT_EQ(image.pixelColor(tipX, y), body) << "seam at y " << y;
    }
    // The clock at its size.
    EXPECT_EQ(find(QStringLiteral("headerClock"))->property("font").value<QFont>().pixelSize(), 26);

    // "Descartar" is filled red with white text that reads at 4.5:1 or better.
    clickItem(find(QStringLiteral("headerDiscard")));
    settle();
    QQuickItem* discard = find(QStringLiteral("discardConfirm"));
    ASSERT_TRUE(discard && discard->isVisible());
    QImage asking = grabWindow(panelWindow());
    const QColor red = pixelIn(asking, discard, 4, discard->height() / 2);
    EXPECT_GT(red.red(), 2 * red.green()) << red.name().toStdString();
    EXPECT_GE(Design::contrastRatio(red, Qt::white), 4.5) << red.name().toStdString();
    EXPECT_GE(lightestIn(asking, discard).lightness(), 240);
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-discard")).isEmpty());
    pressKey(panelWindow(), Qt::Key_Escape);
    settle();

    // "Guardar" of the start editor is filled with the accent.
    clickItem(find(QStringLiteral("headerStartButton")));
    settle();
    QQuickItem* save = find(QStringLiteral("startSave"));
    ASSERT_TRUE(save && save->isVisible());
    QImage editing = grabWindow(panelWindow());
    const QColor accent = pixelIn(editing, save, 4, save->height() / 2);
    EXPECT_GT(accent.blue(), accent.red() + 80) << accent.name().toStdString();
    EXPECT_GE(Design::contrastRatio(accent, Qt::white), 4.5);
    EXPECT_GE(lightestIn(editing, save).lightness(), 240);
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-editing-start")).isEmpty());
}

// What a screen reader reads in the panel: today's total as one line; the discard question as an alert.
TEST_F(PanelWindowTest, TodaysTotalAndTheDiscardQuestionAreInTheTree) {
    QAccessible::setActive(true);
    rig.run(localTask("c", "Gamma"), rig.clock.now().addSecs(-120));
    open();
    QAccessibleInterface* today =
        QAccessible::queryAccessibleInterface(find(QStringLiteral("footerToday"))->parentItem());
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->role(), QAccessible::StaticText);
    EXPECT_EQ(today->text(QAccessible::Name), QStringLiteral("Hoy 2 min"));

    clickItem(find(QStringLiteral("headerDiscard")));
    settle();
    QAccessibleInterface* alert =
        QAccessible::queryAccessibleInterface(find(QStringLiteral("discardQuestion")));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("¿Descartar 2 min sin guardarlos?"));
    QAccessible::setActive(false);
}

} // namespace
