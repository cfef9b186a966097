/*
 * Drives a MainPanelPresenter through its public calls, with a rig standing behind it that holds
 * the repository, tracker, accounts, hidden tasks, clock and panel model. A test loads tasks,
 * opens the panel, then types, presses keys or edits the model, and checks the outcome in the
 * rows, the model, the tracker or the rig's counters. State flows both ways: presenter calls
 * change the shared model and stores, and changes made there directly must show up in the
 * presenter and its pages. Selection counts selectable rows and skips section headers, whereas the
 * row model's index includes them.
 */
#include "features/panel/MainPanelPresenter.h"
#include "PanelTestRig.h"
#include "models/DueLabel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// The rig is declared before the presenter so that it outlives it: members are destroyed in
// reverse order, and the presenter is built from the rig's context.
struct MainPanelTest : ::testing::Test {
    PanelRig rig;
    std::unique_ptr<MainPanelPresenter> panel;

    // The tasks are assigned without announcing a change, so they are put in place before the
    // presenter exists. prepareForOpen comes last, once the presenter is there to follow the
    // model. Rows that depend on past work need that work recorded before this call.
    void open(QList<TaskRef> tasks = {}) {
        rig.repo.taskList = std::move(tasks);
        panel = std::make_unique<MainPanelPresenter>(rig.context());
        rig.count(*panel);
        rig.model.prepareForOpen(false, std::nullopt);
    }
    // Reads the presenter's own rows, not the row model. An id starts with h- for a section
    // header, t- plus section and task for a task, and c- plus the query for the create row, so a
    // comparison checks both content and order.
    QStringList ids() const {
        QStringList list;
        for (const PickerRow& row : panel->rows()) {
            list.append(row.id());
        }
        return list;
    }
    // Reads a row the way a view does, through the model. The row number counts headers, so it can
    // differ from the selection for the same row.
    QVariant role(int row, PickerRowModel::Role role) const {
        return panel->rowModel()->data(panel->rowModel()->index(row), role);
    }
};

TEST_F(MainPanelTest, ReturnOnTheLoneCreateRowOpensTheNewTaskPage) {
    rig.repo.lists = {ProjectList{QStringLiteral("L1"), {}, 1, {}}};
    open();
    // With no tasks and no query the create row stands alone, without a header, and nothing
    // follows the dash in its id.
    EXPECT_EQ(ids(), QStringList{QStringLiteral("c-")});
    EXPECT_TRUE(role(0, PickerRowModel::selectedRole).toBool());
    EXPECT_EQ(role(0, PickerRowModel::titleRole).toString(), QStringLiteral("Nueva tarea…"));
    panel->returnPressed();
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::NewTask);
    EXPECT_EQ(rig.model.newTaskName(), QString());
    // No list was chosen, so the page falls back to the repository's first one.
    EXPECT_EQ(rig.model.newTaskListId(), QStringLiteral("L1"));
    EXPECT_EQ(rig.closes, 0);
}

TEST_F(MainPanelTest, PagesFollowTheModelAndLeadBackOrClose) {
    rig.repo.lists = {ProjectList{QStringLiteral("L1"), {}, 1, {}},
                      ProjectList{QStringLiteral("L2"), {}, 1, {}}};
    open({localTask("a", "Alfa")});
    NewTaskPage& page = *panel->newTaskPage();
    panel->setQuery(QStringLiteral("Nuevo"));
    panel->newTaskShortcut();
    EXPECT_EQ(page.newTaskName(), QStringLiteral("Nuevo"));
    EXPECT_EQ(page.newTaskListId(), QStringLiteral("L1"));
    EXPECT_EQ(page.focusRequests(), 1);

    // What the page edits lands in the model, and the other way round.
    page.setNewTaskName(QStringLiteral("Nuevo informe"));
    // The argument is a position in the repository's lists, counted from zero, so 1 picks L2.
    page.chooseList(1);
    EXPECT_EQ(rig.model.newTaskName(), QStringLiteral("Nuevo informe"));
    EXPECT_EQ(rig.model.newTaskListId(), QStringLiteral("L2"));
    rig.model.setNewTaskName(QStringLiteral("Otro"));
    EXPECT_EQ(page.newTaskName(), QStringLiteral("Otro"));

    page.back();
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::Main);
    // A list chosen earlier stays chosen when the page opens again.
    panel->newTaskShortcut();
    EXPECT_EQ(page.newTaskListId(), QStringLiteral("L2"));

    // A failure is on the model too; success starts the task and closes the panel.
    rig.repo.createError = QStringLiteral("Sin red");
    page.create();
    EXPECT_EQ(rig.model.createError(), QStringLiteral("Sin red"));
    EXPECT_FALSE(rig.model.isCreating());
    EXPECT_EQ(rig.closes, 0);
    // With the error gone the same call succeeds. It must also clear the old message from the
    // model, or a failure would still show after a success.
    rig.repo.createError.reset();
    page.create();
    EXPECT_EQ(rig.model.createError(), std::nullopt);
    ASSERT_TRUE(rig.tracker.current());
    // Opening the page again took the name from the query, which is still Nuevo. The Otro set
    // before going back is gone, unlike the chosen list.
    EXPECT_EQ(rig.tracker.current()->task.name, QStringLiteral("Nuevo"));
    EXPECT_EQ(rig.closes, 1);

    // The hidden page: back, the repository's copy of a task, opening a task.
    rig.hidden.hide(localTask("a", "Antes"));
    rig.model.setMode(PanelState::Mode::Hidden);
    EXPECT_TRUE(panel->onHiddenPage());
    HiddenTasksPage& hidden = *panel->hiddenTasksPage();
    ASSERT_EQ(hidden.tasks().size(), 1);
    // The task was hidden under the name Antes, but the page looks up its id in the repository and
    // shows the name found there.
    EXPECT_EQ(hidden.tasks().first().name, QStringLiteral("Alfa"));
    rig.repo.set({localTask("a", "Alfa 2")});
    EXPECT_EQ(hidden.tasks().first().name, QStringLiteral("Alfa 2"));
    hidden.back();
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::Main);
    // Activating works from the page object even after going back. It replaces the task created
    // above and closes the panel a second time.
    hidden.activate(QStringLiteral("a"));
    EXPECT_EQ(rig.tracker.current()->task.id, QStringLiteral("a"));
    EXPECT_EQ(rig.closes, 2);
}

TEST_F(MainPanelTest, ReturnStartsTheSelectedTaskAndClosesThePanel) {
    open({localTask("a", "Diseño web"), localTask("b", "Diseño gráfico"), localTask("c", "Otra")});
    rig.run(localTask("c", "Otra"), rig.clock.now().addSecs(-600));
    // Recording begins after c was started, so the list holds nothing but the switch made by
    // Return.
    QList<TrackerEvent> events;
    QObject::connect(&rig.tracker, &TimeTracker::events, [&](const TrackerEvent& e) { events.append(e); });

    panel->setQuery(QStringLiteral("diseño"));
    // The lower-case query finds both capitalised names and leaves out Otra. The create row
    // follows the matches and keeps the text as typed.
    EXPECT_EQ(ids(), (QStringList{"t-search-a", "t-search-b", "c-diseño"}));
    EXPECT_EQ(role(2, PickerRowModel::titleRole).toString(), QStringLiteral("Crear «diseño»"));
    // A query selects the first match, a, so one step down reaches b.
    panel->move(1);
    panel->returnPressed();

    ASSERT_TRUE(rig.tracker.current());
    EXPECT_EQ(rig.tracker.current()->task.id, QStringLiteral("b"));
    EXPECT_EQ(rig.tracker.current()->origin, EntryOrigin::menuBar);
    EXPECT_EQ(rig.tracker.current()->start, rig.clock.now());
    EXPECT_EQ(rig.closes, 1);
    // Switching tasks is announced as one start that carries the replaced entry, not as a stop
    // followed by a start.
    ASSERT_EQ(events.size(), 1);
    ASSERT_TRUE(events.first().started());
    EXPECT_EQ(events.first().started()->previous->task.id, QStringLiteral("c"));
    EXPECT_EQ(events.first().started()->cause, ChangeCause::local);
}

TEST_F(MainPanelTest, ReturnOnTheRunningTaskOnlyCloses) {
    open({localTask("a", "Alfa")});
    rig.run(localTask("a", "Alfa"), rig.clock.now().addSecs(-60));
    // The revision is compared because the task id would look the same even if Return had started
    // the task afresh.
    const qint64 revision = rig.tracker.revision();
    panel->setQuery(QStringLiteral("alfa"));
    panel->returnPressed();
    EXPECT_EQ(rig.closes, 1);
    EXPECT_EQ(rig.tracker.revision(), revision);
}

TEST_F(MainPanelTest, ReturnIsIgnoredWhileTheHeaderAsksOrEdits) {
    open({localTask("a", "Alfa")});
    // The running task is not in the repository's list. If Return got through, it would start Alfa
    // and the id would change from x to a.
    rig.run(localTask("x", "Equis"), rig.clock.now().addSecs(-60));
    for (const auto mode : {PanelState::HeaderMode::ConfirmDiscard, PanelState::HeaderMode::EditStart}) {
        rig.model.setHeaderMode(mode);
        panel->returnPressed();
        EXPECT_EQ(rig.tracker.current()->task.id, QStringLiteral("x"));
    }
    EXPECT_EQ(rig.closes, 0);
}

TEST_F(MainPanelTest, ArrowsStopAtBothEndsAndScrollTheFirstRowBackIntoView) {
    // This task is not in the repository either; it is listed under the recent ones because of an
    // entry that ended an hour ago.
    rig.worked(localTask("r", "Reciente"), rig.clock.now().addSecs(-7200), rig.clock.now().addSecs(-3600));
    open({localTask("a", "Alfa"), localTask("b", "Beta")});
    // Two of the six rows are headers, which leaves four to select: selections 0, 1, 2 and 3 stand
    // for rows 1, 3, 4 and 5.
    EXPECT_EQ(ids(), (QStringList{"h-Recientes", "t-recent-r", "h-Asignadas a ti · por fecha límite",
                                  "t-due-a", "t-due-b", "c-"}));
    QSignalSpy scrolls(panel.get(), &MainPanelPresenter::scrollToRow);

    panel->move(-1);
    EXPECT_EQ(rig.model.selection(), 0);
    // Five steps from selection 0 are two more than the list has room for, so the surplus must be
    // dropped rather than wrap round to the top.
    for (int i = 0; i < 5; ++i) {
        panel->move(1);
    }
    EXPECT_EQ(rig.model.selection(), 3);
    // The scroll signal carries a model row, headers included: selection 3 is row 5.
    EXPECT_EQ(scrolls.last().first().toInt(), 5);
    EXPECT_TRUE(role(5, PickerRowModel::selectedRole).toBool());
    panel->move(-1);
    panel->move(-1);
    EXPECT_EQ(scrolls.last().first().toInt(), 3);
    panel->move(-1);
    EXPECT_EQ(rig.model.selection(), 0);
    // The first selectable row is row 1, yet the scroll asks for row 0. Asking for row 1 could
    // leave the section header above it out of view.
    EXPECT_EQ(scrolls.last().first().toInt(), 0);
}

TEST_F(MainPanelTest, CtrlNKeepsTheBlanksTheCreateRowTrims) {
    open({});
    panel->setQuery(QStringLiteral("  informe "));
    panel->newTaskShortcut();
    EXPECT_EQ(rig.model.newTaskName(), QStringLiteral("  informe "));
    // The query survives the change of mode. As there are no tasks, Return lands on the create
    // row, which trims the text and replaces the name the shortcut had stored.
    rig.model.setMode(PanelState::Mode::Main);
    panel->returnPressed();
    EXPECT_EQ(rig.model.newTaskName(), QStringLiteral("informe"));
}

TEST_F(MainPanelTest, HidingAndShowingAgainFromRowsAndKeys) {
    open({localTask("a", "A1"), localTask("b", "A2"), localTask("c", "A3"), localTask("d", "A4"),
          localTask("e", "A5")});
    // Five tasks and the create row; the section header is not counted.
    ASSERT_EQ(panel->selectable().size(), 6);
    // The last task of five (selection 4; the create row follows) is hidden with Ctrl+H.
    rig.model.setSelection(4);
    const auto actions = panel->rowActions(localTask("e", "A5"));
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first().symbol, QStringLiteral("eye-slash"));
    EXPECT_EQ(actions.first().help, QStringLiteral("Ocultar hoy (Ctrl+H)"));
    panel->hideShortcut();
    EXPECT_EQ(rig.hidden.count(), 1);
    // The index stays and the list moves up beneath it: with e gone, selection 4 is now the create
    // row.
    EXPECT_EQ(rig.model.selection(), 4);
    EXPECT_FALSE(ids().contains("t-due-e"));

    rig.model.setSelection(0);
    panel->hideShortcut();
    // The same rule at the top: a disappears and b takes its place under selection 0.
    EXPECT_EQ(rig.model.selection(), 0);
    EXPECT_EQ(rig.hidden.count(), 2);

    // Found by search, a hidden task offers "eye", with its key: Ctrl+H shows it again as the button does.
    panel->setQuery(QStringLiteral("a5"));
    // Hidden tasks are left out of the sections but a search still finds them, which is the way
    // back to them from here.
    ASSERT_EQ(ids().first(), QStringLiteral("t-search-e"));
    EXPECT_TRUE(role(0, PickerRowModel::isHiddenRole).toBool());
    const QVariantList buttons = role(0, PickerRowModel::actionsRole).toList();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first().toMap().value("symbol").toString(), QStringLiteral("eye"));
    EXPECT_EQ(buttons.first().toMap().value("help").toString(),
              QStringLiteral("Volver a mostrar hoy (Ctrl+H)"));
    panel->hideShortcut();
    // Two tasks were hidden, a and e. Showing e again leaves a, which the next search looks up.
    EXPECT_EQ(rig.hidden.count(), 1);
    EXPECT_EQ(rig.model.selection(), 0);
    EXPECT_FALSE(role(0, PickerRowModel::isHiddenRole).toBool());
    // Shown again, the row offers hiding once more; the other hidden task's own button shows it too.
    panel->setQuery(QStringLiteral("a1"));
    ASSERT_TRUE(role(0, PickerRowModel::isHiddenRole).toBool());
    // First row, first button. A hidden local task without an address has a single button, the one
    // that shows it again.
    panel->runRowAction(0, 0);
    EXPECT_EQ(rig.hidden.count(), 0);
}

TEST_F(MainPanelTest, HidingRemovesOneRowAndShowingAgainInsertsItSoTheListCanAnimate) {
    open({localTask("a", "A1"), localTask("b", "A2"), localTask("c", "A3")});
    PickerRowModel& model = *panel->rowModel();
    // Goes through the model's roles instead of the presenter's rows. Comparing it with ids()
    // after each change proves that the step-by-step updates leave the model in line with the
    // presenter.
    const auto modelIds = [&] {
        QStringList list;
        for (int i = 0; i < model.rowCount(); ++i) {
            list.append(model.data(model.index(i), PickerRowModel::rowIdRole).toString());
        }
        return list;
    };
    ASSERT_EQ(modelIds(), ids());
    const int before = model.rowCount();
    // The spies start after opening, so filling the list for the first time is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // Selection 1 is b, a task in the middle, so rows remain on both sides of the gap.
    rig.model.setSelection(1);
    panel->hideShortcut();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.rowCount(), before - 1);
    EXPECT_EQ(modelIds(), ids());
    // The rows that stayed read afresh: one row, the selected one, says so.
    int selectedRows = 0;
    for (int i = 0; i < model.rowCount(); ++i) {
        selectedRows += model.data(model.index(i), PickerRowModel::selectedRole).toBool() ? 1 : 0;
    }
    // Task c moves up into selection 1 when b goes. If the kept rows held on to their old flags,
    // the count would be 0, since the selected row was the one removed.
    EXPECT_EQ(selectedRows, 1);

    // Shown again through the store, not the presenter: the rows must follow changes that come
    // from elsewhere too.
    rig.hidden.unhide(QStringLiteral("b"));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), before);
    EXPECT_EQ(modelIds(), ids());

    // A search that keeps no row at all replaces the rows in one go.
    panel->setQuery(QStringLiteral("zz"));
    // Even the create row counts as a new one, because its id goes from c- to c-zz.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(modelIds(), ids());
}

TEST_F(MainPanelTest, OpeningInClickUpNeedsAClickUpTaskOrAnAddress) {
    TaskRef withUrl = localTask("u", "Con enlace");
    withUrl.url = QStringLiteral("https://example.com/u");
    open({localTask("l", "Local"), withUrl, clickUpTask("c", "Remota")});
    panel->setQuery(QStringLiteral("local"));
    panel->infoShortcut();
    EXPECT_TRUE(rig.opened.isEmpty());
    // The one button left is the one for hiding. The tasks in the loop below have two, with the
    // ClickUp button first.
    EXPECT_EQ(panel->rowActions(localTask("l", "Local")).size(), 1);

    for (const QString& query : {QStringLiteral("enlace"), QStringLiteral("remota")}) {
        panel->setQuery(query);
        panel->infoShortcut();
        const QVariantList buttons = role(0, PickerRowModel::actionsRole).toList();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons.first().toMap().value("help").toString(),
                  QStringLiteral("Ver la tarea en ClickUp (Ctrl+I)"));
    }
    // The ids pile up over the whole test, so this also shows that the local task without an
    // address never got through.
    EXPECT_EQ(rig.opened, (QStringList{"u", "c"}));
}

TEST_F(MainPanelTest, ShortcutsForStopReportsSettingsAndEnvironments) {
    open({localTask("a", "Alfa")});
    panel->stopShortcut();
    // With nothing running, stopping must not count as a change.
    EXPECT_EQ(rig.tracker.revision(), 0);
    rig.run(localTask("a", "Alfa"), rig.clock.now().addSecs(-60));
    panel->stopShortcut();
    EXPECT_FALSE(rig.tracker.isRunning());
    panel->reportsShortcut();
    panel->settingsShortcut();
    EXPECT_EQ(rig.reportsOpened, 1);
    EXPECT_EQ(rig.settingsOpened, 1);

    const ClickUpAccount first = rig.accounts.add(QStringLiteral("Trabajo"));
    const ClickUpAccount second = rig.accounts.add(QStringLiteral("Casa"));
    // The first environment added becomes the active one by itself, and the search hint names it.
    EXPECT_EQ(panel->placeholder(), QStringLiteral("Buscar o crear en Trabajo…"));
    // Environments are numbered from 1, so with two of them 3 is out of range and is ignored.
    panel->accountShortcut(3);
    EXPECT_EQ(rig.accounts.active()->id, first.id);

    // The active one again keeps the selection and the chosen list; another resets both and scrolls up.
    rig.model.setSelection(1);
    rig.model.setNewTaskListId(QStringLiteral("L"));
    QSignalSpy scrolls(panel.get(), &MainPanelPresenter::scrollToRow);
    panel->accountShortcut(1);
    EXPECT_EQ(rig.model.selection(), 1);
    EXPECT_EQ(rig.model.newTaskListId(), QStringLiteral("L"));
    EXPECT_EQ(scrolls.size(), 0);
    panel->accountShortcut(2);
    EXPECT_EQ(rig.accounts.active()->id, second.id);
    EXPECT_EQ(rig.model.selection(), 0);
    EXPECT_FALSE(rig.model.newTaskListId());
    EXPECT_EQ(scrolls.size(), 1);
    EXPECT_EQ(panel->placeholder(), QStringLiteral("Buscar o crear en Casa…"));
}

TEST_F(MainPanelTest, OnlyARealPointerMoveChangesTheSelection) {
    open({localTask("a", "A"), localTask("b", "B")});
    // The first argument is a selection, the other two are the pointer's position. With two tasks,
    // 2 is the create row.
    panel->pointerMoved(2, 100, 200);
    EXPECT_EQ(rig.model.selection(), 2);
    panel->move(-1);
    // The list slid under the still pointer: the row under it reports the same point.
    panel->pointerMoved(0, 100, 200);
    EXPECT_EQ(rig.model.selection(), 1);
    // Three pixels are enough to count as a move, so the row under the pointer is selected now.
    panel->pointerMoved(0, 100, 203);
    EXPECT_EQ(rig.model.selection(), 0);
    // No row lies under the pointer at -1: the position changed, but the selection stays where it
    // was.
    panel->pointerMoved(-1, 100, 220);
    EXPECT_EQ(rig.model.selection(), 0);

    // The click acts on the row it names, not on the selected one: selection is 0, yet b starts.
    panel->clickRow(1);
    EXPECT_EQ(rig.tracker.current()->task.id, QStringLiteral("b"));
    EXPECT_EQ(rig.closes, 1);
}

TEST_F(MainPanelTest, ClearingAndFocus) {
    open({localTask("a", "A")});
    // A lone blank counts as text here, so there is something to clear even though the create row
    // would trim it away.
    panel->setQuery(QStringLiteral(" "));
    EXPECT_TRUE(panel->clearVisible());
    rig.model.setSelection(1);
    panel->clearQuery();
    EXPECT_FALSE(panel->clearVisible());
    EXPECT_EQ(rig.model.selection(), 0);

    // Opening has already queued a focus request. It is delivered before the spy exists, or it
    // would be counted with the ones below.
    QCoreApplication::processEvents();
    QSignalSpy focus(panel.get(), &MainPanelPresenter::searchFocusRequested);
    rig.model.setHeaderMode(PanelState::HeaderMode::EditStart);
    rig.model.setHeaderMode(PanelState::HeaderMode::Normal);
    // Leaving the search and coming back to it are both signalled at once, without a turn of the
    // event loop.
    ASSERT_EQ(focus.size(), 2);
    EXPECT_FALSE(focus.at(0).first().toBool());
    EXPECT_TRUE(focus.at(1).first().toBool());
    // A new focus token asks one turn later.
    rig.model.prepareForOpen(false, std::nullopt);
    EXPECT_EQ(focus.size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(focus.size(), 3);
}

TEST_F(MainPanelTest, RowsShowDueChipsInCapitalsAndTheRunningMark) {
    open({clickUpTask("a", "Alfa", std::nullopt, madrid(2026, 3, 3, 12, 0)), localTask("b", "Beta")});
    rig.run(localTask("b", "Beta"), rig.clock.now().addSecs(-60));
    panel->setQuery(QStringLiteral("a"));
    ASSERT_EQ(ids().first(), QStringLiteral("t-search-a"));
    // The due date is 3 March 2026 and the rig's clock stands on the day before, hence tomorrow.
    EXPECT_EQ(role(0, PickerRowModel::dueTextRole).toString(), QStringLiteral("MAÑANA"));
    EXPECT_EQ(role(0, PickerRowModel::dueUrgencyRole).toInt(), static_cast<int>(DueLabel::Urgency::Tomorrow));
    EXPECT_EQ(role(0, PickerRowModel::clientNameRole).toString(), QStringLiteral("Cliente a"));
    // Both names contain an a, so both rows are listed. The position of b is looked up, and the
    // check after it stops the test if the row is missing, as indexOf would give -1.
    const int beta = static_cast<int>(ids().indexOf("t-search-b"));
    ASSERT_GE(beta, 0);
    EXPECT_EQ(role(beta, PickerRowModel::dueTextRole).toString(), QString());
    // No due date is told by -1, apart from the values of the urgency enum.
    EXPECT_EQ(role(beta, PickerRowModel::dueUrgencyRole).toInt(), -1);
    EXPECT_EQ(role(beta, PickerRowModel::clientNameRole).toString(), QStringLiteral("Sin cliente"));
    EXPECT_EQ(role(beta, PickerRowModel::clientKeyRole).toString(), QStringLiteral("_none"));
    EXPECT_TRUE(role(beta, PickerRowModel::isCurrentRole).toBool());
    EXPECT_FALSE(role(0, PickerRowModel::isCurrentRole).toBool());
}

TEST_F(MainPanelTest, RowsAreBuiltAgainOnlyWhenWhatTheyShowChanged) {
    open({clickUpTask("a", "Alfa", std::nullopt, madrid(2026, 3, 3, 12, 0)), localTask("b", "Beta")});
    // Taken after opening, so later comparisons count just the builds that the steps below cause.
    const int builds = panel->buildCount();
    const QStringList before = ids();
    QSignalSpy resets(panel->rowModel(), &QAbstractItemModel::modelReset);

    // A refresh that fails against an unreachable ClickUp: each step is announced, the tasks stay the same.
    rig.repo.refreshing = true;
    emit rig.repo.changed();
    rig.repo.error = QStringLiteral("No se pudo conectar con ClickUp.");
    emit rig.repo.changed();
    rig.repo.refreshing = false;
    // The same tasks are set once more. The presenter has to compare content, because the
    // announcement alone does not tell whether anything differs.
    rig.repo.set(rig.repo.taskList);
    emit rig.tracker.revisionChanged();
    EXPECT_EQ(panel->buildCount(), builds);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(ids(), before);

    // A task that really changed is listed at once.
    rig.repo.set({clickUpTask("a", "Alfa", std::nullopt, madrid(2026, 3, 3, 12, 0)), localTask("b", "Beta"),
                  localTask("c", "Gamma")});
    EXPECT_EQ(panel->buildCount(), builds + 1);
    // Either section will do, since the point is that the task appears. On failure the message
    // prints the ids that were listed.
    EXPECT_TRUE(ids().contains(QStringLiteral("t-due-c")) || ids().contains(QStringLiteral("t-recent-c")))
        << ids().join(QLatin1Char(' ')).toStdString();
}

} // namespace
