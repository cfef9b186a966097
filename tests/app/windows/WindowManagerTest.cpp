/*
 * Drives WindowManager with real Qt Quick windows, while its delayed and posted work runs on a
 * manual scheduler that moves only when a test says so. Saved frames go to a defaults file in a
 * temporary folder, fresh for each test. Tests open windows through the manager, move, close or
 * type into them as a user would, then check the manager's records, its signals, the stored frame
 * or the pixels drawn. Window events still come from the real event loop, so those steps wait with
 * a timeout instead of advancing the clock.
 */
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "QuickTestSupport.h"

#include "app/WindowManager.h"
#include "services/UserDefaults.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;
using Kind = WindowManager::Kind;

// Readable frames in failure messages.
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace {

// Member order matters: the scheduler is built on the clock, and the manager on the defaults and
// the scheduler. Destruction runs backwards, so the manager goes before what it refers to. The
// last two are pointers so that a test can drop them early and reopen the file.
class WindowManagerTest : public ::testing::Test {
protected:
    QString defaultsPath() const { return folder.filePath(QStringLiteral("defaults.json")); }

    // Closes the window as the user would (the close button, Ctrl+W) and lets the deferred deletion run.
    static void closeWindow(QQuickView* window) {
        // The guard turns null when the window is destroyed, so the wait can watch for deletion
        // without touching a dead pointer.
        QPointer<QQuickView> guard(window);
        window->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));
    }

    // Moves the window as the user would; the window system confirms the new frame on a later event.
    static void moveWindow(QQuickView* window, const QRect& frame) {
        window->setGeometry(frame);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == frame; }, 2000));
        // Delivers events still queued after the new geometry shows, so the caller goes on with
        // the move fully handled.
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(defaultsPath());
    std::unique_ptr<WindowManager> windows = std::make_unique<WindowManager>(*defaults, scheduler);
};

TEST_F(WindowManagerTest, WindowsOpenWithTheirTitlesSizesAndAnEmptyPage) {
    // The test screen (800x800) is narrower than the reports window: it opens at what the screen holds, its
    // frame included.
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        Kind kind;
        const char* identifier;
        QString title;
        QSize size;
        QSize minimum;
    };
    const Case cases[] = {
        {Kind::settings, "settings", QStringLiteral("Ajustes de Tavrilon"), {620, 520}, {560, 440}},
        {Kind::reports, "reports", QStringLiteral("Informes"), {980, 700}, {760, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        QQuickView* window = windows->show(c.kind);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->objectName(), QString::fromLatin1(c.identifier));
        EXPECT_EQ(window->title(), c.title);
        // The expected size is worked out from the frame margins this window really has, so the
        // check holds whether or not the platform draws a frame.
        const QSize fitted =
            WindowManager::fitToWorkArea(c.size, c.minimum, free, window->frameMargins()).size;
        EXPECT_EQ(window->size(), fitted);
        EXPECT_EQ(window->minimumSize(), c.minimum);
        EXPECT_TRUE(free.contains(window->frameGeometry()));
        ASSERT_NE(window->rootObject(), nullptr);
        // The page is resized after the window, so its size is waited for rather than read at
        // once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->rootObject()->size() == QSizeF(fitted); }, 2000));
        EXPECT_EQ(windows->window(c.kind), window);
    }
    // Proves that the fitting did something: on an 800 wide screen the reports window can't have
    // its full 980.
    EXPECT_LT(windows->window(Kind::reports)->width(), 980);
    EXPECT_EQ(windows->openCount(), 2);
}

// Screens smaller than each window, the window manager's frame around the page counted in.
TEST_F(WindowManagerTest, AWindowFitsTheWorkAreaDownToItsMinimumAndBelowThatItsMinimumGivesWay) {
    using Fit = WindowManager::Fit;
    const QMargins titled(1, 24, 1, 1);
    struct Case {
        const char* what;
        Kind kind;
        QRect workArea;
        QMargins frame;
        Fit fit;
    };
    // Room for the page is the work area less the frame: 800x600 leaves 800-1-1 = 798 by 600-24-1
    // = 575. Width and height are fitted separately, so at 1067x640 the width stays 980 and only
    // the height drops to 615. The minimum shrinks only in a direction where the room is smaller:
    // with 450 of height, 425 is left, so 440 becomes 425 while 560 stays.
    const Case cases[] = {
        {"reports on 800x600", Kind::reports, QRect(0, 0, 800, 600), titled, {{798, 575}, {760, 520}}},
        {"reports at a 1.5 scale on 1600x1000 with a bottom panel",
         Kind::reports,
         QRect(0, 0, 1067, 640),
         titled,
         {{980, 615}, {760, 520}}},
        {"reports on 640x480, under its minimum",
         Kind::reports,
         QRect(0, 0, 640, 480),
         titled,
         {{638, 455}, {638, 455}}},
        {"settings beside a 200 wide side panel on 800x600",
         Kind::settings,
         QRect(200, 0, 600, 600),
         titled,
         {{598, 520}, {560, 440}}},
        {"settings above a 150 high panel on 800x600",
         Kind::settings,
         QRect(0, 0, 800, 450),
         titled,
         {{620, 425}, {560, 425}}},
        {"settings on a large screen",
         Kind::settings,
         QRect(0, 0, 1920, 1080),
         titled,
         {{620, 520}, {560, 440}}},
        {"reports on a large screen, no frame known yet",
         Kind::reports,
         QRect(0, 0, 1920, 1080),
         QMargins(),
         {{980, 700}, {760, 520}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowManager::Traits traits = WindowManager::traits(c.kind);
        const Fit fit =
            WindowManager::fitToWorkArea(traits.contentSize, traits.minimumSize, c.workArea, c.frame);
        EXPECT_EQ(fit.size, c.fit.size);
        EXPECT_EQ(fit.minimum, c.fit.minimum);
    }
    // A saved size larger than the screen is fitted the same way.
    EXPECT_EQ(WindowManager::fitToWorkArea({1400, 900}, {760, 520}, QRect(0, 0, 800, 600), {}).size,
              QSize(800, 600));
}

TEST_F(WindowManagerTest, WithoutASavedFrameAWindowIsCentred) {
    QQuickView* window = windows->showSettings();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of slack, since halving an odd difference in size has to round.
    EXPECT_LE(std::abs(window->geometry().center().x() - free.center().x()), 1);
    EXPECT_LE(std::abs(window->geometry().center().y() - free.center().y()), 1);
}

TEST_F(WindowManagerTest, AskingAgainRaisesTheSameWindow) {
    QList<QQuickView*> created;
    QObject::connect(windows.get(), &WindowManager::windowCreated,
                     [&](QQuickView* window) { created.append(window); });
    QQuickView* first = windows->showSettings();
    // Clears what the first opening posted, so the count checked below belongs to the second
    // request alone.
    scheduler.runPosted();
    // Hidden and minimized together, so the next request has to undo both.
    first->hide();
    first->setWindowStates(Qt::WindowMinimized);

    QQuickView* second = windows->showSettings();
    EXPECT_EQ(second, first);
    // The creation signal came once, so the second request didn't build a window and throw it
    // away.
    EXPECT_EQ(created, QList<QQuickView*>{first});
    EXPECT_EQ(windows->openCount(), 1);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->windowStates().testFlag(Qt::WindowMinimized));
    // Raising and activating wait for the next turn of the event loop.
    EXPECT_EQ(scheduler.postedCount(), 1);
    scheduler.runPosted();
}

TEST_F(WindowManagerTest, ClosingForgetsTheWindowAndTheNextAskBuildsAFreshOne) {
    QSignalSpy closed(windows.get(), &WindowManager::windowClosed);
    QSignalSpy lastClosed(windows.get(), &WindowManager::lastWindowClosed);
    QQuickView* settings = windows->showSettings();
    windows->showReports();

    closeWindow(settings);
    EXPECT_EQ(windows->window(Kind::settings), nullptr);
    EXPECT_EQ(windows->openCount(), 1);
    // Must hold before the next line reads the first signal's arguments; with an empty list that
    // read would be out of range.
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.at(0).at(0).toString(), QStringLiteral("settings"));
    // The reports window is still open.
    EXPECT_EQ(lastClosed.size(), 0);

    closeWindow(windows->window(Kind::reports));
    EXPECT_EQ(windows->openCount(), 0);
    EXPECT_EQ(lastClosed.size(), 1);

    // The new window isn't compared with the old pointer: that one is dangling by now, and its
    // address may be used again.
    QQuickView* again = windows->showSettings();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(windows->openCount(), 1);
}

TEST_F(WindowManagerTest, TheFrameIsSavedOnCloseAndRestoredInTheNextWindow) {
    QQuickView* window = windows->showReports();
    // Above the 760x520 minimum and inside the 800x800 screen (20+770 = 790, 30+560 = 590), so
    // restoring it needs no fitting and must give the same frame back.
    const QRect moved(20, 30, 770, 560);
    moveWindow(window, moved);
    closeWindow(window);
    // The scheduler hasn't been advanced, so this frame was saved by the closing and not by the
    // delayed save.
    EXPECT_EQ(windows->savedFrame(Kind::reports), moved);
    // Key and fields are written out in full, so a change to the stored format, which would lose
    // frames already saved, fails here.
    EXPECT_EQ(defaults->value(QStringLiteral("windowFrame.Tavrilon.reports")),
              QJsonValue(QJsonObject{{"x", 20}, {"y", 30}, {"width", 770}, {"height", 560}}));

    EXPECT_EQ(windows->showReports()->geometry(), moved);
    // The settings window has a frame of its own.
    EXPECT_FALSE(windows->savedFrame(Kind::settings).has_value());
}

TEST_F(WindowManagerTest, MovesAndResizesAreSavedOnceTheWindowIsStill) {
    QQuickView* window = windows->showSettings();
    moveWindow(window, QRect(10, 20, 600, 500));
    moveWindow(window, QRect(15, 25, 610, 510));
    // The manual clock stood still during both moves. Half the delay is too short for a save; the
    // full delay added next makes one and a half, and only the second frame is found.
    scheduler.advance(WindowManager::frameSaveDelay / 2);
    EXPECT_FALSE(windows->savedFrame(Kind::settings).has_value());
    scheduler.advance(WindowManager::frameSaveDelay);
    EXPECT_EQ(windows->savedFrame(Kind::settings), QRect(15, 25, 610, 510));

    // Saved in the file, so a later launch finds it.
    windows.reset();
    defaults.reset();
    // A new object on the same path shares no memory with the old one, so the frame can only come
    // from the file.
    UserDefaults reread(defaultsPath());
    WindowManager later(reread, scheduler);
    EXPECT_EQ(later.showSettings()->geometry(), QRect(15, 25, 610, 510));
}

TEST_F(WindowManagerTest, AnUnusableSavedFrameIsNotUsedAsItIs) {
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QJsonValue stored;
        QSize size;
    };
    // Three outcomes: a good size in a bad place keeps its size and is moved into view, a size
    // that is too small is raised to the 560x440 minimum, and a value that can't be read as a
    // frame is dropped for the default 620x520.
    const Case cases[] = {
        {"off every screen",
         QJsonObject{{"x", -9000}, {"y", 40}, {"width", 600}, {"height", 480}},
         {600, 480}},
        {"below the minimum size",
         QJsonObject{{"x", 10}, {"y", 10}, {"width", 100}, {"height", 80}},
         {560, 440}},
        {"not an object", QJsonValue(QStringLiteral("10,10,600,480")), {620, 520}},
        {"a text where a number goes",
         QJsonObject{{"x", "10"}, {"y", 10}, {"width", 600}, {"height", 480}},
         {620, 520}},
        {"no size", QJsonObject{{"x", 10}, {"y", 10}, {"width", 0}, {"height", 480}}, {620, 520}},
        {"a fraction", QJsonObject{{"x", 10.5}, {"y", 10}, {"width", 600}, {"height", 480}}, {620, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before each opening, because closing the previous case's window saved a frame
        // under the same key.
        defaults->setValue(WindowManager::frameKey(QStringLiteral("Tavrilon.settings")), c.stored);
        QQuickView* window = windows->showSettings();
        EXPECT_EQ(window->size(), c.size);
        EXPECT_TRUE(free.intersects(window->geometry()));
        // Left open, this window would be handed back for the next case and the stored value would
        // not be tried.
        closeWindow(window);
    }
}

TEST_F(WindowManagerTest, APluggedInPageFillsTheWindow) {
    int loads = 0;
    // The loader gets the window and must fill it itself. The component is a child of the window,
    // so it is deleted along with it.
    windows->setContent(Kind::reports, [&](QQuickView& window) {
        ++loads;
        auto* component = new QQmlComponent(window.engine(), &window);
        component->setData("import QtQuick\nRectangle { objectName: \"reportsPage\"; color: \"#336699\" }\n",
                           QUrl());
        window.setContent(QUrl(), component, component->create(window.rootContext()));
    });
    QQuickView* reports = windows->showReports();
    ASSERT_NE(reports->rootObject(), nullptr);
    EXPECT_EQ(reports->rootObject()->objectName(), QStringLiteral("reportsPage"));
    windows->showReports();
    // Asking again for an open window doesn't load its page a second time.
    EXPECT_EQ(loads, 1);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(reports));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return reports->rootObject()->size() == QSizeF(reports->size()); }, 2000));
    // The middle pixel has the page's own colour, so the page is really drawn and not just
    // attached.
    const QImage shot = grabWindow(reports);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(0x33, 0x66, 0x99));

    // The settings window keeps its empty page.
    EXPECT_EQ(windows->showSettings()->rootObject()->objectName(), QString());
}

TEST_F(WindowManagerTest, AnEmptyPageShowsTheWindowBackground) {
    QQuickView* settings = windows->showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    const QString path = grabToPng(settings, QStringLiteral("settings-window-empty"));
    ASSERT_FALSE(path.isEmpty());
    const QImage shot(path);
    EXPECT_EQ(shot.pixelColor(10, 10), QGuiApplication::palette().color(QPalette::Window));
}

} // namespace

// Real key presses on the real windows: Ctrl+W closes the window it is pressed in, Ctrl+Q asks to quit, and
// a page's text field keeps the keys it uses.
TEST_F(WindowManagerTest, CtrlWClosesTheWindowAndCtrlQAsksToQuit) {
    QSignalSpy quit(windows.get(), &WindowManager::quitRequested);
    for (const Kind kind : {Kind::settings, Kind::reports}) {
        SCOPED_TRACE(WindowManager::traits(kind).identifier.toStdString());
        QQuickView* window = windows->show(kind);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Ctrl+Q is tried first because Ctrl+W destroys the window. It only emits the request: the
        // window is still registered afterwards.
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quit.count(), 1);
        EXPECT_EQ(windows->window(kind), window);
        // Each kind counts from zero, and the final check then shows that Ctrl+W didn't ask to
        // quit, even though it closed the only open window.
        quit.clear();

        QPointer<QQuickView> guard(window);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));
        EXPECT_EQ(windows->window(kind), nullptr);
    }
    EXPECT_EQ(quit.count(), 0);
}

TEST_F(WindowManagerTest, ATextFieldKeepsItsKeysAndTheWindowCommandsStillWork) {
    windows->setContent(Kind::settings, [](QQuickView& window) {
        auto* component = new QQmlComponent(window.engine(), &window);
        // A page with two places for the focus: a text field, and an item that accepts the Q key
        // and lets other keys pass.
        component->setData("import QtQuick\nimport QtQuick.Controls\n"
                           "Item {\n"
                           "  TextField { objectName: \"field\"; focus: true; width: 200 }\n"
                           "  Item { objectName: \"keeper\"; Keys.onPressed: (event) => {\n"
                           "    event.accepted = event.key === Qt.Key_Q } }\n"
                           "}\n",
                           QUrl());
        window.setContent(QUrl(), component, component->create(window.rootContext()));
    });
    QSignalSpy quit(windows.get(), &WindowManager::quitRequested);
    QQuickView* window = windows->showSettings();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* field = window->rootObject()->findChild<QQuickItem*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ASSERT_TRUE(field->hasActiveFocus());

    typeText(window, QStringLiteral("hola"));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier); // selects the field's text
    // Typing over the selection replaces it. Had the window swallowed Ctrl+A, the field would hold
    // "holaadiós".
    typeText(window, QStringLiteral("adiós"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("adiós"));

    // An item that takes Ctrl+Q for itself keeps it.
    auto* keeper = window->rootObject()->findChild<QQuickItem*>(QStringLiteral("keeper"));
    keeper->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 0);

    // The field has no use for Ctrl+Q, so the same key press now gets through to the window and
    // the count goes from 0 to 1.
    field->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
    QPointer<QQuickView> guard(window);
    // Pressed with the focus still in the text field, which must not stop the window from closing.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));
}
