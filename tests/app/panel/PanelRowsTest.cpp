/*
 * Pins down how the panel's list of rows is built from plain inputs, without a window. Most tests
 * fill a PanelRows::Inputs, call build and compare the row ids, which carry both the kind of row
 * and its section, so one string list checks content and order together. Further tests cover
 * sameRows, which says whether two inputs may share their rows, and the ids and equality of
 * PickerRow itself. The last test drives PanelState through typing, selecting, reopening and
 * starting a new task.
 */
#include "features/panel/PanelRows.h"
#include "PanelTestRig.h"

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

// Reduces rows to their ids: "h-" plus the title for a header, "t-" plus section and task id for a
// task, "c-" plus the query for the create row. Names and other task fields are lost here, so a
// test about them must look at the row itself.
QStringList ids(const QList<PickerRow>& rows) {
    QStringList list;
    for (const PickerRow& row : rows) {
        list.append(row.id());
    }
    return list;
}

// Work on the same fixed day, at 9:00 unless told otherwise; tests that depend on which time is
// later pass the hour.
TimeTracker::RecentWork worked(const TaskRef& task, int hour = 9) {
    return {task, madrid(2026, 3, 2, hour, 0)};
}

ClickUpAccount environment(const QString& id, bool onlyMine = true) {
    ClickUpAccount account;
    account.id = id;
    account.name = QStringLiteral("Entorno ") + id;
    account.onlyMyTasks = onlyMine;
    return account;
}

// Takes the task by value, so the caller's open copy stays as it was. Setting statusType to
// "closed" is enough for the rows to treat the task as finished.
TaskRef done(TaskRef task) {
    task.statusType = QStringLiteral("closed");
    return task;
}

TEST(PanelRows, EmptyInputsGiveTheCreateRowAlone) {
    EXPECT_EQ(ids(PanelRows::build({})), QStringList{QStringLiteral("c-")});
}

TEST(PanelRows, SearchTextIsTrimmedOfSpaceSeparatorsAndTabsOnly) {
    PanelRows::Inputs in;
    in.tasks = {localTask("a", "Informe mensual"), localTask("b", "Otra cosa")};

    // A query of nothing but separators counts as no query: the browse sections show and the
    // create row's id has no text after "c-".
    in.query = QStringLiteral(" \t\u00a0 ");
    EXPECT_EQ(ids(PanelRows::build(in)),
              (QStringList{"h-Asignadas a ti · por fecha límite", "t-due-a", "t-due-b", "c-"}));

    // Trimming happens before both matching and the create row, so the id is "c-informe" without
    // the spaces. The match ignores case, as the task is called "Informe mensual".
    in.query = QStringLiteral("\u00a0 informe\t");
    EXPECT_EQ(ids(PanelRows::build(in)), (QStringList{"t-search-a", "c-informe"}));

    in.query = QStringLiteral("nada parecido");
    EXPECT_EQ(ids(PanelRows::build(in)), QStringList{QStringLiteral("c-nada parecido")});
}

TEST(PanelRows, RunningAndHiddenTasksLeaveTheBrowseSectionsButAreFoundBySearch) {
    PanelRows::Inputs in;
    in.tasks = {localTask("run", "Correr"), localTask("hid", "Cocinar"), localTask("x", "Coser")};
    in.recentWork = {worked(in.tasks[0]), worked(in.tasks[1]), worked(in.tasks[2])};
    in.runningTaskId = QStringLiteral("run");
    in.hiddenIds = {QStringLiteral("hid")};

    EXPECT_EQ(
        ids(PanelRows::build(in)),
        (QStringList{"h-Recientes", "t-recent-x", "h-Asignadas a ti · por fecha límite", "t-due-x", "c-"}));

    // All three names begin with "Co", so the running and the hidden task are missing from the
    // lists above because of their state and not because of their names.
    in.query = QStringLiteral("co");
    const QStringList found = ids(PanelRows::build(in));
    EXPECT_TRUE(found.contains("t-search-run"));
    EXPECT_TRUE(found.contains("t-search-hid"));
    EXPECT_FALSE(found.contains("h-Recientes"));

    // Every recent task running or hidden, every open one too: no titles at all.
    in.query.clear();
    // The right-hand list is complete before the assignment, so reading in.tasks here is fine. The
    // next line then reads the shortened list, which holds just the running and the hidden task.
    in.tasks = {in.tasks[0], in.tasks[1]};
    in.recentWork = {worked(in.tasks[0]), worked(in.tasks[1])};
    EXPECT_EQ(ids(PanelRows::build(in)), QStringList{QStringLiteral("c-")});
}

TEST(PanelRows, FinishedTasksLeaveEveryListButARecentOneTheRepositoryDoesNotHold) {
    PanelRows::Inputs in;
    const TaskRef open = localTask("open", "Tarea abierta");
    const TaskRef closed = done(localTask("closed", "Tarea cerrada"));
    const TaskRef gone = done(localTask("gone", "Tarea olvidada"));
    in.tasks = {open, closed};
    // Both closed and gone are finished, but the repository holds just the first. It is dropped
    // from the recent rows, while gone stays because the repository has no copy of it.
    in.recentWork = {worked(closed), worked(gone), worked(open)};

    EXPECT_EQ(ids(PanelRows::build(in)),
              (QStringList{"h-Recientes", "t-recent-gone", "t-recent-open",
                           "h-Asignadas a ti · por fecha límite", "t-due-open", "c-"}));
    // Search looks through in.tasks and not the recent work, so gone is not found although its
    // name matches; closed is held there but left out as finished.
    in.query = QStringLiteral("tarea");
    EXPECT_EQ(ids(PanelRows::build(in)), (QStringList{"t-search-open", "c-tarea"}));
}

TEST(PanelRows, RecentTasksShowTheRepositorysFreshCopy) {
    PanelRows::Inputs in;
    TaskRef snapshot = localTask("a", "Nombre viejo");
    TaskRef fresh = snapshot;
    fresh.name = QStringLiteral("Nombre nuevo");
    // Two tasks share the id "a". The recent row must take the first of them, so a lookup that
    // lets later entries overwrite earlier ones would show "Duplicada" and fail.
    in.tasks = {fresh, localTask("a", "Duplicada")};
    in.recentWork = {worked(snapshot)};
    const QList<PickerRow> rows = PanelRows::build(in);
    // Row 0 is the title of the recent section, so the task is at index 1.
    ASSERT_TRUE(rows.at(1).asTask());
    EXPECT_EQ(rows.at(1).asTask()->task, fresh);
}

TEST(PanelRows, SectionsAreCappedAtSixRecentAndEightyDue) {
    PanelRows::Inputs in;
    for (int i = 0; i < 100; ++i) {
        // Ids are padded to three digits, t000 to t099, and every name contains "Tarea", so the
        // search further down matches all 100.
        in.tasks.append(localTask(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')),
                                  QStringLiteral("Tarea %1").arg(i)));
    }
    for (int i = 0; i < 7; ++i) {
        in.recentWork.append(worked(in.tasks.at(i)));
    }
    const QList<PickerRow> rows = PanelRows::build(in);
    // Title, six of the seven recent tasks, title, 80 of the 100 due tasks and the create row: 89
    // rows. The recent rows take indexes 1 to 6, which puts the second title at 7.
    EXPECT_EQ(rows.size(), 1 + 6 + 1 + 80 + 1);
    EXPECT_EQ(rows.at(7).id(), QStringLiteral("h-Asignadas a ti · por fecha límite"));

    // 40 matches of which 3 are finished: 37 rows and the create row.
    in.recentWork.clear();
    for (int i = 0; i < 3; ++i) {
        in.tasks[i] = done(in.tasks.at(i));
    }
    in.query = QStringLiteral("tarea");
    // The limit of 40 applies before finished tasks are removed. All 100 tasks match, the three
    // finished ones are among the 40 taken, and 37 remain; filtering first would give 40 rows and
    // the create row.
    EXPECT_EQ(PanelRows::build(in).size(), 37 + 1);
}

TEST(PanelRows, RecentClickUpTasksDependOnTheRepositoryAndTheActiveEnvironment) {
    const TaskRef mine = clickUpTask("mine", "Mía", QStringLiteral("A"));
    const TaskRef theirs = clickUpTask("theirs", "Suya", QStringLiteral("B"));
    const TaskRef local = localTask("local", "Local");
    PanelRows::Inputs in;
    in.recentWork = {worked(mine), worked(theirs), worked(local)};

    // Nothing loaded yet and no environment: every snapshot shows.
    EXPECT_EQ(ids(PanelRows::build(in)),
              (QStringList{"h-Recientes", "t-recent-mine", "t-recent-theirs", "t-recent-local", "c-"}));

    // Environment A active: B's task goes, the local one stays.
    in.accounts = {environment("A"), environment("B")};
    // The environment filter follows active, not the list of accounts, and it affects tasks with
    // an account id; the local task has none.
    in.active = in.accounts.first();
    EXPECT_EQ(ids(PanelRows::build(in)),
              (QStringList{"h-Recientes", "t-recent-mine", "t-recent-local", "c-"}));

    // Once the repository holds anything, a ClickUp task it does not hold is left out.
    in.tasks = {clickUpTask("other", "Otra", QStringLiteral("A"))};
    EXPECT_EQ(ids(PanelRows::build(in)),
              (QStringList{"h-Recientes", "t-recent-local", "h-Asignadas a ti · por fecha límite",
                           "t-due-other", "c-"}));
}

TEST(PanelRows, TheDueTitleSaysWhoseTasksTheyAre) {
    PanelRows::Inputs in;
    in.tasks = {localTask("a", "A")};
    // Builds afresh on each call, so it sees the changes made to in between the checks. With no
    // recent work the first row is the due title.
    const auto title = [&] { return PanelRows::build(in).first().asHeader()->title; };
    EXPECT_EQ(title(), QStringLiteral("Asignadas a ti · por fecha límite"));
    in.accounts = {environment("A", false)};
    in.active = in.accounts.first();
    EXPECT_EQ(title(), QStringLiteral("Por fecha límite"));
    // Changes the copy in active and leaves the one in accounts at false, so the title has to come
    // from active.
    in.active->onlyMyTasks = true;
    EXPECT_EQ(title(), QStringLiteral("Asignadas a ti · por fecha límite"));
}

TEST(PanelRows, OnlyTheRunningTasksLastWorkTimeMayDifferForTheSameRows) {
    PanelRows::Inputs built;
    built.tasks = {localTask("r", "Corriendo"), localTask("a", "Alfa")};
    built.runningTaskId = QStringLiteral("r");
    built.recentWork = {worked(built.tasks[0], 10), worked(built.tasks[1], 9)};
    // Works on a copy of built, so cases don't affect each other. Index 0 is the running task and
    // 1 the other one.
    const auto later = [&](int work, int hour) {
        PanelRows::Inputs in = built;
        in.recentWork[work].lastWorked = madrid(2026, 3, 2, hour, 0);
        return in;
    };
    // Completed here at 11:00: worked on until 10:00 it leaves the recent tasks, until 12:00 it stays.
    PanelRows::Inputs completedBetween = built;
    completedBetween.completedAt.insert(QStringLiteral("r"), madrid(2026, 3, 2, 11, 0));
    PanelRows::Inputs completedBetweenLater = completedBetween;
    completedBetweenLater.recentWork[0].lastWorked = madrid(2026, 3, 2, 12, 0);
    PanelRows::Inputs completedBefore = built;
    // Completed at 8:00, before both 10:00 and 12:00, so the later work time doesn't move the task
    // across the completion and the answer stays true.
    completedBefore.completedAt.insert(QStringLiteral("r"), madrid(2026, 3, 2, 8, 0));
    PanelRows::Inputs completedBeforeLater = completedBefore;
    completedBeforeLater.recentWork[0].lastWorked = madrid(2026, 3, 2, 12, 0);

    const struct {
        const char* what;
        PanelRows::Inputs a;
        PanelRows::Inputs b;
        bool same;
    } cases[] = {
        {"the same", built, built, true},
        {"the running task worked on later", built, later(0, 12), true},
        {"another task worked on later", built, later(1, 12), false},
        {"the running task completed here before both", completedBefore, completedBeforeLater, true},
        {"the running task completed here in between", completedBetween, completedBetweenLater, false},
        {"another query", built,
         [&] {
             PanelRows::Inputs in = built;
             in.query = QStringLiteral("x");
             return in;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PanelRows::sameRows(c.a, c.b), c.same);
        if (c.same) {
            // A true answer promises equal rows, which is checked here. A false one makes no
            // promise that they differ, so sameRows may be cautious but must not answer true for
            // rows that changed.
            EXPECT_EQ(PanelRows::build(c.a), PanelRows::build(c.b));
        }
    }
}

TEST(PickerRows, IdsAndEqualityTellSectionsAndKindsApart) {
    const TaskRef task = localTask("7", "Siete");
    EXPECT_EQ(PickerRow::task(task, "due").id(), QStringLiteral("t-due-7"));
    // A task can be listed under two sections at once; the section is part of identity and id,
    // which keeps the two rows apart.
    EXPECT_NE(PickerRow::task(task, "due"), PickerRow::task(task, "recent"));
    EXPECT_NE(PickerRow::task(task, "due").id(), PickerRow::task(task, "recent").id());
    EXPECT_EQ(PickerRow::create(QString()).id(), QStringLiteral("c-"));
    EXPECT_NE(PickerRow::header("x"), PickerRow::create("x"));
    EXPECT_EQ(PickerRow::header("x").id(), QStringLiteral("h-x"));
    EXPECT_EQ(PickerRow::create("x").id(), QStringLiteral("c-x"));
    TaskRef renamed = task;
    renamed.name = QStringLiteral("Otro");
    // Equality also compares the task's content, so a rename counts as a change even though the id
    // is made from section and task id alone.
    EXPECT_NE(PickerRow::task(task, "due"), PickerRow::task(renamed, "due"));
}

TEST(PanelStateTest, QuerySelectionOpeningAndNewTask) {
    ManualClock clock;
    PanelState model(clock);
    EXPECT_EQ(model.draftStart(), clock.now());

    model.setQuery(QStringLiteral("abc"));
    model.setSelection(3);
    // Setting the same query again must leave the selection alone. A trailing space makes it a
    // different query and resets the selection to 0, so the comparison uses the text as typed,
    // before any trimming.
    model.setQuery(QStringLiteral("abc"));
    EXPECT_EQ(model.selection(), 3);
    model.setQuery(QStringLiteral("abc "));
    EXPECT_EQ(model.selection(), 0);

    // Opening on the main page keeps the new-task fields.
    model.setNewTaskName(QStringLiteral("borrador"));
    model.setNewTaskListId(QStringLiteral("L1"));
    model.setCreateError(QStringLiteral("falló"));
    model.setIsCreating(true);
    model.setHeaderMode(PanelState::HeaderMode::EditStart);
    model.setMode(PanelState::Mode::Hidden);
    model.setSelection(2);
    const QUuid token = model.focusToken();
    // The default list L2 is passed but L1 survives, since this opening doesn't start a new task.
    model.prepareForOpen(false, QStringLiteral("L2"));
    EXPECT_EQ(model.mode(), PanelState::Mode::Main);
    EXPECT_EQ(model.headerMode(), PanelState::HeaderMode::Normal);
    EXPECT_EQ(model.query(), QString());
    EXPECT_EQ(model.selection(), 0);
    EXPECT_FALSE(model.createError());
    EXPECT_FALSE(model.isCreating());
    EXPECT_EQ(model.newTaskName(), QStringLiteral("borrador"));
    EXPECT_EQ(model.newTaskListId(), QStringLiteral("L1"));
    EXPECT_NE(model.focusToken(), token);

    // Opening on the new-task page clears them, even the chosen list.
    model.prepareForOpen(true, std::nullopt);
    EXPECT_EQ(model.mode(), PanelState::Mode::NewTask);
    EXPECT_EQ(model.newTaskName(), QString());
    EXPECT_FALSE(model.newTaskListId());

    // beginNewTask keeps a chosen list, takes the default otherwise; the query stays.
    model.setQuery(QStringLiteral("buscar"));
    model.beginNewTask(QStringLiteral("Uno"), QStringLiteral("D"));
    EXPECT_EQ(model.newTaskListId(), QStringLiteral("D"));
    // The default E is ignored because D, taken from the call before, now counts as the chosen
    // list; the name is replaced on each call.
    model.beginNewTask(QStringLiteral("Dos"), QStringLiteral("E"));
    EXPECT_EQ(model.newTaskListId(), QStringLiteral("D"));
    EXPECT_EQ(model.newTaskName(), QStringLiteral("Dos"));
    EXPECT_EQ(model.query(), QStringLiteral("buscar"));
}

} // namespace
