/*
 * Drives the settings window as a user would, inside a full application environment whose clock,
 * scheduler, keyring, idle source, sound and server are replaced by test ones. A window test opens
 * the window, acts through clicks, keys or the presenter, lets it settle, and then compares the
 * QML items with the presenter and the stored settings. Settling between an action and its check
 * is essential, because bindings, layout and deletions are finished by the event loop and the next
 * frame. Two plain tests need no window and cover the table of panes and the connection signal.
 * Unexpected QML warnings fail a window test when it is torn down.
 */
#include "FakeClickUpServer.h"
#include "FakeIdleTimeSource.h"
#include "InMemoryKeychain.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "QuickTestSupport.h"
#include "app/AppEnvironment.h"
#include "app/WindowManager.h"
#include "features/design/Design.h"
#include "features/reminders/ReminderPresentation.h"
#include "features/settings/SettingsPresenter.h"
#include "features/settings/environments/ConnectionChanges.h"
#include "reminders/ReminderMessages.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/TaskRepository.h"
#include "support/Sound.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// The real composition root over a manual clock, an in-memory keyring and temporary folders, with the
// settings window as the application opens it.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both variables are set before the environment is built, so anything that reads them
        // during or after its construction finds the local server and the temporary folder.
        qputenv("TAVRILON_CLICKUP_API", m_clickUp.baseUrl().toString().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_folder.filePath(QStringLiteral("xdg")).toUtf8());
        AppEnvironment::Platform platform;
        platform.clock = m_clock;
        platform.scheduler = m_scheduler;
        // A fixed time zone keeps the calendar independent of the machine that runs the tests.
        platform.calendar = [] { return Calendar::fixed("Europe/Madrid"); };
        platform.keychain = m_keychain;
        platform.idleTime = std::make_shared<FakeIdleTimeSource>();
        platform.sound = std::make_shared<SilentSound>();
        platform.defaultsPath = m_folder.filePath(QStringLiteral("config/defaults.json"));
        platform.supportDirectory = m_folder.filePath(QStringLiteral("support"));
        platform.grabHotKey = false;
        m_env = std::make_unique<AppEnvironment>(platform);
    }
    void TearDown() override {
        // The environment goes first, while its variables are still set, and the warnings are
        // examined last, so those raised while the window is being destroyed count too.
        m_env.reset();
        qunsetenv("TAVRILON_CLICKUP_API");
        qunsetenv("XDG_CONFIG_HOME");
        expectNoQmlWarnings(m_warnings);
    }

    // Opens the window, or returns the one already open, and brings it to a state that can be
    // checked. Work posted to the manual scheduler runs only when a test asks for it, so it is run
    // here before settling.
    QQuickView* open() {
        QQuickView* window = m_env->windows().showSettings();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        m_scheduler->runPosted();
        settle(window);
        return window;
    }
    // Delivers pending events, then waits for a frame, since Qt Quick finishes its layout just
    // before drawing. Deferred deletions are not delivered by processing events outside a running
    // event loop, which is why some tests send them explicitly.
    void settle(QQuickView* window) {
        QCoreApplication::processEvents();
        waitForFrame(window);
    }
    // A picture once switches and fades have come to rest, so it shows what the user ends up seeing.
    static void shot(QQuickView* window, const QString& name) {
        // The wait for rest must come before the grab, or the picture could catch a transition
        // halfway.
        EXPECT_TRUE(waitForRest(window->contentItem()));
        EXPECT_FALSE(grabToPng(window, name).isEmpty()) << name.toStdString();
    }
    // Gives null for a null window or when the window has no presenter among its children. The
    // pointer lasts no longer than the window's presenter, so it must be fetched again after
    // reopening.
    static SettingsPresenter* presenterOf(QQuickView* window) {
        return window ? window->findChild<SettingsPresenter*>() : nullptr;
    }
    // A missing item is recorded as a failure but the test goes on with null, so callers that need
    // the item assert it themselves. To check that something is absent, the tests call findItem
    // directly, which records nothing.
    static QQuickItem* find(QQuickView* window, const QString& name) {
        QQuickItem* found = findItem(static_cast<QQuickWindow*>(window), name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    static QString title(QQuickView* window) {
        QQuickItem* item = find(window, QStringLiteral("paneTitle"));
        return item ? item->property("text").toString() : QString();
    }

    // Declaration order carries meaning here: the recorder exists before anything can warn, the
    // clock is ready before the scheduler that is built on it, and the environment comes last so
    // that it is destroyed before what it uses.
    QmlWarningRecorder m_warnings;
    QTemporaryDir m_folder;
    FakeClickUpServer m_clickUp;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> m_scheduler = std::make_shared<ManualScheduler>(*m_clock);
    std::shared_ptr<InMemoryKeychain> m_keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<AppEnvironment> m_env;
};

TEST(SettingsPaneTest, RawValuesTitlesAndSymbolsInSidebarOrder) {
    const QStringList raw = {"clickup", "reminders", "messages", "general"};
    const QStringList titles = {"Entornos", "Recordatorios", "Mensajes", "General"};
    const QStringList symbols = {"stack", "bell", "chat-left-text", "gear"};
    int i = 0;
    // The three lists run in step with the panes, so index i checks the identifier, title and
    // symbol of one pane together with its order in the sidebar. Reading the identifier back must
    // give the same pane.
    for (const SettingsPresenter::Pane pane : SettingsPresenter::allPanes) {
        EXPECT_EQ(SettingsPresenter::rawValue(pane), raw[i]);
        EXPECT_EQ(SettingsPresenter::title(pane), titles[i]);
        EXPECT_EQ(SettingsPresenter::symbol(pane), symbols[i]);
        EXPECT_EQ(SettingsPresenter::paneFromRawValue(raw[i]), pane);
        ++i;
    }
    // Without this count, a shortened list of panes would still pass the loop.
    EXPECT_EQ(i, 4);
    // Identifiers match exactly: another case, a leading space, an empty text or the displayed
    // title is no pane.
    for (const char* other : {"Clickup", "", "General", " general", "entornos"}) {
        EXPECT_FALSE(SettingsPresenter::paneFromRawValue(QString::fromUtf8(other))) << other;
    }
}

// A changed connection reaches what the root wired, once per telling; one told with nobody listening goes by
// harmlessly. ("Probar recordatorio" is RemindersPresenterTest's.)
TEST(ConnectionChangesTest, EachTellingReachesTheListenerOnceAndAnUnwiredOneIsHarmless) {
    int changes = 0;
    ConnectionChanges wired;
    QObject::connect(&wired, &ConnectionChanges::changed, [&changes] { ++changes; });
    wired.tell();
    wired.tell();
    EXPECT_EQ(changes, 2);

    // This one has no connection, so the counter must stay at 2.
    ConnectionChanges unwired;
    EXPECT_NO_THROW(unwired.tell());
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsWindowTest, OpensOnEntornosWithFourPanesAndSwitchesByClickAndKeyboard) {
    QQuickView* window = open();
    ASSERT_TRUE(window);
    SettingsPresenter* presenter = presenterOf(window);
    ASSERT_TRUE(presenter);
    EXPECT_EQ(window->title(), QStringLiteral("Ajustes de Tavrilon"));
    EXPECT_EQ(presenter->pane(), SettingsPresenter::Pane::ClickUp);
    EXPECT_EQ(title(window), QStringLiteral("Entornos"));
    // All four rows are shown, and only the pane that is open is marked as selected.
    for (const char* id : {"clickup", "reminders", "messages", "general"}) {
        QQuickItem* row = find(window, QStringLiteral("paneRow-") + QLatin1String(id));
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->property("selected").toBool(), QLatin1String(id) == QLatin1String("clickup"));
    }
    shot(window, QStringLiteral("settings-window"));

    clickItem(find(window, QStringLiteral("paneRow-reminders")));
    settle(window);
    EXPECT_EQ(title(window), QStringLiteral("Recordatorios"));
    EXPECT_TRUE(find(window, QStringLiteral("remindersPane")));
    // Only the current pane exists in the item tree; the others are absent, not hidden.
    EXPECT_FALSE(findItem(static_cast<QQuickWindow*>(window), QStringLiteral("generalPane")));

    // The sidebar has the keyboard after a click: Down walks on and stops at the last pane, Up walks back.
    for (int i = 0; i < 4; ++i) {
        pressKey(window, Qt::Key_Down);
    }
    settle(window);
    EXPECT_EQ(presenter->pane(), SettingsPresenter::Pane::General);
    EXPECT_EQ(title(window), QStringLiteral("General"));
    EXPECT_TRUE(find(window, QStringLiteral("generalPane")));
    EXPECT_FALSE(findItem(static_cast<QQuickWindow*>(window), QStringLiteral("remindersPane")));
    pressKey(window, Qt::Key_Up);
    settle(window);
    EXPECT_EQ(title(window), QStringLiteral("Mensajes"));
    EXPECT_TRUE(find(window, QStringLiteral("messagesPane")));
}

// Tab and Shift+Tab go round every control of the pane and come back to the sidebar, from any pane, the
// message editors included.
TEST_F(SettingsWindowTest, TabAndShiftTabComeBackToTheSidebar) {
    QQuickView* window = open();
    QQuickItem* sidebar = find(window, QStringLiteral("settingsSidebarList"));
    ASSERT_TRUE(sidebar);
    for (const char* id : {"general", "messages", "reminders", "clickup"}) {
        clickItem(find(window, QStringLiteral("paneRow-") + QLatin1String(id)));
        settle(window);
        // The click gives the sidebar the keyboard, which is the starting point of both cycles
        // below.
        ASSERT_TRUE(sidebar->hasActiveFocus()) << id;
        // The second direction needs no new click, because the first round ends back on the
        // sidebar.
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            QStringList visited;
            int presses = 0;
            // The body runs once before the test of the condition, since the sidebar already has
            // the focus at the start and the loop would otherwise end at once.
            do {
                pressKey(window, Qt::Key_Tab, modifiers);
                settle(window);
                ++presses;
                // Focus must always rest on some item. The names collected here are printed on
                // failure and show where the cycle got stuck.
                QQuickItem* focused = window->activeFocusItem();
                ASSERT_TRUE(focused) << id << " after " << presses;
                visited.append(focused->objectName());
            } while (!sidebar->hasActiveFocus() && presses < 40);
            EXPECT_TRUE(sidebar->hasActiveFocus()) << id << " " << visited.join(u',').toStdString();
            // The cycle went through the pane on its way.
            EXPECT_GT(presses, 1) << id;
        }
    }
}

// Ctrl+Tab and Ctrl+Page Down go to the next pane, Ctrl+Shift+Tab and Ctrl+Page Up to the previous one, from
// wherever the keyboard is, and round past either end.
TEST_F(SettingsWindowTest, CtrlTabAndCtrlPageSwitchPanesFromAnywhere) {
    QQuickView* window = open();
    SettingsPresenter* presenter = presenterOf(window);
    ASSERT_TRUE(presenter);
    using Pane = SettingsPresenter::Pane;
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Pane pane;
    };
    // Each step starts from the pane the previous one reached. The fourth goes forward from the
    // last pane to the first, and the fifth goes back from the first to the last. Shift with Tab
    // arrives in Qt as its own key, Backtab.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, Pane::Reminders},
        {Qt::Key_PageDown, Qt::ControlModifier, Pane::Messages},
        {Qt::Key_Tab, Qt::ControlModifier, Pane::General},
        {Qt::Key_Tab, Qt::ControlModifier, Pane::ClickUp},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, Pane::General},
        {Qt::Key_PageUp, Qt::ControlModifier, Pane::Messages},
        // From inside a message editor, where a plain Tab would be text.
        {Qt::Key_PageUp, Qt::ControlModifier, Pane::Reminders},
    };
    for (const Step& step : steps) {
        // The steps that leave the messages pane, the third and the seventh, start with the cursor
        // in an editor, so both Ctrl+Tab and Ctrl+Page Up are tried where the text area could take
        // the key first.
        if (presenter->pane() == Pane::Messages) {
            QQuickItem* area = find(window, QStringLiteral("activeMessagesArea"));
            ASSERT_TRUE(area);
            area->forceActiveFocus();
            ASSERT_TRUE(area->hasActiveFocus());
        } else {
            // Some control of the pane has the keyboard: the first one after the sidebar.
            pressKey(window, Qt::Key_Tab);
            settle(window);
            ASSERT_FALSE(find(window, QStringLiteral("settingsSidebarList"))->hasActiveFocus());
        }
        pressKey(window, step.key, step.modifiers);
        settle(window);
        EXPECT_EQ(presenter->pane(), step.pane) << SettingsPresenter::rawValue(step.pane).toStdString();
        EXPECT_EQ(title(window), SettingsPresenter::title(step.pane));
        // Every switch hands the keyboard back to the sidebar. The next step relies on it: its
        // plain Tab has to start from there to land on a control of the pane.
        EXPECT_TRUE(find(window, QStringLiteral("settingsSidebarList"))->hasActiveFocus());
    }
    // Ctrl+Tab typed nothing into the message editor it left.
    EXPECT_EQ(m_env->settings().activeMessages(), ReminderMessages::defaultActive());
}

TEST_F(SettingsWindowTest, TheSidebarIsDraggedBetweenItsNarrowestAndWidest) {
    QQuickView* window = open();
    QQuickItem* sidebar = find(window, QStringLiteral("settingsSidebar"));
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(sidebar->width(), 180);
    const int y = 300;
    // Each pair is the position dragged to and the width expected: 400 is held at 220, 100 is held
    // at 170, and 200 lies between the limits and is taken as it is.
    for (const auto& [to, width] : {std::pair{400, 220}, {100, 170}, {200, 200}}) {
        // The handle is at the sidebar's right edge, which moves with each drag, so the press
        // starts from the current width: 180, then 220, then 170.
        const int from = qRound(sidebar->width());
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(from, y));
        // The pointer stops halfway first, for example at 290 on the way from 180 to 400, so the
        // drag is made of several moves as with a real mouse.
        QTest::mouseMove(window, QPoint((from + to) / 2, y));
        QTest::mouseMove(window, QPoint(to, y));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(to, y));
        settle(window);
        EXPECT_EQ(sidebar->width(), width) << to;
    }
}

TEST_F(SettingsWindowTest, AtTheSmallestWindowNoTextIsCutAndLongPanesScroll) {
    QQuickView* window = open();
    // The size comes from the window manager's own traits, so the test follows any change to the
    // minimum.
    window->resize(WindowManager::traits(WindowManager::Kind::settings).minimumSize);
    settle(window);
    for (const SettingsPresenter::Pane pane : SettingsPresenter::allPanes) {
        presenterOf(window)->setPane(pane);
        settle(window);
        // Walks the item tree with a stack. An invisible item is skipped along with everything
        // beneath it, since its text is not on screen.
        QList<QQuickItem*> pending = {window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeLast();
            if (!item->isVisible()) {
                continue;
            }
            // QQuickText is the C++ class behind the QML Text element, so elements derived from it
            // are found too. Its truncated property turns true when text is elided or lines are
            // dropped.
            if (item->inherits("QQuickText")) {
                EXPECT_FALSE(item->property("truncated").toBool())
                    << SettingsPresenter::rawValue(pane).toStdString() << ": "
                    << item->property("text").toString().toStdString();
            }
            pending.append(item->childItems());
        }
        shot(window, QStringLiteral("settings-smallest-") + SettingsPresenter::rawValue(pane));
    }
    // The messages pane is taller than the smallest window: it scrolls rather than squeezing its editors.
    presenterOf(window)->setPane(SettingsPresenter::Pane::Messages);
    settle(window);
    QQuickItem* scroller = find(window, QStringLiteral("paneScroller"));
    // Content taller than the viewport is what gives the pane something to scroll.
    EXPECT_GT(scroller->property("contentHeight").toReal(), scroller->height());
}

// Every switch row's label sits level with its switch, whatever width the window had on the way: a label
// that once wrapped must not keep its two-line box and ride above its switch.
TEST_F(SettingsWindowTest, SwitchLabelsStayLevelWithTheirSwitches) {
    QQuickView* window = open();
    // Walks the visible items and compares each switch with its label. The name passed in goes
    // into the failure text, since the same check runs for several panes and widths.
    const auto checkLevel = [&](const QString& where) {
        QList<QQuickItem*> pending = {window->contentItem()};
        int rows = 0;
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeLast();
            if (!item->isVisible()) {
                continue;
            }
            pending.append(item->childItems());
            // Switches are recognised by an object name that ends in "Switch", so a new one must
            // follow that naming to be covered here.
            if (!item->objectName().endsWith(QStringLiteral("Switch"))) {
                continue;
            }
            // The label is expected to be the first child of the row that holds the switch. Where
            // the first child is not a text, the item is passed over and not counted.
            QQuickItem* label = item->parentItem()->childItems().value(0);
            if (!label || !label->inherits("QQuickText")) {
                continue;
            }
            ++rows;
            const qreal lines = label->property("lineCount").toReal();
            // The middle is taken from the height of the drawn text and not from the label's box:
            // a one-line text in a box still two lines tall would otherwise look centred. With 32
            // drawn, the middle is 16 below the label's top.
            const qreal drawn = label->property("contentHeight").toReal();
            const qreal textMiddle = label->mapToScene({0, drawn / 2}).y();
            // Both points are mapped to the scene because the label and the switch each have their
            // own coordinates.
            const qreal switchMiddle = item->mapToScene({0, item->height() / 2}).y();
            EXPECT_NEAR(textMiddle, switchMiddle, 1.5)
                << where.toStdString() << ": " << label->property("text").toString().toStdString();
            // The label's box is as tall as the lines it draws.
            EXPECT_NEAR(label->height(), drawn, 1.0)
                << where.toStdString() << ": " << label->property("text").toString().toStdString() << " in "
                << lines << " lines";
        }
        // Guards against passing with nothing compared, for instance if the naming or the row's
        // structure changed.
        EXPECT_GT(rows, 0) << where.toStdString();
    };
    const QSize smallest = WindowManager::traits(WindowManager::Kind::settings).minimumSize;
    for (const SettingsPresenter::Pane pane : SettingsPresenter::allPanes) {
        if (pane == SettingsPresenter::Pane::Messages) {
            continue; // no switches
        }
        const QString name = SettingsPresenter::rawValue(pane);
        // The same window goes through three sizes in a row. The last step matters most, since it
        // is after widening that a label could keep the box it had when it was wrapped. The next
        // pane starts again at 620.
        window->resize(620, 520);
        presenterOf(window)->setPane(pane);
        settle(window);
        checkLevel(name + QStringLiteral(" as opened"));
        window->resize(smallest);
        settle(window);
        checkLevel(name + QStringLiteral(" at the smallest"));
        window->resize(900, 520);
        settle(window);
        checkLevel(name + QStringLiteral(" widened again"));
    }
}

// Coming back to "Entornos" builds its editor afresh for the active environment, without the view ever
// reading an editor that is already gone.
TEST_F(SettingsWindowTest, ComingBackToEntornosRebuildsTheEditorCleanly) {
    // Two environments are added, and the first remains the active one, so its name is what the
    // editor must show after each return.
    m_env->accounts().add(QStringLiteral("ClickUp"));
    m_env->accounts().add(QStringLiteral("Entorno 2"));
    QQuickView* window = open();
    ASSERT_TRUE(find(window, QStringLiteral("environmentEditor")));
    // As the application's event loop does between two clicks: deferred deletions happen too.
    const auto idle = [&] {
        settle(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(window);
    };
    // A second round covers leaving an editor that was itself rebuilt, not only the first one.
    for (int round = 0; round < 2; ++round) {
        presenterOf(window)->setPane(SettingsPresenter::Pane::Reminders);
        idle();
        // Leaving the pane must remove the editor from the tree, or the check after the return
        // could find the old one.
        EXPECT_FALSE(findItem(static_cast<QQuickWindow*>(window), QStringLiteral("environmentEditor")));
        presenterOf(window)->setPane(SettingsPresenter::Pane::ClickUp);
        idle();
        QQuickItem* editor = find(window, QStringLiteral("environmentEditor"));
        ASSERT_TRUE(editor);
        EXPECT_EQ(findItems(editor, QStringLiteral("nameField")).value(0)->property("text").toString(),
                  QStringLiteral("ClickUp"));
    }
    // A binding that reads a destroyed object shows up as a QML warning, so it is checked here
    // while the window is still open, as well as at the end of the test.
    expectNoQmlWarnings(m_warnings);
}

// Every opening of the window lays the editor out below the list of environments, across the pane.
TEST_F(SettingsWindowTest, TheEditorSitsBelowTheListEachTimeTheWindowOpens) {
    m_env->accounts().add(QStringLiteral("ClickUp"));
    for (int opening = 0; opening < 3; ++opening) {
        QQuickView* window = open();
        ASSERT_TRUE(window);
        // Leaves the event loop running for a few milliseconds of real time, so that a late change
        // of layout would also be seen.
        QTest::qWait(20);
        settle(window);
        QQuickItem* list = find(window, QStringLiteral("environmentsSection"));
        QQuickItem* editor = find(window, QStringLiteral("environmentEditor"));
        ASSERT_TRUE(list && editor);
        // The list's bottom edge and the editor's top are compared in scene coordinates, since
        // they need not share a parent.
        const qreal listBottom = list->mapToScene(QPointF(0, list->height())).y();
        EXPECT_GE(editor->mapToScene(QPointF(0, 0)).y(), listBottom) << "opening " << opening;
        EXPECT_NEAR(editor->width(), list->width(), 0.5) << "opening " << opening;
        shot(window, QStringLiteral("settings-reopened-%1").arg(opening));
        // The window must be completely gone before the next round, so pending events and then
        // deferred deletions are delivered. Otherwise the next opening might not start from a new
        // window.
        window->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another pane opens at its top, wherever the previous one was scrolled to.
TEST_F(SettingsWindowTest, EveryPaneOpensAtItsTop) {
    m_env->accounts().add(QStringLiteral("ClickUp"));
    QQuickView* window = open();
    QQuickItem* scroller = find(window, QStringLiteral("paneScroller"));
    ASSERT_TRUE(scroller);
    // The scroll view's content item is the flickable that holds the position. The same one serves
    // all the panes checked below, so its position does not reset by being rebuilt.
    auto* flickable = scroller->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(flickable);
    // Scrolled down the environments pane, as the wheel leaves it.
    flickable->setProperty("contentY", 200);
    settle(window);
    // Makes sure that the pane really moved. If it were too short to scroll, the position would
    // already be 0 and the checks below would prove nothing.
    ASSERT_GT(flickable->property("contentY").toReal(), 100);
    for (const auto pane : {SettingsPresenter::Pane::Messages, SettingsPresenter::Pane::ClickUp}) {
        presenterOf(window)->setPane(pane);
        // As the application's event loop does between two clicks: deferred deletions happen too.
        settle(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(window);
        EXPECT_EQ(flickable->property("contentY").toReal(), 0)
            << SettingsPresenter::rawValue(pane).toStdString();
        // Scrolls again, so that the next pane is also reached from a position other than the top.
        flickable->setProperty("contentY", 150);
        settle(window);
    }
    shot(window, QStringLiteral("settings-pane-at-top"));
}

// Under a C or POSIX locale the interface is Spanish, and so are the numbers the panes write.
TEST_F(SettingsWindowTest, UnderTheCLocaleTheBubbleChoiceReadsADecimalComma) {
    // Keeps the current default locale, which is put back at the end because it is shared by the
    // whole process. The change comes before the window opens, so the panes are built under it.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    QQuickView* window = open();
    presenterOf(window)->setPane(SettingsPresenter::Pane::Reminders);
    settle(window);
    // The default of 90 seconds is 1.5 minutes. The C locale itself writes a point, so the comma
    // shows that Spanish was used in its place. The box and the presenter's list must agree.
    EXPECT_EQ(find(window, QStringLiteral("bubbleDismissBox"))->property("displayText").toString(),
              QStringLiteral("1,5 minutos"));
    EXPECT_TRUE(presenterOf(window)->reminders()->secondChoices().contains(QStringLiteral("1,5 minutos")));
    QLocale::setDefault(before);
}

TEST_F(SettingsWindowTest, TheWindowsActionsReachTheRootAndStopWithIt) {
    QQuickView* window = open();
    // The reference belongs to the window's presenter, so it must not be used once the environment
    // has been destroyed further down.
    SettingsContext& context = presenterOf(window)->context();
    // An environment connected behind the repository's back counts once the connection change is announced.
    ClickUpAccount account = m_env->accounts().add(QStringLiteral("Trabajo"));
    account.teamId = QStringLiteral("9001");
    m_env->accounts().update(account);
    // The keyring takes the secret first and the key second. The account now has a team and a
    // token, but the repository does not list it until the change is told.
    ASSERT_TRUE(m_keychain->set(QStringLiteral("pk_test_token"), account.tokenKey()));
    EXPECT_FALSE(m_env->repo().providers().contains(account.id));
    ASSERT_TRUE(context.connectionChanges);
    // Telling is what makes the repository look at the accounts again, and the new one must be
    // among its providers as soon as the call returns.
    context.connectionChanges->tell();
    EXPECT_TRUE(m_env->repo().providers().contains(account.id));
    // "Probar recordatorio" brings a reminder up.
    presenterOf(window)->setPane(SettingsPresenter::Pane::Reminders);
    presenterOf(window)->reminders()->testReminder();
    // Runs what the request may have posted to the manual scheduler, which does nothing by itself.
    m_scheduler->runPosted();
    EXPECT_TRUE(m_env->bubbles().isReminderUp());

    // Nothing is left to tell the root once it is gone: what tells it goes with it.
    const QPointer<ConnectionChanges> changes(context.connectionChanges);
    const QPointer<SettingsPresenter> presenter(presenterOf(window));
    // Ends the environment in the middle of the test. The reset in the teardown then finds an
    // empty pointer and does nothing.
    m_env.reset();
    EXPECT_FALSE(changes);
    EXPECT_FALSE(presenter);
}

TEST_F(SettingsWindowTest, TheSelectedPaneSurvivesReopeningButNotClosing) {
    QQuickView* window = open();
    ASSERT_TRUE(window);
    presenterOf(window)->setPane(SettingsPresenter::Pane::General);
    // Asking for the settings again while they are open gives the same window and leaves the
    // chosen pane alone.
    EXPECT_EQ(m_env->windows().showSettings(), window);
    EXPECT_EQ(presenterOf(window)->pane(), SettingsPresenter::Pane::General);

    // Closing destroys the window once its deferred deletion is delivered. The choice of pane goes
    // with it, so the next opening starts on the first pane.
    window->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickView* again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(presenterOf(again)->pane(), SettingsPresenter::Pane::ClickUp);
    EXPECT_EQ(title(again), QStringLiteral("Entornos"));
}

TEST_F(SettingsWindowTest, LeavingAPaneAndComingBackBuildsItsPresenterAfresh) {
    QQuickView* window = open();
    SettingsPresenter* presenter = presenterOf(window);
    ASSERT_TRUE(presenter);
    presenter->setPane(SettingsPresenter::Pane::General);
    // A guarded pointer tells whether the first presenter was destroyed. Comparing addresses would
    // not be enough, as a new object may be given the memory of the old one.
    const QPointer<GeneralPresenter> first = presenter->general();
    presenter->setPane(SettingsPresenter::Pane::Reminders);
    presenter->setPane(SettingsPresenter::Pane::General);
    settle(window);
    // The presenter that was left behind may still be awaiting its deletion, so this is delivered
    // before checking that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_TRUE(presenter->general());
    EXPECT_TRUE(find(window, QStringLiteral("generalPane")));
}

TEST_F(SettingsWindowTest, TheTestButtonAsksForAForcedReminder) {
    // An interval of 0 means that no reminder is due, so one that appears can only come from the
    // button.
    m_env->settings().setReminderMinutes(0);
    QQuickView* window = open();
    presenterOf(window)->setPane(SettingsPresenter::Pane::Reminders);
    settle(window);
    // Read before the click, so that a bubble already on screen could not pass for its result.
    const bool before = m_env->bubbles().isReminderUp();
    clickItem(find(window, QStringLiteral("testReminder")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(before);
    EXPECT_TRUE(m_env->bubbles().isReminderUp());
}

TEST_F(SettingsWindowTest, RemindersPaneFollowsItsSettings) {
    QQuickView* window = open();
    presenterOf(window)->setPane(SettingsPresenter::Pane::Reminders);
    settle(window);
    // The footer is looked for inside its own section, and the first match is taken; the result is
    // null when there is none. The pointer is kept because the same item must change its text
    // later on.
    QQuickItem* footer =
        findItems(find(window, QStringLiteral("remindersFrequency")), "sectionFooter").value(0);
    ASSERT_TRUE(footer);
    EXPECT_TRUE(footer->property("text").toString().startsWith(QStringLiteral("El recordatorio sale")));
    EXPECT_EQ(find(window, QStringLiteral("reminderIntervalBox"))->property("displayText").toString(),
              QStringLiteral("30 minutos"));
    EXPECT_EQ(find(window, QStringLiteral("workStartBox"))->property("displayText").toString(),
              QStringLiteral("08:00"));
    EXPECT_EQ(find(window, QStringLiteral("workEndBox"))->property("displayText").toString(),
              QStringLiteral("20:00"));
    shot(window, QStringLiteral("settings-reminders"));

    // Switching work hours off by its switch hides the three controls that depend on it.
    clickItem(find(window, QStringLiteral("workHoursOnlySwitch")));
    settle(window);
    EXPECT_FALSE(m_env->settings().workHoursOnly());
    // The three rows stay in the tree and are only hidden, so finding them succeeds and it is
    // their visibility that is checked.
    for (const char* name : {"workStart", "workEnd", "weekdaysOnly"}) {
        EXPECT_FALSE(find(window, QLatin1String(name))->isVisible()) << name;
    }
    // The setting is changed behind the pane, not through its controls, so the new footer and box
    // text show that the pane listens to the settings.
    m_env->settings().setBubbleAutoDismissSeconds(0);
    settle(window);
    EXPECT_TRUE(footer->property("text").toString().startsWith(QStringLiteral("El bocadillo se queda")));
    EXPECT_EQ(find(window, QStringLiteral("bubbleDismissBox"))->property("displayText").toString(),
              QStringLiteral("Nunca"));
    shot(window, QStringLiteral("settings-reminders-no-hours"));
}

TEST_F(SettingsWindowTest, MessagesPaneStoresWhatIsTypedAndRestores) {
    QQuickView* window = open();
    presenterOf(window)->setPane(SettingsPresenter::Pane::Messages);
    settle(window);
    shot(window, QStringLiteral("settings-messages"));
    // Tall enough for both editors and their buttons without scrolling.
    window->resize(620, 760);
    settle(window);
    QQuickItem* area = find(window, QStringLiteral("idleMessagesArea"));
    ASSERT_TRUE(area);
    // Emptied first, so that the stored list comes from the typed text alone.
    area->setProperty("text", QString());
    area->forceActiveFocus();
    typeText(window, QStringLiteral("  ¿Qué haces?  "));
    pressKey(window, Qt::Key_Return);
    settle(window);
    // The spaces around the message and the empty line after it are dropped for storage only; the
    // editor keeps them.
    EXPECT_EQ(m_env->settings().idleMessages(), QStringList({QStringLiteral("¿Qué haces?")}));
    // The line feed just typed stays in the editor.
    EXPECT_EQ(area->property("text").toString(), QStringLiteral("  ¿Qué haces?  \n"));

    clickItem(find(window, QStringLiteral("restoreIdle")));
    settle(window);
    EXPECT_EQ(m_env->settings().idleMessages(), ReminderMessages::defaultIdle());
    // A restore replaces the text even in an editor the user has just typed into.
    EXPECT_EQ(area->property("text").toString(), ReminderMessages::defaultIdle().join(u'\n'));
}

// A screen reader tells the two restore buttons apart and reads the length line and each shortcut as shown.
TEST_F(SettingsWindowTest, TheRestoreButtonsTheLengthLineAndTheShortcutsReadForScreenReaders) {
    // Accessibility is switched on before the window is built and off again at the end, because
    // the setting belongs to the whole process.
    QAccessible::setActive(true);
    QQuickView* window = open();
    presenterOf(window)->setPane(SettingsPresenter::Pane::Messages);
    settle(window);
    // Looks the item up by name on every call, since changing pane replaces the items. A missing
    // item gives null, which is why the results are asserted before they are used.
    auto accessible = [&](const QString& name) {
        QQuickItem* item = find(window, name);
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    };
    ASSERT_TRUE(accessible(QStringLiteral("restoreActive")));
    ASSERT_TRUE(accessible(QStringLiteral("restoreIdle")));
    const QString active = accessible(QStringLiteral("restoreActive"))->text(QAccessible::Name);
    const QString idle = accessible(QStringLiteral("restoreIdle"))->text(QAccessible::Name);
    EXPECT_TRUE(active.startsWith(QStringLiteral("Restaurar mensajes por defecto"))) << active.toStdString();
    EXPECT_TRUE(idle.startsWith(QStringLiteral("Restaurar mensajes por defecto"))) << idle.toStdString();
    // Both buttons start with the same words, so something after them has to tell which list each
    // one restores.
    EXPECT_NE(active, idle);

    presenterOf(window)->setPane(SettingsPresenter::Pane::General);
    settle(window);
    // The length line is shown only while the task name is, so the setting is made certain before
    // looking for it.
    m_env->settings().setShowTaskInMenuBar(true);
    settle(window);
    QAccessibleInterface* length = accessible(QStringLiteral("maxCharsLabel"));
    ASSERT_TRUE(length);
    EXPECT_EQ(length->role(), QAccessible::StaticText);
    EXPECT_TRUE(length->text(QAccessible::Name).startsWith(QStringLiteral("Longitud máxima: ")))
        << length->text(QAccessible::Name).toStdString();
    QAccessibleInterface* shortcut = accessible(QStringLiteral("shortcut-0"));
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->role(), QAccessible::StaticText);
    EXPECT_TRUE(shortcut->text(QAccessible::Name).contains(QStringLiteral(": Ctrl")))
        << shortcut->text(QAccessible::Name).toStdString();
    QAccessible::setActive(false);
}

TEST_F(SettingsWindowTest, GeneralPaneShowsALoginFailureInRedAndHidesTheStepperWithTheTaskName) {
    // A file where the autostart folder should be makes writing the entry fail.
    QFile blocker(m_folder.filePath(QStringLiteral("xdg/autostart")));
    // Opening a file for writing does not create missing folders, so its parent is made first. The
    // file stays there for the whole test, and every attempt to switch the login entry on fails.
    QDir().mkpath(m_folder.filePath(QStringLiteral("xdg")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QQuickView* window = open();
    presenterOf(window)->setPane(SettingsPresenter::Pane::General);
    settle(window);
    // The error text exists from the start and is only hidden, so its visibility is what changes.
    EXPECT_FALSE(find(window, QStringLiteral("loginError"))->isVisible());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(find(window, QStringLiteral("shortcut-%1").arg(i))->isVisible());
    }
    shot(window, QStringLiteral("settings-general"));

    QQuickItem* loginSwitch = find(window, QStringLiteral("launchAtLoginSwitch"));
    clickItem(loginSwitch);
    settle(window);
    QQuickItem* error = find(window, QStringLiteral("loginError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->property("text").toString().startsWith(QStringLiteral("No se pudo")));
    // The red is worked out against the window's own background, so the expected colour is
    // computed from the current palette and is not a fixed value.
    EXPECT_EQ(error->property("color").value<QColor>(),
              Design::textTintOn(Design::Named::red, QGuiApplication::palette().color(QPalette::Window)));
    // After the failure the switch keeps the position the user gave it, with the message beside it
    // explaining the result.
    EXPECT_TRUE(loginSwitch->property("checked").toBool());
    shot(window, QStringLiteral("settings-general-login-error"));

    clickItem(find(window, QStringLiteral("maxCharsShorten")));
    settle(window);
    // One press takes the default of 22 down by two to 20.
    EXPECT_EQ(m_env->settings().menuBarMaxChars(), 20);
    EXPECT_EQ(find(window, QStringLiteral("maxCharsLabel"))->property("text").toString(),
              QStringLiteral("Longitud máxima: 20 caracteres"));
    clickItem(find(window, QStringLiteral("showTaskSwitch")));
    settle(window);
    EXPECT_FALSE(m_env->settings().showTaskInMenuBar());
    // The stepper's row disappears with the task name, while the stored 20 is kept for when it
    // returns.
    EXPECT_FALSE(find(window, QStringLiteral("maxChars"))->isVisible());
    EXPECT_EQ(m_env->settings().menuBarMaxChars(), 20);

    // Coming back to the pane reads the system's state again and forgets the message.
    presenterOf(window)->setPane(SettingsPresenter::Pane::Messages);
    presenterOf(window)->setPane(SettingsPresenter::Pane::General);
    settle(window);
    EXPECT_FALSE(find(window, QStringLiteral("launchAtLoginSwitch"))->property("checked").toBool());
    EXPECT_FALSE(find(window, QStringLiteral("loginError"))->isVisible());
}

} // namespace
