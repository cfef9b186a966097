/*
 * Tests two panel pages against a tracker over an in-memory store: one page creates a task and
 * starts it, the other lists hidden tasks and brings them back. The fixtures give the pages
 * lambdas that read fixture fields when called, so a test changes such a field and the page meets
 * the new value at its next call. Creation is a coroutine that `settle` runs to its end; results
 * are then read from the tracker, the page and its signals.
 */
#include "AsyncTest.h"
#include "BubbleTestSupport.h"
#include "InMemoryKeychain.h"
#include "clickup/ClickUpError.h"
#include "features/panel/HiddenTasksPage.h"
#include "features/panel/NewTaskPage.h"
#include "services/AccountStore.h"
#include "services/HiddenTasksService.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavril {
namespace {

using testing::bubbleTask;
using testing::settle;
using testing::TrackerWorld;

// The folder id is derived from the list id, "f-l1" for "l1", so lists with different ids also lie
// in different folders. `siblingCount` is 2 whatever the test puts beside the list.
ProjectList makeList(const QString& id, const QString& folder, const QString& list) {
    ProjectList project;
    project.id = id;
    project.location.folderId = QStringLiteral("f-") + id;
    project.location.folderName = folder;
    project.location.listId = id;
    project.location.listName = list;
    project.siblingCount = 2;
    return project;
}

class NewTaskFixture : public ::testing::Test {
protected:
    NewTaskFixture()
        : accounts(world.defaults, keychain)
        , page(world.tracker, world.settings, accounts, services()) {}

    NewTaskServices services() {
        NewTaskServices s;
        s.projects = [this] { return projects; };
        s.isConnected = [this] { return connected; };
        s.createTask = [this](QString name, std::optional<ProjectList> list) -> QCoro::Task<TaskRef> {
            // Logged before the failure check, so a failed try leaves its request too. The name is
            // logged untrimmed while the returned task has it trimmed, which lets a test tell what
            // the page sent from what it got back.
            requests.append(name + QStringLiteral(" in ") + (list ? list->id : QStringLiteral("(none)")));
            if (failure) {
                // The lambda is a coroutine because of its `co_return`, so the exception reaches
                // whoever awaits the returned task, not the plain call.
                throw *failure;
            }
            TaskRef task = bubbleTask(QStringLiteral("new"));
            task.name = name.trimmed();
            co_return task;
        };
        return s;
    }

    TrackerWorld world;
    InMemoryKeychain keychain;
    AccountStore accounts;
    QList<ProjectList> projects;
    bool connected = false;
    std::optional<ClickUpError> failure;
    QStringList requests;
    // Declared last, so it is built after the fields its services read and destroyed before them.
    NewTaskPage page;
};

// Creating with a blank name still ends without an exception; it just never reaches `createTask`,
// so `requests` stays empty. Tabs count as blank like spaces.
TEST_F(NewTaskFixture, BlankNamesCannotBeCreated) {
    for (const char* name : {"", "   ", "\t \t"}) {
        page.setNewTaskName(QString::fromUtf8(name));
        EXPECT_FALSE(page.canCreate()) << name;
        ASSERT_TRUE(settle(page.createAndStart()).succeeded());
    }
    EXPECT_TRUE(requests.isEmpty());
    page.setNewTaskName(QStringLiteral("  Informe  "));
    EXPECT_TRUE(page.canCreate());
}

TEST_F(NewTaskFixture, CreatesStartsAndClosesThePanel) {
    // The lists are in place before `prepare` so that "l2" can be matched; it is the second of
    // two, hence index 1.
    projects = {makeList(QStringLiteral("l1"), QStringLiteral("Acme"), QStringLiteral("Web")),
                makeList(QStringLiteral("l2"), QStringLiteral("Beta"), QStringLiteral("App"))};
    connected = true;
    page.prepare(QStringLiteral("  Informe  "), QStringLiteral("l2"));
    EXPECT_EQ(page.listIndex(), 1);
    EXPECT_TRUE(page.showsListChoice());
    QSignalSpy closes(&page, &NewTaskPage::closeRequested);

    ASSERT_TRUE(settle(page.createAndStart()).succeeded());
    // The name goes as typed; the repository trims it.
    EXPECT_EQ(requests, QStringList{QStringLiteral("  Informe   in l2")});
    ASSERT_TRUE(world.tracker.current());
    EXPECT_EQ(world.tracker.current()->task.name, QStringLiteral("Informe"));
    EXPECT_EQ(world.tracker.current()->origin, EntryOrigin::menuBar);
    EXPECT_FALSE(page.isCreating());
    EXPECT_EQ(closes.count(), 1);
}

// An unknown id gives index -1 and an empty optional for `createTask`, logged as "(none)". The
// creation goes ahead without a list instead of failing.
TEST_F(NewTaskFixture, AListIdThatMatchesNoListCountsAsNone) {
    projects = {makeList(QStringLiteral("l1"), QStringLiteral("Acme"), QStringLiteral("Web"))};
    page.prepare(QStringLiteral("Tarea"), QStringLiteral("gone"));
    EXPECT_EQ(page.listIndex(), -1);
    ASSERT_TRUE(settle(page.createAndStart()).succeeded());
    EXPECT_EQ(requests, QStringList{QStringLiteral("Tarea in (none)")});
}

// The page catches the error itself: `settle` reports success and the message lands in
// `createError`. The typed name stays and creation is possible again, so the same input can be
// retried.
TEST_F(NewTaskFixture, AFailureShowsTheSpanishErrorAndStartsNothing) {
    failure = ClickUpError::unauthorized();
    page.prepare(QStringLiteral("Tarea"), std::nullopt);
    QSignalSpy closes(&page, &NewTaskPage::closeRequested);
    ASSERT_TRUE(settle(page.createAndStart()).succeeded());
    EXPECT_EQ(page.createError(), failure->message());
    EXPECT_FALSE(page.createError()->isEmpty());
    EXPECT_FALSE(page.isCreating());
    EXPECT_TRUE(page.canCreate());
    EXPECT_FALSE(world.tracker.isRunning());
    EXPECT_EQ(closes.count(), 0);
    EXPECT_EQ(page.newTaskName(), QStringLiteral("Tarea"));

    // The next try clears the error.
    failure.reset();
    ASSERT_TRUE(settle(page.createAndStart()).succeeded());
    EXPECT_FALSE(page.createError());
    EXPECT_TRUE(world.tracker.isRunning());
}

// `projects` stays empty throughout. Without a connection that gives the local task notice; with
// one it reads as lists still loading. The badge needs a second account, and the name shown
// remains that of the first one added.
TEST_F(NewTaskFixture, NoticeAndBadgeFollowTheEnvironments) {
    EXPECT_EQ(page.notice(), QStringLiteral("ClickUp no está conectado: se guardará como tarea local."));
    EXPECT_EQ(page.noticeSymbol(), QStringLiteral("info-circle"));
    connected = true;
    EXPECT_EQ(page.notice(), QStringLiteral("Cargando clientes de ClickUp…"));
    EXPECT_EQ(page.noticeSymbol(), QStringLiteral("hourglass-split"));

    accounts.add(QStringLiteral("Trabajo"));
    EXPECT_FALSE(page.showsAccountBadge());
    accounts.add(QStringLiteral("Casa"));
    EXPECT_TRUE(page.showsAccountBadge());
    EXPECT_EQ(page.accountName(), QStringLiteral("Trabajo"));
}

class HiddenFixture : public ::testing::Test {
protected:
    HiddenFixture()
        : hidden(world.tracker, world.dir.path(), world.clock,
                 [] { return Calendar::fixed("Europe/Madrid"); })
        , page(
              world.tracker, hidden, world.settings, [this] { return repository; }, world.clock,
              [] { return Calendar::fixed("Europe/Madrid"); }) {}

    TrackerWorld world;
    HiddenTasksService hidden;
    // Read by the page through its lambda, so a test may replace the list after the page is built.
    QList<TaskRef> repository;
    HiddenTasksPage page;
};

TEST_F(HiddenFixture, PrefersTheRepositorysCopyAndKeepsTheStoredOne) {
    hidden.hide(bubbleTask(QStringLiteral("a")));
    // A minute between the two calls gives them different hiding times, so the order checked below
    // is settled.
    world.clock.advance(std::chrono::minutes(1));
    hidden.hide(bubbleTask(QStringLiteral("b")));
    TaskRef renamed = bubbleTask(QStringLiteral("a"));
    renamed.name = QStringLiteral("Nuevo nombre");
    // Two repository entries share the id "a"; the first one supplies the name and the id still
    // yields one row.
    TaskRef duplicate = renamed;
    duplicate.name = QStringLiteral("Segunda copia");
    repository = {renamed, duplicate};

    const QList<TaskRef> tasks = page.tasks();
    ASSERT_EQ(tasks.size(), 2);
    // Most recently hidden first; "b" is no longer listed and shows from its stored copy.
    EXPECT_EQ(tasks[0].name, QStringLiteral("Tarea b"));
    EXPECT_EQ(tasks[1].name, QStringLiteral("Nuevo nombre"));
}

// Going back depends on what is left: after "a" goes, "b" remains and no signal comes; after "b"
// the list is empty and one does.
TEST_F(HiddenFixture, UnhidingTheLastTaskGoesBack) {
    hidden.hide(bubbleTask(QStringLiteral("a")));
    hidden.hide(bubbleTask(QStringLiteral("b")));
    QSignalSpy backs(&page, &HiddenTasksPage::backRequested);
    page.unhide(QStringLiteral("a"));
    EXPECT_EQ(backs.count(), 0);
    page.unhide(QStringLiteral("b"));
    EXPECT_EQ(backs.count(), 1);
    EXPECT_TRUE(page.isEmpty());
}

TEST_F(HiddenFixture, ClickingStartsTheTaskUnlessItAlreadyRuns) {
    hidden.hide(bubbleTask(QStringLiteral("a")));
    QSignalSpy closes(&page, &HiddenTasksPage::closeRequested);
    page.activate(QStringLiteral("a"));
    ASSERT_TRUE(world.tracker.current());
    EXPECT_EQ(world.tracker.current()->task.id, QStringLiteral("a"));
    EXPECT_EQ(closes.count(), 1);
    // Starting it showed it again.
    EXPECT_TRUE(page.isEmpty());

    // The task is running and hidden again. An unchanged revision shows that the click did not
    // start it anew, though the panel is still asked to close.
    const qint64 revision = world.tracker.revision();
    hidden.hide(bubbleTask(QStringLiteral("a")));
    page.activate(QStringLiteral("a"));
    EXPECT_EQ(world.tracker.revision(), revision);
    EXPECT_EQ(closes.count(), 2);
}

// Moving between rows can report entering "b" before leaving "a". The late leave must not clear
// the newer row, so it counts only when its id is the hovered one.
TEST_F(HiddenFixture, HoverClearsOnlyItsOwnRow) {
    page.enterRow(QStringLiteral("a"));
    page.enterRow(QStringLiteral("b"));
    page.leaveRow(QStringLiteral("a"));
    EXPECT_EQ(page.hovered(), QStringLiteral("b"));
    page.leaveRow(QStringLiteral("b"));
    EXPECT_FALSE(page.hovered());
}

} // namespace
} // namespace tavril
