/*
 * These tests load two pages of the panel as real QML in a window and work them with keys, clicks
 * and hovering. Each test builds the page object over in-memory or temporary services, publishes
 * it to QML under a fixed context name, and only then loads a small scene that binds to that name.
 * Checks go both ways: what the items show, and what the page, the tracker or the service holds
 * afterwards. Tasks and focus settle through the event loop, so such results are waited for. The
 * QML is cleared before the page object goes out of scope.
 */
#include "../bubble/BubbleTestSupport.h"
#include "InMemoryKeychain.h"
#include "QuickTestSupport.h"
#include "clickup/ClickUpError.h"
#include "features/panel/HiddenTasksPage.h"
#include "features/panel/NewTaskPage.h"
#include "services/AccountStore.h"
#include "services/HiddenTasksService.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavril {
namespace {

using testing::bubbleTask;
using testing::QuickTest;
using testing::TrackerWorld;

// The panel sits on a white rectangle that takes its height from the panel's implicit height. The
// name newTaskPage is looked up in the context, so the object must be set there before this is
// loaded.
const QByteArray kNewTask = "import QtQuick\nimport Tavrilon\n"
                            "Rectangle { color: \"white\"; width: 360; height: view.implicitHeight\n"
                            "  NewTaskPanel { id: view; width: 360; page: newTaskPage } }\n";
// The same frame for the other page; here the context name is hiddenTasksPage.
const QByteArray kHidden = "import QtQuick\nimport Tavrilon\n"
                           "Rectangle { color: \"white\"; width: 360; height: view.implicitHeight\n"
                           "  HiddenTasksPanel { id: view; width: 360; page: hiddenTasksPage } }\n";

// Gives each test a fresh tracker world and an empty keychain; the pages themselves are locals of
// the tests, since each needs other services.
class PagesOnScreen : public QuickTest {
protected:
    TrackerWorld world;
    InMemoryKeychain keychain;
};

TEST_F(PagesOnScreen, NewTaskPageCreatesOnReturnAndShowsAFailure) {
    // Two accounts are added, and the badge naming the account is expected to be visible further
    // down.
    AccountStore accounts(world.defaults, keychain);
    accounts.add(QStringLiteral("Trabajo"));
    accounts.add(QStringLiteral("Casa"));
    ProjectList list;
    list.id = QStringLiteral("l1");
    list.location.folderName = QStringLiteral("Acme");
    list.location.listName = QStringLiteral("Web");
    list.siblingCount = 2;
    // Captured by reference below, so one service can fail the first attempt and succeed at the
    // second without the page being rebuilt.
    bool fail = true;
    NewTaskServices services;
    services.projects = [list] { return QList<ProjectList>{list}; };
    services.isConnected = [] { return true; };
    // The co_return makes this lambda a coroutine, so the exception is stored in the returned task
    // and reaches the page when it awaits the result, as a failed request would, instead of being
    // thrown at the call.
    services.createTask = [&fail](QString name, std::optional<ProjectList>) -> QCoro::Task<TaskRef> {
        if (fail) {
            throw ClickUpError::unauthorized();
        }
        TaskRef task = bubbleTask(QStringLiteral("n"));
        task.name = name.trimmed();
        co_return task;
    };
    NewTaskPage page(world.tracker, world.settings, accounts, services);
    page.prepare(QString(), QStringLiteral("l1"));
    host().setContextObject(QStringLiteral("newTaskPage"), &page);
    ASSERT_TRUE(host().load(kNewTask)) << host().errors().toStdString();

    // Without a name there is nothing to create, so the button starts disabled and turns on once
    // text is typed.
    EXPECT_FALSE(item(QStringLiteral("newTaskCreate"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("newTaskAccountBadge"))->isVisible());
    // Keys go to whichever item has the focus, and the field gets it some time after loading.
    // Typing earlier could lose the first letters.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("newTaskName"))->hasActiveFocus(); }, 2000));
    testing::typeText(window(), QStringLiteral("Preparar propuesta"));
    EXPECT_EQ(page.newTaskName(), QStringLiteral("Preparar propuesta"));
    EXPECT_TRUE(item(QStringLiteral("newTaskCreate"))->isEnabled());

    testing::pressKey(window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.createError().has_value(); }, 2000));
    EXPECT_TRUE(item(QStringLiteral("newTaskError"))->isVisible());
    // A failed creation must not start the timer.
    EXPECT_FALSE(world.tracker.isRunning());
    EXPECT_FALSE(testing::grabToPng(window(), QStringLiteral("page-new-task")).isEmpty());

    // The name is not typed again: the text from the failed attempt has to be still there for the
    // second one to succeed.
    fail = false;
    // Made before the click, because a spy records only the signals sent after it was created.
    QSignalSpy closes(&page, &NewTaskPage::closeRequested);
    testing::clickItem(item(QStringLiteral("newTaskCreate")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes.count() == 1; }, 2000));
    EXPECT_EQ(world.tracker.current()->task.name, QStringLiteral("Preparar propuesta"));
    // The scene holds a pointer to the page, which is a local of this test, so the scene has to go
    // first.
    host().clear();
}

TEST_F(PagesOnScreen, HiddenTasksPageListsRowsAndShowsThemAgain) {
    HiddenTasksService hidden(world.tracker, world.dir.path(), world.clock,
                              [] { return Calendar::fixed("Europe/Madrid"); });
    // The first task has a client folder, a due date and ClickUp as its source; the second has a
    // name only. The difference decides which chip and which buttons each row may show.
    TaskRef first = bubbleTask(QStringLiteral("a"));
    first.name = QStringLiteral("Revisar presupuestos");
    first.source = TaskSource::clickup;
    first.location.folderId = QStringLiteral("f1");
    first.location.folderName = QStringLiteral("Acme");
    first.dueDate = world.clock.now();
    TaskRef second = bubbleTask(QStringLiteral("b"));
    second.name = QStringLiteral("Llamar a proveedores");
    hidden.hide(first);
    // Sets the two hiding times a minute apart so that the order is certain. The newest comes
    // first: rows[0] is b and rows[1] is a.
    world.clock.advance(std::chrono::minutes(1));
    hidden.hide(second);
    // The page is handed an empty list of tasks, so the names and the date in the rows come from
    // the tasks passed to hide.
    HiddenTasksPage page(
        world.tracker, hidden, world.settings, [] { return QList<TaskRef>(); }, world.clock,
        [] { return Calendar::fixed("Europe/Madrid"); });
    host().setContextObject(QStringLiteral("hiddenTasksPage"), &page);
    ASSERT_TRUE(host().load(kHidden)) << host().errors().toStdString();

    const QList<QQuickItem*> rows = testing::findItems(host().rootItem(), QStringLiteral("hiddenRow"));
    ASSERT_EQ(rows.size(), 2);
    // Drawn by the shared task row: name over client, the due chip, nothing selected at rest.
    QQuickItem* firstRow = testing::findItem(rows[1], QStringLiteral("hiddenTaskRow"));
    ASSERT_TRUE(firstRow);
    EXPECT_EQ(testing::findItem(firstRow, QStringLiteral("taskRowName"))->property("text").toString(),
              QStringLiteral("Revisar presupuestos"));
    EXPECT_EQ(testing::findItem(firstRow, QStringLiteral("taskRowClient"))->property("text").toString(),
              QStringLiteral("Acme"));
    QQuickItem* chip = testing::findItem(firstRow, QStringLiteral("taskRowDue"));
    ASSERT_TRUE(chip && chip->isVisible());
    EXPECT_FALSE(testing::findItem(rows[0], QStringLiteral("taskRowDue"))->isVisible());
    EXPECT_FALSE(testing::findItem(firstRow, QStringLiteral("taskRowActions"))->isVisible());

    // Hovered, it takes the accent and offers its buttons: open in ClickUp, then show again.
    testing::hoverItem(rows[1]);
    // The page keeps the hovered row by the task's id, and the row's highlight and buttons follow
    // from it.
    EXPECT_EQ(page.hovered(), QStringLiteral("a"));
    EXPECT_TRUE(firstRow->property("selected").toBool());
    EXPECT_TRUE(testing::findItem(firstRow, QStringLiteral("taskRowActions"))->isVisible());
    QQuickItem* open = testing::findItem(firstRow, QStringLiteral("rowAction-info-lg"));
    QQuickItem* unhide = testing::findItem(firstRow, QStringLiteral("rowAction-eye"));
    ASSERT_TRUE(open && unhide);
    EXPECT_EQ(open->property("help").toString(), QStringLiteral("Ver la tarea en ClickUp"));
    EXPECT_EQ(unhide->property("help").toString(), QStringLiteral("Volver a mostrar"));
    // The buttons are made as the row shows them; the next frame has them in place.
    ASSERT_TRUE(testing::waitForFrame(window()));
    EXPECT_LT(open->mapToScene(QPointF()).x(), unhide->mapToScene(QPointF()).x());
    // Moving onto a button keeps the row highlighted; the local task offers only showing again.
    testing::hoverItem(unhide);
    EXPECT_EQ(page.hovered(), QStringLiteral("a"));
    // The button may be missing altogether or merely invisible, and both count as not offered.
    QQuickItem* localOpen = testing::findItem(rows[0], QStringLiteral("rowAction-info-lg"));
    EXPECT_TRUE(!localOpen || !localOpen->isVisible());
    EXPECT_TRUE(item(QStringLiteral("showAllHidden"))->isVisible());
    EXPECT_FALSE(testing::grabToPng(window(), QStringLiteral("page-hidden-tasks")).isEmpty());

    // One click does two things: it shows all the tasks again and asks to go back, exactly once.
    QSignalSpy backs(&page, &HiddenTasksPage::backRequested);
    testing::clickItem(item(QStringLiteral("showAllHidden")));
    EXPECT_EQ(backs.count(), 1);
    EXPECT_EQ(hidden.count(), 0);
    // The service is empty at once, while the scene catches up later, so the empty state is waited
    // for before the picture is taken.
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("hiddenEmpty"))->isVisible(); }, 2000));
    EXPECT_TRUE(testing::waitForRest(item(QStringLiteral("hiddenRows"))));
    EXPECT_FALSE(testing::grabToPng(window(), QStringLiteral("page-hidden-tasks-empty")).isEmpty());
    // As with the other page, the scene must let go of the page and the service before these
    // locals are destroyed.
    host().clear();
}

} // namespace
} // namespace tavril
