#include "../panel/PanelTestRig.h"
#include "../panel/StatusItemPanel.h"
#include "Fades.h"
#include "FakeStatusNotifierHost.h"
#include "QuickTestSupport.h"

#include "features/panel/MenuPanelController.h"
#include "features/statusitem/StatusItemActions.h"
#include "features/statusitem/StatusItemController.h"
#include "features/statusitem/StatusItemNotifierView.h"
#include "features/statusitem/StatusItemTrayView.h"
#include "features/statusitem/StatusItemWindow.h"
#include "support/ActivityLog.h"
#include "support/ClickUpLinks.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

const QRect kScreen(0, 0, 1280, 800);

// The status item and what it does on the user's behalf, over the panel rig's services: clicks, the menu,
// and where the panel and the bubble hang from, in each of the three presentations.
struct StatusItemRoutingTest : QuickTest {
    FadesOff fadesOff;
    PrivateDBus bus;
    PanelRig rig;
    ClickUpLinks links{[](const QUrl&) {}, [] { return false; }};
    ActivityLog log{rig.folder.path(), rig.clock};
    int nudges = 0;
    bool reminder = false;
    std::unique_ptr<StatusItemController> item;
    std::unique_ptr<StatusItemPanel> built;
    StatusItemActions* actions = nullptr;

    void start(StatusItemController::Presentation presentation) {
        item = std::make_unique<StatusItemController>(rig.tracker, rig.settings, rig.accounts, rig.scheduler,
                                                      StatusItemLook::standard(), presentation);
        item->setBus(bus.connect(QStringLiteral("statusItem")));
        StatusItemActions::Queries queries;
        queries.reminderUp = [this] { return reminder; };
        built = std::make_unique<StatusItemPanel>(rig, links, log, queries);
        actions = built->actions.get();
        QObject::connect(actions, &StatusItemActions::bubbleNudgeRequested, [this] { ++nudges; });
        QObject::connect(actions, &StatusItemActions::reportsRequested, [this] { ++rig.reportsOpened; });
        QObject::connect(actions, &StatusItemActions::settingsRequested, [this] { ++rig.settingsOpened; });
        actions->mainPanel().setAvailableGeometry([](const QRect&) { return kScreen; });
        actions->attach(*item);
        item->start();
    }
    void TearDown() override {
        actions = nullptr;
        built.reset();
        item.reset();
        QuickTest::TearDown();
    }
    MenuPanelController& panel() { return actions->mainPanel(); }
    bool waitForPanel(bool visible) {
        return QTest::qWaitFor(
            [&] {
                rig.scheduler.runPosted();
                return panel().isVisible() == visible;
            },
            3000);
    }
};

void clickEvent(QMenu& menu, FakeStatusNotifierHost& host, const QString& label) {
    for (const DBusMenuLayoutItem& entry : host.menuLayout().children) {
        if (entry.properties.value(QStringLiteral("label")).toString() == label) {
            host.callMenu(QStringLiteral("Event"), {entry.id, QStringLiteral("clicked"),
                                                    QVariant::fromValue(QDBusVariant(QString())), 0u});
            QCoreApplication::processEvents();
            return;
        }
    }
    ADD_FAILURE() << "no entry " << label.toStdString() << " among " << menu.actions().size();
}

TEST_F(StatusItemRoutingTest, APanelsClickOpensThePanelThereAndItsMenuRunsTheActions) {
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not start";
    FakeStatusNotifierHost host(bus.address());
    ASSERT_TRUE(host.appear());
    rig.run(localTask(QStringLiteral("t1"), QStringLiteral("Correo")), rig.clock.now());
    start(StatusItemController::Presentation::automatic);
    ASSERT_TRUE(item->usesNotifier());
    ASSERT_TRUE(host.waitForItem());

    // A left click where the panel says: the panel opens under that point; a second click closes it.
    host.callItem(QStringLiteral("Activate"), {640, 300});
    ASSERT_TRUE(waitForPanel(true));
    EXPECT_EQ(panel().placement().frame.top(), 303);
    EXPECT_NEAR(panel().placement().arrowX, 640.5 - panel().placement().frame.left(), 0.5);
    host.callItem(QStringLiteral("Activate"), {640, 300});
    ASSERT_TRUE(waitForPanel(false));

    // The menu as the panel draws it: the same entries, shortcuts and separators as the popup.
    QMenu& menu = item->notifierView()->item().menu().menu();
    EXPECT_EQ(
        host.menuLines(),
        (QStringList{StatusItemController::openPanelText, QStringLiteral("-"),
                     QStringLiteral("Parar contador"), QStringLiteral("Completar tarea"), QStringLiteral("-"),
                     QStringLiteral("Nueva tarea…"), QStringLiteral("Informes"),
                     QStringLiteral("Sincronizar con ClickUp"), QStringLiteral("Ajustes…\tControl+comma"),
                     QStringLiteral("-"), QStringLiteral("Salir de Tavrilon\tControl+q")}));
    clickEvent(menu, host, QStringLiteral("Informes"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.reportsOpened == 1; }, 2000));
    clickEvent(menu, host, QStringLiteral("Parar contador"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.tracker.isRunning(); }, 2000));
    host.sync();
    EXPECT_EQ(host.menuLines().at(2), QStringLiteral("Nueva tarea…"));

    // While a reminder waits no menu opens, whoever draws it: the panel's gets nothing to show, and the
    // bubble shakes; a popup asked for by the panel does not come up.
    reminder = true;
    const QDBusMessage about = host.callMenu(QStringLiteral("AboutToShow"), {0});
    ASSERT_EQ(about.arguments().size(), 1);
    EXPECT_TRUE(about.arguments().first().toBool());
    EXPECT_TRUE(host.menuLines().isEmpty());
    EXPECT_EQ(nudges, 1);
    host.callItem(QStringLiteral("ContextMenu"), {300, 10});
    EXPECT_TRUE(QTest::qWaitFor([&] { return nudges == 2; }, 2000));
    EXPECT_FALSE(menu.isVisible());
    host.callItem(QStringLiteral("Activate"), {640, 300});
    EXPECT_TRUE(QTest::qWaitFor([&] { return nudges == 3; }, 2000));
    EXPECT_FALSE(panel().isVisible());
}

// Every entry's line as the menu shows it with a timer running, and idle, with one environment.
const QStringList runningLines{StatusItemController::openPanelText,
                               QStringLiteral("-"),
                               QStringLiteral("Parar contador"),
                               QStringLiteral("Completar tarea"),
                               QStringLiteral("-"),
                               QStringLiteral("Nueva tarea…"),
                               QStringLiteral("Informes"),
                               QStringLiteral("Sincronizar con ClickUp"),
                               QStringLiteral("Ajustes…\tControl+comma"),
                               QStringLiteral("-"),
                               QStringLiteral("Salir de Tavrilon\tControl+q")};
const QStringList idleLines{StatusItemController::openPanelText,
                            QStringLiteral("-"),
                            QStringLiteral("Nueva tarea…"),
                            QStringLiteral("Informes"),
                            QStringLiteral("Sincronizar con ClickUp"),
                            QStringLiteral("Ajustes…\tControl+comma"),
                            QStringLiteral("-"),
                            QStringLiteral("Salir de Tavrilon\tControl+q")};

TEST_F(StatusItemRoutingTest, GtkAndQtHostsClickTheEntriesAndTheFirstOneOpensThePanel) {
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not start";
    FakeStatusNotifierHost host(bus.address());
    ASSERT_TRUE(host.appear());
    rig.run(localTask(QStringLiteral("t1"), QStringLiteral("Correo")), rig.clock.now());
    start(StatusItemController::Presentation::automatic);
    ASSERT_TRUE(host.waitForItem());

    // What a host learns of the menu before using it: both ways of clicking, and the signal of changes.
    const QDBusMessage introspection =
        host.call(StatusNotifierItem::menuPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                  QStringLiteral("Introspect"), {});
    ASSERT_EQ(introspection.arguments().size(), 1);
    const QString xml = introspection.arguments().first().toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<method name=\"EventGroup\">"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<signal name=\"ItemsPropertiesUpdated\">")))
        << xml.toStdString();

    // An Ayatana indicator on a left click: it asks for the menu, shows it, and the user takes the first
    // entry; the panel opens.
    const QDBusMessage about = host.callMenu(QStringLiteral("AboutToShow"), {0});
    ASSERT_EQ(about.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(host.menuLines(), runningLines);
    QString error;
    const auto missed =
        host.clickWithEventGroup({host.menuEntryId(StatusItemController::openPanelText)}, &error);
    ASSERT_TRUE(missed) << error.toStdString();
    EXPECT_TRUE(missed->isEmpty());
    ASSERT_TRUE(waitForPanel(true));
    panel().close();

    // GTK hosts click with EventGroup and learn which ids were not found; the others still run.
    const auto notFound =
        host.clickWithEventGroup({999, host.menuEntryId(QStringLiteral("Informes"))}, &error);
    ASSERT_TRUE(notFound) << error.toStdString();
    EXPECT_EQ(*notFound, QList<int>{999});
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.reportsOpened == 1; }, 2000));

    // Qt hosts (LXQt, KDE) click with Event.
    ASSERT_TRUE(host.clickWithEvent(host.menuEntryId(QStringLiteral("Ajustes…"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.settingsOpened == 1; }, 2000));

    ASSERT_TRUE(host.clickWithEventGroup({host.menuEntryId(QStringLiteral("Parar contador"))}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.tracker.isRunning(); }, 2000));
    EXPECT_EQ(rig.reportsOpened, 1);
    EXPECT_EQ(rig.settingsOpened, 1);
}

TEST_F(StatusItemRoutingTest, AHostThatKeepsWhatItLearntShowsTheRightEntriesAfterATimerStartsAndStops) {
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not start";
    FakeStatusNotifierHost host(bus.address());
    ASSERT_TRUE(host.appear());
    start(StatusItemController::Presentation::automatic);
    ASSERT_TRUE(host.waitForItem());
    EXPECT_EQ(host.keptMenuLines(), idleLines);
    const int settingsId = host.menuEntryId(QStringLiteral("Ajustes…"));

    // A timer starts: entries come before the others; each keeps its id and its own shortcut.
    host.resetCounts();
    rig.run(localTask(QStringLiteral("t1"), QStringLiteral("Correo")), rig.clock.now());
    host.sync();
    EXPECT_EQ(host.layoutUpdates, 1);
    EXPECT_EQ(host.keptMenuLines(), runningLines);
    EXPECT_EQ(host.menuEntryId(QStringLiteral("Ajustes…")), settingsId);

    // The clock runs on: the menu is the same, nothing is sent.
    host.resetCounts();
    rig.tick(std::chrono::seconds(5));
    host.sync();
    EXPECT_EQ(host.layoutUpdates, 0);
    EXPECT_EQ(host.propertyUpdates, 0);

    rig.tracker.stop(rig.clock.now(), ChangeCause::local);
    host.sync();
    EXPECT_EQ(host.keptMenuLines(), idleLines);
    EXPECT_EQ(host.menuEntryId(QStringLiteral("Ajustes…")), settingsId);
}

TEST_F(StatusItemRoutingTest, ATrayRightClickOpensTheMenuOnlyWhenNoReminderWaits) {
    start(StatusItemController::Presentation::tray);
    StatusItemTrayView* tray = item->trayView();
    ASSERT_NE(tray, nullptr);
    reminder = true;
    emit tray->trayIcon().activated(QSystemTrayIcon::Context);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tray->contextMenu().isVisible());
    EXPECT_EQ(nudges, 1);

    reminder = false;
    emit tray->trayIcon().activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray->contextMenu().isVisible(); }, 2000));
    EXPECT_FALSE(tray->contextMenu().actions().isEmpty());
    tray->contextMenu().hide();
}

TEST_F(StatusItemRoutingTest, TheBubbleAlwaysHasSomethingToHangFromWhenTheTrayTellsNoPlace) {
    start(StatusItemController::Presentation::tray);
    // Trays over D-Bus give no geometry, and nothing was clicked yet: the top right corner.
    ASSERT_FALSE(item->anchorGeometry().isValid());
    const QRect corner = actions->bubbleAnchor();
    EXPECT_FALSE(corner.isEmpty());
    EXPECT_EQ(corner, StatusItemController::screenCornerAnchor());

    // After a click on the status item, its point.
    actions->statusItemClicked(false, QPoint(500, 6));
    ASSERT_TRUE(waitForPanel(true));
    panel().close();
    EXPECT_EQ(actions->bubbleAnchor(), QRect(500, 6, 1, 1));
}

TEST_F(StatusItemRoutingTest, WithTheStatusWindowThePanelHangsUnderTheWindow) {
    start(StatusItemController::Presentation::window);
    StatusItemWindow* window = item->statusWindow();
    ASSERT_NE(window, nullptr);
    window->move(600, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect frame = window->frameGeometry();

    // Clicked near its top: the panel still hangs from the window's bottom, and so does the bubble.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 2));
    ASSERT_TRUE(waitForPanel(true));
    EXPECT_EQ(panel().placement().frame.top(), frame.bottom() + 1 + 2);
    EXPECT_EQ(actions->bubbleAnchor(), frame);
}

TEST_F(StatusItemRoutingTest, ThePanelFollowsTheStatusWindowWhenItsTitleShrinks) {
    rig.run(localTask(QStringLiteral("t1"), QStringLiteral("Revisar la documentación del contrato")),
            rig.clock.now());
    start(StatusItemController::Presentation::window);
    StatusItemWindow* window = item->statusWindow();
    ASSERT_NE(window, nullptr);
    window->move(600, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto arrowTip = [&] { return panel().placement().frame.left() + panel().placement().arrowX; };
    const auto centre = [&] {
        const QRect frame = window->frameGeometry();
        return frame.left() + frame.width() / 2.0;
    };

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(waitForPanel(true));
    EXPECT_NEAR(arrowTip(), centre(), 1.0);

    // Stopped from the panel, which stays up: the title shrinks to the symbol, keeping its right edge, and
    // the arrow must not point at the empty place where the name was.
    const int wide = window->width();
    rig.tracker.stop(rig.clock.now(), ChangeCause::local);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            rig.scheduler.runPosted();
            return window->width() < wide - 50;
        },
        2000));
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            rig.scheduler.runPosted();
            return std::abs(arrowTip() - centre()) <= 1.0;
        },
        2000))
        << arrowTip() << " for a window centred at " << centre();
    EXPECT_EQ(panel().placement().frame.top(), window->frameGeometry().bottom() + 1 + 2);
}

// Sends one mouse event with the left button held, as a drag does.
void mouse(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(StatusWindowPlace, ADraggedWindowKeepsItsPlaceForTheNextLaunch) {
    PanelRig rig;
    std::optional<QPoint> stored;
    int saves = 0;
    const auto launch = [&] {
        auto controller = std::make_unique<StatusItemController>(rig.tracker, rig.settings, rig.accounts,
                                                                 rig.scheduler, StatusItemLook::standard(),
                                                                 StatusItemController::Presentation::window);
        controller->setKeptWindowOrigin([&] { return stored; });
        QObject::connect(controller.get(), &StatusItemController::windowDragged, [&](const QPoint& topRight) {
            stored = topRight;
            ++saves;
        });
        controller->start();
        return controller;
    };

    auto first = launch();
    StatusItemWindow* window = first->statusWindow();
    const QRect corner = window->geometry();
    mouse(window, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
    mouse(window, QEvent::MouseMove, QPoint(-196, 204), Qt::LeftButton);
    mouse(window, QEvent::MouseButtonRelease, QPoint(-196, 204), Qt::NoButton);
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, corner.topRight() + QPoint(-200, 200));
    first.reset();

    auto second = launch();
    EXPECT_EQ(second->statusWindow()->geometry().topRight(), corner.topRight() + QPoint(-200, 200));
    second.reset();

    // A place on no screen any more (a monitor unplugged): back to the corner.
    stored = QPoint(-5000, 40);
    auto third = launch();
    EXPECT_EQ(third->statusWindow()->geometry(), corner);
}

} // namespace
