#include "features/reports/ReportsWindow.h"
#include "../reports/ReportsRig.h"
#include "Appearance.h"
#include "FakeIdleTimeSource.h"
#include "FakeStatusNotifierHost.h"
#include "HelpTexts.h"
#include "InMemoryKeychain.h"
#include "QuickTestSupport.h"
#include "app/AppEnvironment.h"
#include "app/WindowManager.h"
#include "features/design/Design.h"
#include "features/panel/MenuPanelController.h"
#include "features/statusitem/StatusItemActions.h"
#include "platform/PortalFileChooser.h"
#include "reports/CSVExporter.h"
#include "support/ClickUpLinks.h"
#include "support/QtTranslations.h"
#include "support/Sound.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// A week (Monday 2 to Sunday 8 March 2026) with three clients and one running entry.
QList<TimeEntry> weekOfThreeClients() {
    const TaskRef web = clientTask(QStringLiteral("web"), QStringLiteral("Acme"));
    const TaskRef api = clientTask(QStringLiteral("api"), QStringLiteral("Acme"));
    TaskRef logo = clientTask(QStringLiteral("logo"), QStringLiteral("Beta Estudio"));
    TaskRef notes = clientTask(QStringLiteral("notas"), QStringLiteral("Interno"), TaskSource::local);
    logo.name = QStringLiteral("Logotipo nuevo");
    notes.name = QStringLiteral("Notas de la semana");
    TimeEntry fromClickUp = entryOf(web, madrid(2026, 3, 3, 9, 0), madrid(2026, 3, 3, 12, 15));
    fromClickUp.origin = EntryOrigin::clickup;
    return {entryOf(web, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 11, 30)),
            entryOf(logo, madrid(2026, 3, 2, 12, 0), madrid(2026, 3, 2, 13, 45), QStringLiteral("bocetos")),
            fromClickUp, entryOf(api, madrid(2026, 3, 3, 15, 0), madrid(2026, 3, 3, 17, 0)),
            entryOf(notes, madrid(2026, 3, 4, 8, 0), madrid(2026, 3, 4, 8, 40))};
}

// The real reports window, built by the window manager over the rig's services.
struct ReportsWindowTest : QuickTest {
    explicit ReportsWindowTest(QList<TimeEntry> entries = weekOfThreeClients())
        : rig(std::move(entries)) {}

    void SetUp() override {
        windows.setContent(WindowManager::Kind::reports, [this](QQuickView& window) {
            presenter = desktopBus ? loadReportsWindow(window, rig.context(), *desktopBus)
                                   : loadReportsWindow(window, rig.context());
            if (presenter) {
                rig.follow(*presenter);
            }
        });
    }
    void TearDown() override {
        if (QQuickView* window = windows.window(WindowManager::Kind::reports)) {
            window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuickTest::TearDown();
    }

    QQuickView* open() {
        QQuickView* window = windows.showReports();
        rig.scheduler.runPosted();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    QQuickItem* find(const QString& name) {
        QQuickItem* found = findItem(windows.window(WindowManager::Kind::reports), name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    QString text(const QString& name) {
        QQuickItem* found = find(name);
        return found ? found->property("text").toString() : QString();
    }
    QList<QQuickItem*> rows(const QString& name) {
        return findItems(windows.window(WindowManager::Kind::reports)->contentItem(), name);
    }
    // The entry row on show whose task reads so (the last one, where several do); null when none.
    QQuickItem* shownEntry(const QString& task) {
        QQuickItem* found = nullptr;
        for (QQuickItem* row : rows(QStringLiteral("entryTask"))) {
            if (row->isVisible() && row->property("text").toString() == task) {
                found = row;
            }
        }
        return found;
    }
    // The first item of that name that is on screen: of every row's menu, the one open.
    QQuickItem* shownItem(const QString& name) {
        for (QQuickItem* item : rows(name)) {
            if (item->window() && item->isVisible()) {
                return item;
            }
        }
        return nullptr;
    }
    // Scrolls the window's body until the item is in view.
    void reveal(QQuickItem* item) {
        QQuickItem* body = find(QStringLiteral("reportsBody"));
        const QPointF at = item->mapToItem(body, QPointF(0, 0));
        if (at.y() < 0 || at.y() + item->height() > body->height()) {
            body->setProperty("contentY", body->property("contentY").toReal() + at.y() - body->height() / 2);
        }
        settle();
    }
    void settle() {
        QQuickView* window = windows.window(WindowManager::Kind::reports);
        waitForFrame(window);
        waitForRest(window->contentItem());
    }

    ReportsRig rig;
    WindowManager windows{rig.defaults, rig.scheduler};
    ReportsPresenter* presenter = nullptr;
    // Where the window looks for the desktop's file dialog; the session bus when none.
    std::optional<QDBusConnection> desktopBus;
};

// Presses Tab until the item has the keyboard, as a user walks the window; false when it never comes.
bool tabTo(QQuickWindow* window, QQuickItem* item) {
    for (int presses = 0; presses < 30 && item; ++presses) {
        if (item->hasActiveFocus()) {
            return true;
        }
        pressKey(window, Qt::Key_Tab);
    }
    return item && item->hasActiveFocus();
}

struct EmptyReportsWindowTest : ReportsWindowTest {
    EmptyReportsWindowTest()
        : ReportsWindowTest({}) {}
};

TEST_F(ReportsWindowTest, AWeekWithThreeClientsAndARunningEntry) {
    rig.tracker.start(clientTask(QStringLiteral("web"), QStringLiteral("Acme")), EntryOrigin::menuBar,
                      ChangeCause::local, madrid(2026, 3, 4, 9, 0));
    rig.tick(15 * 60);
    QQuickView* window = open();
    settle();

    EXPECT_EQ(window->title(), QStringLiteral("Informes"));
    const QList<QQuickItem*> values = rows(QStringLiteral("tileValue"));
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values.at(0)->property("text").toString(), QStringLiteral("11 h 25 min"));
    EXPECT_EQ(values.at(2)->property("text").toString(), QStringLiteral("3"));
    for (QQuickItem* value : values) {
        // Nothing cut: every figure fits its tile.
        EXPECT_LE(value->implicitWidth(), value->width() + 0.5)
            << value->property("text").toString().toStdString();
    }
    EXPECT_TRUE(find(QStringLiteral("clientCard"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("dailyCard"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("emptyState"))->isVisible());
    EXPECT_EQ(rows(QStringLiteral("clientLegendRow")).size(), 3);
    const QList<QQuickItem*> days = rows(QStringLiteral("dayTitle"));
    ASSERT_FALSE(days.isEmpty());
    EXPECT_TRUE(find(QStringLiteral("fromClickUp")) != nullptr);
    grabToPng(window, QStringLiteral("reports-week"));
    reveal(days.first());
    grabToPng(window, QStringLiteral("reports-week-entries"));

    // The running entry's figures move on with the clock while the window is shown.
    rig.tick(60 * 60);
    settle();
    EXPECT_EQ(values.at(0)->property("text").toString(), QStringLiteral("12 h 25 min"));
}

// Whether any pixel of the column at x (window coordinates), between the two heights, stands out from the
// background: some text is drawn there.
bool columnHasInk(const QImage& image, int x, int fromY, int toY, const QColor& background) {
    const qreal ratio = image.devicePixelRatio();
    for (int y = fromY; y < toY; ++y) {
        const QColor pixel = image.pixelColor(qRound(x * ratio), qRound(y * ratio));
        if (std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                std::abs(pixel.blue() - background.blue()) >
            60) {
            return true;
        }
    }
    return false;
}

// A long week: the figures are as long as they get ("67 h 09 min").
struct LongFiguresReportsWindowTest : ReportsWindowTest {
    LongFiguresReportsWindowTest() {
        rig.add(entryOf(clientTask(QStringLiteral("maraton"), QStringLiteral("Acme")),
                        madrid(2026, 3, 2, 0, 0), madrid(2026, 3, 4, 8, 59)));
    }
};

TEST_F(LongFiguresReportsWindowTest, EveryFigureIsWholeOrEndsInAnEllipsisFromTheSmallestSizeUp) {
    QQuickView* window = open();
    settle();
    ASSERT_EQ(rows(QStringLiteral("tileValue")).at(0)->property("text").toString(),
              QStringLiteral("67 h 09 min"));
    for (const int width : {760, 820, 900, 1000, 1200}) {
        SCOPED_TRACE(width);
        window->resize(std::max(width, window->minimumWidth()), window->minimumHeight());
        settle();
        ASSERT_EQ(window->width(), width);
        const QImage image = grabWindow(window);
        const QList<QQuickItem*> figures = rows(QStringLiteral("tileFigure"));
        ASSERT_EQ(figures.size(), 4);
        for (QQuickItem* figure : figures) {
            QQuickItem* value = findItem(figure, QStringLiteral("tileValue"));
            QQuickItem* digits = findItem(figure, QStringLiteral("tileDigits"));
            ASSERT_TRUE(value && digits);
            const QString text = value->property("text").toString();
            SCOPED_TRACE(text.toStdString());
            const QRectF box = figure->mapRectToScene(QRectF(0, 0, figure->width(), figure->height()));
            if (digits->isVisible()) {
                // Whole: every character inside the box, and no ink where the box cuts.
                EXPECT_LE(digits->width(), figure->width() + 0.5);
                EXPECT_EQ(digits->childItems().size() - 1, text.size());
            } else {
                EXPECT_GT(value->opacity(), 0.99);
                EXPECT_TRUE(value->property("truncated").toBool());
            }
            EXPECT_FALSE(columnHasInk(image, int(box.right()) - 1, int(box.top()), int(box.bottom()),
                                      figure->parentItem()->parentItem()->property("color").value<QColor>()))
                << "a figure runs into its tile's edge";
            // Still a figure to read, not a speck.
            EXPECT_GE(value->property("font").value<QFont>().pixelSize(), 15);
        }
        if (width == 760) {
            grabToPng(window, QStringLiteral("reports-tiles-smallest"));
        }
    }
}

TEST_F(EmptyReportsWindowTest, AnEmptyPeriodShowsOnlyTheTilesAndTheEmptyState) {
    QQuickView* window = open();
    settle();
    EXPECT_TRUE(find(QStringLiteral("emptyState"))->isVisible());
    // This desktop's word for where the item lives.
    EXPECT_EQ(text(QStringLiteral("emptyStateHint")),
              QStringLiteral("Empieza una tarea desde la bandeja del sistema o añade un registro manual."));
    EXPECT_FALSE(find(QStringLiteral("clientCard"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("dailyCard"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("entriesCardTop"))->isVisible());
    EXPECT_EQ(rows(QStringLiteral("tileValue")).at(0)->property("text").toString(), QStringLiteral("0 s"));
    grabToPng(window, QStringLiteral("reports-empty"));
}

TEST_F(ReportsWindowTest, ChoosingAPeriodRebuildsTheWindow) {
    open();
    settle();
    QQuickItem* picker = find(QStringLiteral("periodPicker"));
    picker->forceActiveFocus();
    pressKey(picker->window(), Qt::Key_Up);
    pressKey(picker->window(), Qt::Key_Up);
    settle();
    EXPECT_EQ(presenter->period(), ReportPeriod::today);
    EXPECT_EQ(rows(QStringLiteral("tileValue")).at(0)->property("text").toString(), QStringLiteral("40 min"));
    EXPECT_FALSE(find(QStringLiteral("dailyCard"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("customStart"))->isVisible());

    pressKey(picker->window(), Qt::Key_End);
    settle();
    EXPECT_EQ(presenter->period(), ReportPeriod::custom);
    EXPECT_TRUE(find(QStringLiteral("customStart"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("customEnd"))->isVisible());

    // "Desde" picked in its month calendar, after "Hasta": the range is the same two days either way.
    clickItem(find(QStringLiteral("customStart")));
    settle();
    clickItem(find(QStringLiteral("day-2026-3-3")));
    settle();
    clickItem(find(QStringLiteral("customEnd")));
    settle();
    QQuickItem* second = nullptr;
    for (QQuickItem* day : rows(QStringLiteral("day-2026-3-2"))) {
        if (day->window() && day->isVisible() && day->parentItem() && day->parentItem()->isVisible()) {
            second = day;
        }
    }
    ASSERT_NE(second, nullptr);
    clickItem(second);
    settle();
    EXPECT_EQ(presenter->customStartDate(), QDate(2026, 3, 3));
    EXPECT_EQ(presenter->customEndDate(), QDate(2026, 3, 2));
    EXPECT_EQ(presenter->interval().start, madrid(2026, 3, 2, 0, 0));
    EXPECT_EQ(presenter->interval().end, madrid(2026, 3, 4, 0, 0));
    EXPECT_EQ(rows(QStringLiteral("tileValue")).at(0)->property("text").toString(),
              QStringLiteral("9 h 30 min"));
}

// "Desde" and "Hasta" are picked by keyboard alone: Tab to the field, Return opens its calendar on its day,
// arrows and Page Up/Down move, Return picks; the field has the keyboard again.
TEST_F(ReportsWindowTest, TheCustomDatesArePickedByKeyboard) {
    QQuickView* window = open();
    settle();
    presenter->setPeriodIndex(static_cast<int>(presenter->periodLabels().size()) - 1);
    settle();
    ASSERT_TRUE(presenter->isCustom());
    ASSERT_EQ(presenter->customStartDate(), QDate(2026, 2, 26));
    ASSERT_EQ(presenter->customEndDate(), QDate(2026, 3, 4));

    QQuickItem* from = find(QStringLiteral("customStart"));
    ASSERT_TRUE(tabTo(window, from));
    pressKey(window, Qt::Key_Return);
    settle();
    pressKey(window, Qt::Key_PageUp);
    pressKey(window, Qt::Key_Right);
    pressKey(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(presenter->customStartDate(), QDate(2026, 1, 27));
    EXPECT_EQ(window->activeFocusItem(), from);

    QQuickItem* to = find(QStringLiteral("customEnd"));
    ASSERT_TRUE(tabTo(window, to));
    pressKey(window, Qt::Key_Space);
    settle();
    pressKey(window, Qt::Key_Up);
    pressKey(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(presenter->customEndDate(), QDate(2026, 2, 25));
    EXPECT_EQ(window->activeFocusItem(), to);
    EXPECT_EQ(presenter->interval().start, madrid(2026, 1, 27, 0, 0));
    EXPECT_EQ(presenter->interval().end, madrid(2026, 2, 26, 0, 0));
}

TEST_F(ReportsWindowTest, AClickUpTaskOpensFromItsRow) {
    open();
    settle();
    // Rows are built as they scroll into view.
    QMetaObject::invokeMethod(find(QStringLiteral("reportsBody")), "positionViewAtEnd");
    settle();
    QQuickItem* target = shownEntry(QStringLiteral("Tarea api"));
    ASSERT_NE(target, nullptr);
    reveal(target);
    clickItem(target, Qt::RightButton);
    settle();
    QQuickItem* openTask = nullptr;
    for (QQuickItem* item : rows(QStringLiteral("menuOpenTask"))) {
        if (item->window() && item->isVisible()) {
            openTask = item;
        }
    }
    ASSERT_NE(openTask, nullptr);
    EXPECT_EQ(openTask->property("text").toString(), QStringLiteral("Ver la tarea en ClickUp"));
    clickItem(openTask);
    settle();
    EXPECT_EQ(rig.opened, QStringList{QStringLiteral("api")});
}

TEST_F(ReportsWindowTest, ALegendRowNarrowsTheTasksAndTheEntries) {
    QQuickView* window = open();
    settle();
    const int entriesBefore = static_cast<int>(rows(QStringLiteral("entryTask")).size());
    QQuickItem* beta = nullptr;
    for (QQuickItem* name : rows(QStringLiteral("clientLegendName"))) {
        if (name->property("text").toString() == QStringLiteral("Beta Estudio")) {
            beta = name;
        }
    }
    ASSERT_NE(beta, nullptr);
    clickItem(beta);
    settle();
    EXPECT_EQ(presenter->selectedClient(), QStringLiteral("f-Beta Estudio"));
    EXPECT_EQ(find(QStringLiteral("taskCard"))->property("title").toString(),
              QStringLiteral("Tareas · Beta Estudio"));
    EXPECT_EQ(rows(QStringLiteral("taskBreakdownRow")).size(), 1);
    int shownEntries = 0;
    for (QQuickItem* task : rows(QStringLiteral("entryTask"))) {
        if (task->isVisible()) {
            ++shownEntries;
            EXPECT_EQ(task->property("text").toString(), QStringLiteral("Logotipo nuevo"));
        }
    }
    EXPECT_EQ(shownEntries, 1);
    EXPECT_GT(entriesBefore, shownEntries);
    grabToPng(window, QStringLiteral("reports-client-selected"));
}

TEST_F(ReportsWindowTest, AnEntryAddedByHand) {
    QQuickView* window = open();
    settle();
    clickItem(find(QStringLiteral("addEntry")));
    settle();
    QQuickItem* sheet = find(QStringLiteral("editorSave"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("editorDelete"))->isVisible());
    QQuickItem* note = find(QStringLiteral("editorNote"));
    clickItem(note);
    typeText(window, QStringLiteral("llamada"));
    grabToPng(window, QStringLiteral("reports-editor"));
    clickItem(sheet);
    settle();

    EXPECT_FALSE(presenter->isEditorOpen());
    const QList<TimeEntry> stored = rig.store.entries();
    ASSERT_EQ(stored.size(), 6);
    const TimeEntry& added = stored.last();
    EXPECT_EQ(added.origin, EntryOrigin::manual);
    EXPECT_EQ(added.start, madrid(2026, 3, 4, 9, 0));
    EXPECT_EQ(added.end, madrid(2026, 3, 4, 10, 0));
    EXPECT_EQ(added.note, QStringLiteral("llamada"));
    EXPECT_EQ(rows(QStringLiteral("tileValue")).at(0)->property("text").toString(),
              QStringLiteral("11 h 10 min"));
}

TEST_F(ReportsWindowTest, TheRunningEntryEditedKeepsRunningAndEscapeCancels) {
    rig.tracker.start(clientTask(QStringLiteral("web"), QStringLiteral("Acme")), EntryOrigin::menuBar,
                      ChangeCause::local, madrid(2026, 3, 4, 9, 30));
    QQuickView* window = open();
    settle();
    QQuickItem* running = nullptr;
    for (QQuickItem* times : rows(QStringLiteral("entryTimes"))) {
        if (times->isVisible() && times->property("text").toString().endsWith(QStringLiteral("ahora"))) {
            running = times;
        }
    }
    ASSERT_NE(running, nullptr);
    reveal(running);
    doubleClickItem(running);
    settle();
    EXPECT_EQ(text(QStringLiteral("editorEndRunning")), QStringLiteral("En curso"));
    // The duration counts on with the clock, as the row behind the sheet does; not while hidden.
    EXPECT_EQ(text(QStringLiteral("editorDuration")), QStringLiteral("30 min"));
    rig.tick(60);
    settle();
    EXPECT_EQ(text(QStringLiteral("editorDuration")), QStringLiteral("31 min"));
    QSignalSpy durations(presenter->editor(), &EntryEditorPresenter::durationChanged);
    window->hide();
    rig.tick(120);
    EXPECT_EQ(durations.count(), 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    EXPECT_EQ(durations.count(), 1);
    EXPECT_EQ(text(QStringLiteral("editorDuration")), QStringLiteral("33 min"));
    pressKey(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(presenter->isEditorOpen());

    doubleClickItem(running);
    settle();
    clickItem(find(QStringLiteral("editorNote")));
    typeText(window, QStringLiteral("en marcha"));
    pressKey(window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(presenter->isEditorOpen());
    ASSERT_TRUE(rig.tracker.isRunning());
    EXPECT_EQ(rig.tracker.current()->note, QStringLiteral("en marcha"));
    EXPECT_EQ(rig.tracker.current()->start, madrid(2026, 3, 4, 9, 30));
}

// The editor's date popup on screen, if any.
QObject* shownDatePopup(QQuickWindow* window) {
    for (QObject* popup : window->contentItem()->findChildren<QObject*>(QStringLiteral("datePopup"))) {
        if (popup->property("visible").toBool()) {
            return popup;
        }
    }
    for (QObject* popup : window->findChildren<QObject*>(QStringLiteral("datePopup"))) {
        if (popup->property("visible").toBool()) {
            return popup;
        }
    }
    return nullptr;
}

// Return acts on the control that has the keyboard: it saves only from the note or on "Guardar", opens the
// calendar on "Fin", and on "Cancelar" cancels; Escape cancels from anywhere.
TEST_F(ReportsWindowTest, ReturnInTheEditorActsOnTheFocusedControl) {
    QQuickView* window = open();
    settle();
    const QList<TimeEntry> before = rig.store.entries();

    // "Cancelar": nothing stored, however much was typed.
    presenter->addEntry();
    settle();
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorNote"))));
    typeText(window, QStringLiteral("llamada"));
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorCancel"))));
    pressKey(window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(presenter->isEditorOpen());
    EXPECT_TRUE(rig.store.entries() == before) << "something was stored";

    // "Fin": its calendar opens; the sheet stays and stores nothing.
    presenter->addEntry();
    settle();
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorEnd"))));
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    EXPECT_NE(shownDatePopup(window), nullptr) << "Return on \"Fin\" did not open its calendar";
    EXPECT_TRUE(rig.store.entries() == before) << "something was stored";
    // Escape closes the calendar alone, and "Fin" has the keyboard again.
    pressKey(window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(shownDatePopup(window), nullptr);
    EXPECT_TRUE(presenter->isEditorOpen());
    EXPECT_TRUE(find(QStringLiteral("editorEnd"))->hasActiveFocus());
    // Return on the task picker saves nothing.
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorTask"))));
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    EXPECT_TRUE(rig.store.entries() == before) << "something was stored";
    // Escape cancels from any control of the sheet.
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorNote"))));
    typeText(window, QStringLiteral("x"));
    pressKey(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(presenter->isEditorOpen());
    EXPECT_TRUE(rig.store.entries() == before) << "something was stored";

    // The note: Return saves what is there.
    presenter->addEntry();
    settle();
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorNote"))));
    typeText(window, QStringLiteral("revisión"));
    pressKey(window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(presenter->isEditorOpen());
    ASSERT_EQ(rig.store.entries().size(), before.size() + 1);
    EXPECT_EQ(rig.store.entries().last().note, QStringLiteral("revisión"));
}

// The control that opened the sheet has the keyboard again once it closes, with its focus ring, so the next
// Tab goes on from there.
TEST_F(ReportsWindowTest, TheKeyboardGoesBackToWhatOpenedTheEditor) {
    QQuickView* window = open();
    settle();
    QQuickItem* add = find(QStringLiteral("addEntry"));
    for (const char* closeWith : {"editorSave", "editorCancel"}) {
        SCOPED_TRACE(closeWith);
        ASSERT_TRUE(tabTo(window, add));
        pressKey(window, Qt::Key_Space);
        settle();
        ASSERT_TRUE(presenter->isEditorOpen());
        ASSERT_TRUE(tabTo(window, find(QString::fromLatin1(closeWith))));
        pressKey(window, Qt::Key_Space);
        settle();
        ASSERT_FALSE(presenter->isEditorOpen());
        EXPECT_EQ(window->activeFocusItem(), add);
        EXPECT_TRUE(add->property("visualFocus").toBool()) << "no focus ring on \"Añadir registro\"";
        // The next Tab goes on to the control after it, not back to the start of the window.
        pressKey(window, Qt::Key_Tab);
        EXPECT_EQ(window->activeFocusItem(), find(QStringLiteral("exportCsv")));
    }
}

// Opened from a row's menu, the editor hands the keyboard back to the window, never to the menu that is gone.
TEST_F(ReportsWindowTest, TheEditorOpenedFromAMenuGivesTheKeyboardBackToTheWindow) {
    QQuickView* window = open();
    settle();
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("addEntry"))));
    QQuickItem* target = shownEntry(QStringLiteral("Notas de la semana"));
    ASSERT_NE(target, nullptr);
    reveal(target);
    clickItem(target, Qt::RightButton);
    settle();
    // "Editar…", chosen by keyboard.
    pressKey(window, Qt::Key_Down);
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorCancel"))));
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_FALSE(presenter->isEditorOpen());
    QQuickItem* focused = window->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    QQuickItem* view = window->rootObject();
    EXPECT_TRUE(focused != view && view->isAncestorOf(focused))
        << "the keyboard is on " << focused->metaObject()->className() << " "
        << focused->objectName().toStdString();
}

// The time picker shows hours and minutes: moving "Fin" five minutes by keyboard moves the stored end five
// minutes, seconds and all.
TEST_F(ReportsWindowTest, FiveMinutesMoreOnFinKeepItsSeconds) {
    const TimeEntry entry = entryOf(clientTask(QStringLiteral("web"), QStringLiteral("Acme")),
                                    madrid(2026, 3, 3, 17, 0, 0), madrid(2026, 3, 3, 17, 39, 37));
    rig.add(entry);
    QQuickView* window = open();
    settle();
    presenter->editEntry(entry.id.toString(QUuid::WithoutBraces));
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorEnd"))));
    pressKey(window, Qt::Key_Return);
    settle();
    QObject* popup = shownDatePopup(window);
    ASSERT_NE(popup, nullptr);
    QQuickItem* minutes = nullptr;
    for (QQuickItem* box : rows(QStringLiteral("minuteBox"))) {
        if (box->isVisible()) {
            minutes = box;
        }
    }
    ASSERT_TRUE(tabTo(window, minutes));
    for (int i = 0; i < 5; ++i) {
        pressKey(window, Qt::Key_Up);
    }
    // Return in the time boxes is done with the calendar; "Fin" has the keyboard again.
    pressKey(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(shownDatePopup(window), nullptr);
    ASSERT_TRUE(tabTo(window, find(QStringLiteral("editorSave"))));
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_FALSE(presenter->isEditorOpen());
    const QList<TimeEntry> stored = rig.store.entries();
    const auto saved =
        std::find_if(stored.begin(), stored.end(), [&entry](const TimeEntry& e) { return e.id == entry.id; });
    ASSERT_NE(saved, stored.end());
    EXPECT_EQ(saved->start, madrid(2026, 3, 3, 17, 0, 0));
    EXPECT_EQ(saved->end, madrid(2026, 3, 3, 17, 44, 37));
}

// The nearest ancestor of the node, as a screen reader walks up the tree, with the role; null if none.
QAccessibleInterface* enclosing(QAccessibleInterface* node, QAccessible::Role role) {
    for (QAccessibleInterface* up = node ? node->parent() : nullptr; up; up = up->parent()) {
        if (up->role() == role) {
            return up;
        }
    }
    return nullptr;
}

// A screen reader hears the sheet and its date popup named, the month grid by its month and each day by its
// full date, and can pick a day with the Press action.
TEST_F(ReportsWindowTest, TheEditorItsCalendarAndItsDaysAreNamedForScreenReaders) {
    QQuickView* window = open();
    settle();
    QAccessible::setActive(true);
    struct Case {
        bool existing;
        const char* title;
    };
    for (const Case& c : {Case{false, "Nuevo registro"}, Case{true, "Editar registro"}}) {
        SCOPED_TRACE(c.title);
        if (c.existing) {
            presenter->editEntry(rig.store.entries().first().id.toString(QUuid::WithoutBraces));
        } else {
            presenter->addEntry();
        }
        settle();
        EXPECT_EQ(text(QStringLiteral("editorTitle")), QString::fromUtf8(c.title));
        QAccessibleInterface* sheet = enclosing(
            QAccessible::queryAccessibleInterface(find(QStringLiteral("editorSave"))), QAccessible::Dialog);
        ASSERT_NE(sheet, nullptr) << "the sheet is not a dialog";
        EXPECT_EQ(sheet->text(QAccessible::Name), QString::fromUtf8(c.title));
        pressKey(window, Qt::Key_Escape);
        settle();
    }

    presenter->addEntry();
    settle();
    clickItem(find(QStringLiteral("editorEnd")));
    settle();
    ASSERT_NE(shownDatePopup(window), nullptr);
    QQuickItem* day = nullptr;
    for (QQuickItem* cell : rows(QStringLiteral("day-2026-3-2"))) {
        if (cell->isVisible() && cell->window()) {
            day = cell;
        }
    }
    ASSERT_NE(day, nullptr);
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(day);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("lunes, 2 de marzo de 2026"));
    QAccessibleInterface* grid = cell->parent();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->object()->objectName(), QStringLiteral("monthGrid"));
    EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("marzo 2026"));
    QAccessibleInterface* popup = enclosing(cell, QAccessible::Dialog);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->text(QAccessible::Name), QStringLiteral("Elegir fecha de fin"));
    // Press picks the day as a click does, and the end keeps its time of day; a day before the start's is
    // not offered.
    ASSERT_NE(cell->actionInterface(), nullptr);
    ASSERT_TRUE(cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(presenter->editor()->end(), madrid(2026, 3, 4, 10, 0));
    QQuickItem* later = nullptr;
    for (QQuickItem* candidate : rows(QStringLiteral("day-2026-3-5"))) {
        if (candidate->isVisible() && candidate->window()) {
            later = candidate;
        }
    }
    ASSERT_NE(later, nullptr);
    QAccessibleInterface* fifth = QAccessible::queryAccessibleInterface(later);
    fifth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(presenter->editor()->end(), madrid(2026, 3, 5, 10, 0));
    QAccessible::setActive(false);
}

TEST_F(ReportsWindowTest, TheContextMenuDeletesAnEntryAtOnce) {
    open();
    settle();
    QQuickItem* target = shownEntry(QStringLiteral("Notas de la semana"));
    ASSERT_NE(target, nullptr);
    reveal(target);
    clickItem(target, Qt::RightButton);
    settle();
    // Every row has its menu; the open one is the one on screen.
    ASSERT_NE(shownItem(QStringLiteral("menuEdit")), nullptr);
    // A local task without an address cannot be opened in ClickUp.
    EXPECT_EQ(shownItem(QStringLiteral("menuOpenTask")), nullptr);
    clickItem(shownItem(QStringLiteral("menuDelete")));
    settle();
    EXPECT_EQ(rig.store.entries().size(), 4);
    for (QQuickItem* task : rows(QStringLiteral("entryTask"))) {
        EXPECT_FALSE(task->isVisible() &&
                     task->property("text").toString() == QStringLiteral("Notas de la semana"));
    }
}

TEST_F(ReportsWindowTest, ExportWritesTheFileAndAFailureShowsWhy) {
    QQuickView* window = open();
    settle();
    EXPECT_EQ(presenter->proposedFileName(), QStringLiteral("Tavrilon 2026-03-02 a 2026-03-08.csv"));
    const QString path = rig.folder.filePath(presenter->proposedFileName());
    ASSERT_TRUE(presenter->exportToPath(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("\xEF\xBB\xBF") + CSVExporter::csv(rig.store.entries(), ClientLevel::folder,
                                                            rig.tracker.now(), madridCalendar().timeZone)
                                               .toUtf8());
    EXPECT_FALSE(find(QStringLiteral("exportErrorBanner"))->isVisible());

    QFile blocker(rig.folder.filePath(QStringLiteral("bloqueo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(presenter->exportToPath(rig.folder.filePath(QStringLiteral("bloqueo/informe.csv"))));
    settle();
    EXPECT_TRUE(find(QStringLiteral("exportErrorBanner"))->isVisible());
    EXPECT_TRUE(
        text(QStringLiteral("exportErrorText")).startsWith(QStringLiteral("No se pudo exportar el CSV: ")));
    grabToPng(window, QStringLiteral("reports-export-failed"));
    clickItem(find(QStringLiteral("dismissExportError")));
    settle();
    EXPECT_FALSE(find(QStringLiteral("exportErrorBanner"))->isVisible());
}

// The export dialog shown over the window, if any.
QFileDialog* shownExportDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

TEST_F(ReportsWindowTest, ExportCsvAsksWhereWithTheProposedNameInTheDocumentsFolder) {
    QQuickView* window = open();
    settle();
    const QString proposed = rig.folder.filePath(QStringLiteral("Tavrilon 2026-03-02 a 2026-03-08.csv"));

    clickItem(find(QStringLiteral("exportCsv")));
    QPointer<QFileDialog> dialog = shownExportDialog();
    ASSERT_NE(dialog, nullptr) << "no save dialog after \"Exportar CSV\"";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Exportar CSV"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(rig.folder.path()).absolutePath());
    EXPECT_EQ(dialog->selectedFiles(), QStringList{proposed});
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("CSV (*.csv)")});
    // Over the reports window, which it blocks while it is open.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);

    // A second click brings the same dialog forward rather than a second one.
    QMetaObject::invokeMethod(presenter, "chooseExportFile");
    int dialogs = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        dialogs += qobject_cast<QFileDialog*>(widget) && widget->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(dialogs, 1);

    // Cancelled: nothing is written.
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(QFile::exists(proposed));

    // Accepted: the file at the chosen place, with the byte-order mark.
    clickItem(find(QStringLiteral("exportCsv")));
    dialog = shownExportDialog();
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "accept");
    QFile file(proposed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(find(QStringLiteral("exportErrorBanner"))->isVisible());
}

// A task whose name is longer than the picker is cut with "…", and its client still shows whole after it.
TEST_F(ReportsWindowTest, TheTaskPickerCutsALongNameWithAnEllipsisAndKeepsItsClient) {
    TaskRef task = clientTask(QStringLiteral("largo"), QStringLiteral("Acme"));
    task.name =
        QStringLiteral("Preparar la documentación completa de la migración del servidor de facturación "
                       "al nuevo centro de datos de la empresa");
    const TimeEntry entry = entryOf(task, madrid(2026, 3, 4, 8, 0), madrid(2026, 3, 4, 8, 30));
    rig.add(entry);
    open();
    settle();
    presenter->editEntry(entry.id.toString(QUuid::WithoutBraces));
    settle();
    QQuickItem* picker = find(QStringLiteral("editorTask"));
    ASSERT_NE(picker, nullptr);
    auto* head = picker->findChild<QQuickItem*>(QStringLiteral("dropDownHead"));
    auto* tail = picker->findChild<QQuickItem*>(QStringLiteral("dropDownTail"));
    ASSERT_TRUE(head && tail);
    EXPECT_TRUE(head->property("text").toString().startsWith(QStringLiteral("Preparar la documentación")));
    EXPECT_TRUE(head->property("truncated").toBool());
    EXPECT_EQ(tail->property("text").toString(), QStringLiteral(" — Acme"));
    EXPECT_FALSE(tail->property("truncated").toBool());
    EXPECT_LE(tail->mapToItem(picker, QPointF(tail->width(), 0)).x(), picker->width());
}

// Whatever the system's locale (LANG=C writes "18 Dec 2026"), the dialog's dates and sizes read in Spanish
// as the rest of it does.
TEST_F(ReportsWindowTest, TheSaveDialogsDatesAndSizesReadInSpanish) {
    open();
    settle();
    QFile earlier(rig.folder.filePath(QStringLiteral("diciembre.csv")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(QByteArray(2500, 'x'));
    earlier.close();
    const QDateTime modified(QDate(2026, 12, 18), QTime(14, 5));
    ASSERT_TRUE(earlier.open(QIODevice::Append));
    ASSERT_TRUE(earlier.setFileTime(modified, QFileDevice::FileModificationTime));
    earlier.close();

    clickItem(find(QStringLiteral("exportCsv")));
    QPointer<QFileDialog> dialog = shownExportDialog();
    ASSERT_NE(dialog, nullptr);
    auto* tree = dialog->findChild<QTreeView*>();
    ASSERT_NE(tree, nullptr);
    const QAbstractItemModel* files = tree->model();
    int row = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int at = 0; at < files->rowCount(tree->rootIndex()); ++at) {
                if (files->index(at, 0, tree->rootIndex()).data().toString() ==
                    QLatin1String("diciembre.csv")) {
                    row = at;
                }
            }
            return row >= 0;
        },
        5000));
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QString date = files->index(row, 3, tree->rootIndex()).data().toString();
    EXPECT_EQ(date, spanish.toString(modified, QLocale::ShortFormat));
    EXPECT_FALSE(date.contains(QStringLiteral("Dec")));
    EXPECT_EQ(files->index(row, 1, tree->rootIndex()).data().toString(), spanish.formattedDataSize(2500));
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A home without a documents folder (no user-dirs.dirs: Qt still names ~/Documents).
struct ReportsWindowWithoutDocumentsTest : ReportsWindowTest {
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        windows.setContent(WindowManager::Kind::reports, [this](QQuickView& window) {
            ReportsContext context = rig.context();
            context.documentsFolder = QDir(home.path()).filePath(QStringLiteral("Documents"));
            presenter = loadReportsWindow(window, context);
        });
    }
    void TearDown() override {
        ReportsWindowTest::TearDown();
        qputenv("HOME", savedHome);
    }

    QTemporaryDir home;
    QByteArray savedHome;
};

TEST_F(ReportsWindowWithoutDocumentsTest, TheDialogProposesTheHomeFolderAndAcceptingWrites) {
    open();
    settle();
    clickItem(find(QStringLiteral("exportCsv")));
    QPointer<QFileDialog> dialog = shownExportDialog();
    ASSERT_NE(dialog, nullptr);
    const QString proposed =
        QDir(home.path()).filePath(QStringLiteral("Tavrilon 2026-03-02 a 2026-03-08.csv"));
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(home.path()).absolutePath());
    EXPECT_EQ(dialog->selectedFiles(), QStringList{proposed});
    QMetaObject::invokeMethod(dialog, "accept");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QFile::exists(proposed));
    EXPECT_FALSE(find(QStringLiteral("exportErrorBanner"))->isVisible());

    // Once the documents folder is there, the next export starts in it.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    clickItem(find(QStringLiteral("exportCsv")));
    dialog = shownExportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(home.path()).filePath(QStringLiteral("Documents")));
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ReportsWindowTest, TheEntriesCardTitleIsNotCoveredByTheFirstDay) {
    QQuickView* window = open();
    settle();
    QQuickItem* title = find(QStringLiteral("entriesCardTitle"));
    reveal(title);
    QQuickItem* firstDay = nullptr;
    for (QQuickItem* header : rows(QStringLiteral("dayHeader"))) {
        if (header->isVisible() &&
            (!firstDay || header->mapToScene({0, 0}).y() < firstDay->mapToScene({0, 0}).y())) {
            firstDay = header;
        }
    }
    ASSERT_NE(firstDay, nullptr);
    const qreal titleBottom = title->mapToScene({0, title->height()}).y();
    EXPECT_GE(firstDay->mapToScene({0, 0}).y(), titleBottom - 0.5)
        << "the first day's row paints over the bottom of \"Registros\"";
    grabToPng(window, QStringLiteral("reports-entries-title"));
}

TEST_F(ReportsWindowTest, TheToolbarFitsTheSmallestWindowWithTheCustomDates) {
    QQuickView* window = open();
    settle();
    presenter->setPeriodIndex(static_cast<int>(presenter->periodLabels().size()) - 1);
    ASSERT_TRUE(presenter->isCustom());

    struct Case {
        QSize size;
        bool words;
    };
    for (const Case& c : {Case{window->minimumSize(), false}, Case{QSize(1400, 800), true}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        window->resize(c.size);
        settle();
        ASSERT_EQ(window->width(), c.size.width());
        for (const char* name :
             {"periodPicker", "customStart", "customEnd", "levelPicker", "addEntry", "exportCsv"}) {
            QQuickItem* item = find(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr);
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_LE(box.right(), window->width() + 0.5) << name << " goes past the window's edge";
        }
        EXPECT_LE(find(QStringLiteral("reportsBody"))->width(), window->width() + 0.5);
        for (const char* name : {"addEntry", "exportCsv"}) {
            QQuickItem* button = find(QString::fromLatin1(name));
            const bool iconOnly = button->property("display").toInt() == 0; // AbstractButton.IconOnly
            EXPECT_EQ(iconOnly, !c.words) << name;
        }
        // With only its icon the button still says what it does.
        EXPECT_EQ(hoverForHelp(find(QStringLiteral("exportCsv"))),
                  QStringLiteral("Exportar los registros del periodo a CSV"));
    }
    grabToPng(window, QStringLiteral("reports-toolbar-wide"));
}

TEST_F(ReportsWindowTest, TheToolbarKeepsItsWordsWhenTheWindowReopensWide) {
    QQuickView* window = open();
    settle();
    // As wide as the test screen (800x800) holds, the window manager's frame included: room for the words.
    window->resize(790, 700);
    settle();
    rig.tick(1); // the frame is saved a moment after the resize
    for (int reopening = 0; reopening < 2; ++reopening) {
        SCOPED_TRACE(reopening);
        pressKey(window, Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(windows.window(WindowManager::Kind::reports), nullptr);
        window = open();
        // As the first frame shows it, before anything else happens.
        ASSERT_TRUE(waitForFrame(window));
        ASSERT_EQ(window->width(), 790);
        for (const char* name : {"addEntry", "exportCsv"}) {
            QQuickItem* button = find(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            EXPECT_NE(button->property("display").toInt(), 0) << name << " shows only its icon";
            EXPECT_GE(button->width() + 0.5, button->implicitWidth())
                << name << " is narrower than its words";
            EXPECT_GT(button->width(), 60) << name;
        }
        grabToPng(window, QStringLiteral("reports-toolbar-reopened-wide"));
    }
}

// Turns the mouse wheel over the item, as a user scrolling, and waits for the list to stop.
void turnWheel(QQuickItem* item, int notches) {
    QQuickWindow* window = item->window();
    const QPointF at = item->mapToScene({item->width() / 2, item->height() / 2});
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Spaced out in time, as a hand turns it.
        static ulong timestamp = 0;
        timestamp += 200;
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(window, &event);
    }
    EXPECT_TRUE(QTest::qWaitFor([item] { return !item->property("moving").toBool(); }, 2000));
}

TEST_F(ReportsWindowTest, AWindowScrolledBackToItsTopStaysThereWhenThePeriodChanges) {
    // A fourth client earlier in the month: the month's cards are taller than the week's.
    TaskRef delta = clientTask(QStringLiteral("delta"), QStringLiteral("Delta"));
    rig.add(entryOf(delta, madrid(2026, 3, 1, 10, 0), madrid(2026, 3, 1, 12, 0)));
    QQuickView* window = open();
    settle();
    QQuickItem* body = find(QStringLiteral("reportsBody"));
    QQuickItem* tiles = find(QStringLiteral("tiles"));
    const qreal tilesTop = tiles->mapToItem(body, {0, 0}).y();

    turnWheel(body, -3);
    EXPECT_FALSE(body->property("atYBeginning").toBool());
    turnWheel(body, 30);
    ASSERT_TRUE(body->property("atYBeginning").toBool());
    const qreal clientCardHeight = find(QStringLiteral("clientCard"))->height();

    presenter->setPeriodIndex(static_cast<int>(ReportPeriod::thisMonth));
    settle();
    ASSERT_GT(find(QStringLiteral("clientCard"))->height(), clientCardHeight);
    EXPECT_NEAR(tiles->mapToItem(body, {0, 0}).y(), tilesTop, 0.5) << "the tiles' top went out of view";
    grabToPng(window, QStringLiteral("reports-month-after-scrolling"));
}

TEST_F(ReportsWindowTest, AHiddenWindowDoesNoWork) {
    rig.tracker.start(clientTask(QStringLiteral("web"), QStringLiteral("Acme")), EntryOrigin::menuBar,
                      ChangeCause::local, madrid(2026, 3, 4, 9, 30));
    QQuickView* window = open();
    settle();
    ASSERT_TRUE(presenter->isActive());
    window->hide();
    EXPECT_FALSE(presenter->isActive());
    QSignalSpy refreshes(presenter, &ReportsPresenter::refreshed);
    rig.tick(30);
    EXPECT_EQ(refreshes.count(), 0);
    window->show();
    EXPECT_TRUE(presenter->isActive());
    EXPECT_EQ(refreshes.count(), 1);
}

TEST_F(ReportsWindowTest, ATickThatChangesNothingShownDrawsNothing) {
    // Started on a whole minute: its figures and its row turn at whole minutes of the clock.
    rig.tracker.start(clientTask(QStringLiteral("web"), QStringLiteral("Acme")), EntryOrigin::menuBar,
                      ChangeCause::local, madrid(2026, 3, 4, 9, 30));
    QQuickView* window = open();
    settle();
    QSignalSpy frames(window, &QQuickWindow::afterRendering);
    const QString total = rows(QStringLiteral("tileValue")).at(0)->property("text").toString();
    // Seconds within the minute: every figure reads as it did, so nothing is drawn again.
    for (int second = 0; second < 5; ++second) {
        rig.tick(1);
        QTest::qWait(50);
    }
    EXPECT_EQ(frames.count(), 0) << "the window drew a frame for a tick that changed nothing it shows";
    EXPECT_EQ(rows(QStringLiteral("tileValue")).at(0)->property("text").toString(), total);

    // The minute turns: the figures move on, and the window draws them.
    rig.tick(60);
    settle();
    EXPECT_GT(frames.count(), 0);
    EXPECT_NE(rows(QStringLiteral("tileValue")).at(0)->property("text").toString(), total);
}

// The control the keyboard stands on: the focused item, or its nearest named ancestor.
QString focusedControl(QQuickWindow* window) {
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty()) {
            return item->objectName();
        }
    }
    return {};
}

// From the export button on, presses Tab until an entry row has the keyboard (past the legend and the daily
// chart), as a user walks the window.
void tabToEntries(QQuickWindow* window) {
    findItem(window, QStringLiteral("exportCsv"))->forceActiveFocus(Qt::TabFocusReason);
    for (int presses = 0; presses < 8 && focusedControl(window) != QStringLiteral("entryRow"); ++presses) {
        pressKey(window, Qt::Key_Tab);
    }
}

// How many pixels around the item (a band 4 px wide on either side of its edge) change by 3:1 or more
// between the two pictures: a focus ring drawn in one and not in the other.
int ringPixels(const QImage& focused, const QImage& unfocused, QQuickItem* item) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect outer = box.toAlignedRect().adjusted(-4, -4, 4, 4);
    const QRect inner = box.toAlignedRect().adjusted(4, 4, -4, -4);
    const qreal ratio = focused.devicePixelRatio();
    int changed = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (inner.contains(x, y)) {
                continue;
            }
            const QPoint at(qRound(x * ratio), qRound(y * ratio));
            if (!focused.rect().contains(at)) {
                continue;
            }
            if (Design::contrastRatio(focused.pixelColor(at), unfocused.pixelColor(at)) >= 3.0) {
                ++changed;
            }
        }
    }
    return changed;
}

// Thirteen tasks: the task card folds its list and shows its toggle.
void addTasksUpToThirteen(ReportsRig& rig) {
    for (int i = 0; i < 9; ++i) {
        rig.add(entryOf(clientTask(QStringLiteral("extra%1").arg(i), QStringLiteral("Acme")),
                        madrid(2026, 3, 4, 6, i * 5), madrid(2026, 3, 4, 6, i * 5 + 3)));
    }
}

TEST_F(ReportsWindowTest, TabReachesEveryControlOnceWithAVisibleRing) {
    addTasksUpToThirteen(rig);
    QQuickView* window = open();
    window->resize(1000, 700);
    settle();
    find(QStringLiteral("periodPicker"))->forceActiveFocus(Qt::TabFocusReason);
    settle();

    // One stop per control, one per group (the chosen level, the legend's first row, the rows' first entry),
    // in reading order, and round again.
    QStringList stops{focusedControl(window)};
    for (int press = 0; press < 20; ++press) {
        pressKey(window, Qt::Key_Tab);
        settle();
        const QString stop = focusedControl(window);
        if (stop == stops.first()) {
            break;
        }
        stops.append(stop);
    }
    EXPECT_EQ(stops, (QStringList{"periodPicker", "level-1", "addEntry", "exportCsv", "clientLegendRow",
                                  "taskBreakdownToggle", "dailyChart", "entryRow"}));
    // Backwards the same way.
    pressKey(window, Qt::Key_Backtab);
    settle();
    EXPECT_EQ(focusedControl(window), QStringLiteral("entryRow"));

    // Every stop draws its ring, in view, standing out from what the same place shows without it.
    for (const QString& stop : std::as_const(stops)) {
        SCOPED_TRACE(stop.toStdString());
        find(QStringLiteral("periodPicker"))->forceActiveFocus(Qt::TabFocusReason);
        settle();
        while (focusedControl(window) != stop) {
            pressKey(window, Qt::Key_Tab);
        }
        settle();
        QQuickItem* control = window->activeFocusItem();
        while (control && control->objectName() != stop) {
            control = control->parentItem();
        }
        ASSERT_NE(control, nullptr);
        const QRectF box = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        EXPECT_GE(box.top(), 0);
        EXPECT_LE(box.bottom(), window->height());
        const QImage focused = grabWindow(window);
        // The keyboard elsewhere, the view left where it is.
        find(stop == QStringLiteral("periodPicker") ? QStringLiteral("addEntry")
                                                    : QStringLiteral("periodPicker"))
            ->forceActiveFocus(Qt::TabFocusReason);
        settle();
        const QImage unfocused = grabWindow(window);
        EXPECT_GE(ringPixels(focused, unfocused, control), control->width() + control->height())
            << "no visible ring around " << stop.toStdString();
    }
}

TEST_F(ReportsWindowTest, ArrowsMoveInsideEachGroupAndReturnOrSpaceActs) {
    QQuickView* window = open();
    settle();
    // "Agrupar por": the arrows walk the segments, Space and Return choose.
    find(QStringLiteral("level-1"))->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Right);
    EXPECT_EQ(focusedControl(window), QStringLiteral("level-2"));
    EXPECT_EQ(presenter->levelIndex(), 1) << "moving along the segments chose one";
    pressKey(window, Qt::Key_Space);
    EXPECT_EQ(rig.settings.clientLevel(), ClientLevel::list);
    pressKey(window, Qt::Key_Left);
    pressKey(window, Qt::Key_Left);
    EXPECT_EQ(focusedControl(window), QStringLiteral("level-0"));
    pressKey(window, Qt::Key_Return);
    EXPECT_EQ(rig.settings.clientLevel(), ClientLevel::space);
    // A click on the chosen segment leaves it chosen.
    clickItem(find(QStringLiteral("level-0")));
    EXPECT_TRUE(find(QStringLiteral("level-0"))->property("checked").toBool());
    presenter->setLevelIndex(1);
    settle();

    // The legend: the arrows walk the clients, Space selects one and Return clears it.
    const QList<QQuickItem*> legend = rows(QStringLiteral("clientLegendRow"));
    ASSERT_EQ(legend.size(), 3);
    legend.at(0)->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Down);
    EXPECT_TRUE(legend.at(1)->hasActiveFocus());
    pressKey(window, Qt::Key_Space);
    settle();
    ASSERT_TRUE(presenter->selectedClient().has_value());
    EXPECT_EQ(legend.at(1)->property("text").toString(), presenter->selectedClientName().value_or(QString()));
    pressKey(window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(presenter->selectedClient().has_value());
    pressKey(window, Qt::Key_Up);
    EXPECT_TRUE(legend.at(0)->hasActiveFocus());
}

TEST_F(ReportsWindowTest, TheTaskListsToggleUnfoldsByKeyboard) {
    addTasksUpToThirteen(rig);
    QQuickView* window = open();
    settle();
    QQuickItem* toggle = find(QStringLiteral("taskBreakdownToggle"));
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_EQ(rows(QStringLiteral("taskBreakdownRow")).size(), 12);
    toggle->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(rows(QStringLiteral("taskBreakdownRow")).size(), 13);
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Mostrar menos"));
    pressKey(window, Qt::Key_Space);
    settle();
    EXPECT_EQ(rows(QStringLiteral("taskBreakdownRow")).size(), 12);
}

TEST_F(ReportsWindowTest, EntryRowsByKeyboardEditDeleteAndOpenTheirMenu) {
    QQuickView* window = open();
    window->resize(1000, 600);
    settle();
    // Past the legend and the chart, on the first entry: the rows are built though they were out of view, and
    // scroll in.
    tabToEntries(window);
    settle();
    ASSERT_EQ(focusedControl(window), QStringLiteral("entryRow"));
    QQuickItem* row = window->activeFocusItem();
    const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), window->height());
    // Newest first: Wednesday's notes, then Tuesday's two entries (past Tuesday's header).
    EXPECT_EQ(row->property("taskName").toString(), QStringLiteral("Notas de la semana"));
    pressKey(window, Qt::Key_Down);
    settle();
    row = window->activeFocusItem();
    ASSERT_EQ(focusedControl(window), QStringLiteral("entryRow"));
    const QString second = row->property("taskName").toString();
    EXPECT_NE(second, QStringLiteral("Notas de la semana"));
    pressKey(window, Qt::Key_Up);
    EXPECT_EQ(window->activeFocusItem()->property("taskName").toString(),
              QStringLiteral("Notas de la semana"));

    // Return edits it; Escape leaves the editor.
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    EXPECT_EQ(presenter->editor()->property("isNew").toBool(), false);
    pressKey(window, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(presenter->isEditorOpen());

    // The menu opens from the keyboard, with the Menu key or Shift+F10.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
        SCOPED_TRACE(key);
        tabToEntries(window);
        ASSERT_EQ(focusedControl(window), QStringLiteral("entryRow"));
        pressKey(window, key, modifiers);
        settle();
        ASSERT_NE(shownItem(QStringLiteral("menuEdit")), nullptr);
        pressKey(window, Qt::Key_Escape);
        settle();
        EXPECT_EQ(shownItem(QStringLiteral("menuEdit")), nullptr);
    }

    // Delete deletes it as the menu's "Eliminar" does, and the keyboard stays on the entries.
    tabToEntries(window);
    ASSERT_EQ(window->activeFocusItem()->property("taskName").toString(),
              QStringLiteral("Notas de la semana"));
    pressKey(window, Qt::Key_Delete);
    settle();
    EXPECT_EQ(rig.store.entries().size(), 4);
    for (const TimeEntry& entry : rig.store.entries()) {
        EXPECT_NE(entry.task.name, QStringLiteral("Notas de la semana"));
    }
    ASSERT_EQ(focusedControl(window), QStringLiteral("entryRow"));
    EXPECT_EQ(window->activeFocusItem()->property("taskName").toString(), second);
}

// Asks the item for an action through the accessibility layer, as the accessibility bus hands it over.
bool act(QQuickItem* item, const QString& action) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    if (!accessible || !accessible->actionInterface() ||
        !accessible->actionInterface()->actionNames().contains(action)) {
        return false;
    }
    accessible->actionInterface()->doAction(action);
    return true;
}

// Every node of the accessibility tree under the interface, depth first.
void collectNodes(QAccessibleInterface* node, QList<QAccessibleInterface*>& nodes, int depth = 0) {
    if (!node || depth > 60) {
        return;
    }
    nodes.append(node);
    for (int i = 0; i < node->childCount(); ++i) {
        collectNodes(node->child(i), nodes, depth + 1);
    }
}

struct AccessibleReportsWindowTest : ReportsWindowTest {
    void SetUp() override {
        ReportsWindowTest::SetUp();
        QAccessible::setActive(true);
    }
    void TearDown() override {
        QAccessible::setActive(false);
        ReportsWindowTest::TearDown();
    }
};

TEST_F(AccessibleReportsWindowTest, ToggleAndPressDoWhatAClickDoesOnEveryTogglingControl) {
    open();
    settle();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();
    struct Case {
        const char* segment;
        QString action;
        ClientLevel level;
    };
    for (const Case& c :
         {Case{"level-2", toggle, ClientLevel::list}, Case{"level-0", press, ClientLevel::space},
          Case{"level-1", toggle, ClientLevel::folder}}) {
        SCOPED_TRACE(c.segment);
        QQuickItem* segment = find(QString::fromLatin1(c.segment));
        ASSERT_TRUE(act(segment, c.action));
        settle();
        EXPECT_EQ(rig.settings.clientLevel(), c.level);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(segment);
        EXPECT_TRUE(accessible->state().checkable);
        EXPECT_TRUE(accessible->state().checked);
        EXPECT_EQ(accessible->text(QAccessible::Name), segment->property("text").toString());
    }
    // Toggling the chosen segment again leaves it chosen, as a click does.
    ASSERT_TRUE(act(find(QStringLiteral("level-1")), toggle));
    EXPECT_EQ(rig.settings.clientLevel(), ClientLevel::folder);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(find(QStringLiteral("level-1")))->state().checked);

    // A legend row selects its client and clears it again.
    QQuickItem* row = rows(QStringLiteral("clientLegendRow")).at(1);
    ASSERT_TRUE(act(row, toggle));
    settle();
    ASSERT_TRUE(presenter->selectedClient().has_value());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->state().checked);
    ASSERT_TRUE(act(row, press));
    settle();
    EXPECT_FALSE(presenter->selectedClient().has_value());
}

TEST_F(AccessibleReportsWindowTest, WhatIsNotOnScreenIsNotInTheTree) {
    QQuickView* window = open();
    settle();
    QList<QAccessibleInterface*> nodes;
    collectNodes(QAccessible::queryAccessibleInterface(window), nodes);
    ASSERT_GT(nodes.size(), 10);
    QStringList buttons;
    for (QAccessibleInterface* node : std::as_const(nodes)) {
        if (node->role() == QAccessible::Button) {
            buttons.append(node->text(QAccessible::Name));
        }
        EXPECT_FALSE(node->state().invisible)
            << "hidden in the tree: " << node->text(QAccessible::Name).toStdString() << " (role "
            << node->role() << ")";
    }
    // The two actions once each; no close button while no error shows.
    EXPECT_EQ(buttons.count(QStringLiteral("Añadir registro")), 1);
    EXPECT_EQ(buttons.count(QStringLiteral("Exportar CSV")), 1);
    EXPECT_EQ(buttons.count(QStringLiteral("Cerrar")), 0);
}

// Qt's own Spanish texts, as the program loads them at start; once per test program.
void loadSpanishOnce() {
    static bool loaded = false;
    if (!loaded) {
        loadQtTranslations(*QCoreApplication::instance());
        loaded = true;
    }
}

// Every text of the dialog a user reads: labels, buttons and their help, choices, the columns' headers and
// the rows' type column.
QStringList dialogTexts(QFileDialog* dialog) {
    QStringList texts{dialog->windowTitle()};
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(dialog)) {
            continue;
        }
        texts.append(widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts.append(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts.append(button->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts.append(combo->itemText(i));
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QAbstractItemModel* model = view->model();
            const QModelIndex root = view->rootIndex();
            for (int column = 0; column < model->columnCount(root); ++column) {
                texts.append(model->headerData(column, Qt::Horizontal).toString());
            }
            for (int row = 0; row < model->rowCount(root); ++row) {
                for (int column = 0; column < model->columnCount(root); ++column) {
                    if (column != 1 && column != 3) { // sizes and dates are figures
                        texts.append(model->index(row, column, root).data().toString());
                    }
                }
            }
        }
    }
    texts.removeAll(QString());
    return texts;
}

TEST_F(ReportsWindowTest, TheSaveDialogSpeaksSpanishAndShowsEveryHeaderWhole) {
    loadSpanishOnce();
    ASSERT_TRUE(QDir(rig.folder.path()).mkdir(QStringLiteral("Informes")));
    QFile old(rig.folder.filePath(QStringLiteral("viejo.csv")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    open();
    settle();
    clickItem(find(QStringLiteral("exportCsv")));
    QPointer<QFileDialog> dialog = shownExportDialog();
    ASSERT_NE(dialog, nullptr);
    auto* tree = dialog->findChild<QTreeView*>();
    ASSERT_NE(tree, nullptr);
    // The folder is read in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) >= 2; }, 5000));
    QTest::qWait(50);

    const QStringList texts = dialogTexts(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("Carpeta"))) << texts.join(u" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Archivo CSV"))) << texts.join(u" | ").toStdString();
    const QStringList english{"Folder",  "File",     "Files",     "Look",    "Save",     "Cancel",   "Open",
                              "Name",    "Size",     "Type",      "Kind",    "Date",     "Modified", "Back",
                              "Forward", "Parent",   "Directory", "Create",  "New",      "List",     "Detail",
                              "View",    "Computer", "Drive",     "Unknown", "document", "Alias",    "of"};
    for (const QString& text : texts) {
        for (const QString& word :
             text.split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts)) {
            EXPECT_FALSE(english.contains(word)) << "\"" << text.toStdString() << "\" is not Spanish";
        }
    }

    // Every column's header whole, and all of them inside the view, at the size the dialog opens with.
    QHeaderView* header = tree->header();
    int columns = 0;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) {
            continue;
        }
        const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
        SCOPED_TRACE(title.toStdString());
        EXPECT_GE(header->sectionSize(section), header->fontMetrics().horizontalAdvance(title) + 8);
        columns += header->sectionSize(section);
    }
    EXPECT_LE(columns, tree->viewport()->width());
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A desktop's file dialog portal, on a connection of its own to the session bus: it records what it was
// asked and answers as a user choosing a file, cancelling, or as a portal that cannot show its dialog.
class FakeFileChooserPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    explicit FakeFileChooserPortal(QDBusConnection bus)
        : m_bus(std::move(bus)) {}

    bool publish() {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(PortalFileChooser::service);
    }

    QVariantMap options;
    QString title;
    QString parentWindow;
    // The answer to give: 0 with the file, 1 cancelled, 2 failed.
    uint response = 0;
    QString file;

public slots:
    QDBusObjectPath SaveFile(const QString& parent, const QString& dialogTitle, const QVariantMap& given,
                             const QDBusMessage& message) {
        parentWindow = parent;
        title = dialogTitle;
        options = given;
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, given.value(QStringLiteral("handle_token")).toString());
        // Answered a moment later, as the user chooses.
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            QVariantMap results;
            if (response == 0) {
                results.insert(QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(file).toString()});
            }
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

// The portal runs on a bus of the test's own: on the session bus every other window test running beside
// this one would find it too.
struct PortalReportsWindowTest : ReportsWindowTest {
    void SetUp() override {
        if (bus.address().isEmpty()) {
            GTEST_SKIP() << "no dbus-daemon to run a bus of the test's own";
        }
        desktopBus = bus.connect(QStringLiteral("reportsWindow"));
        ReportsWindowTest::SetUp();
        ASSERT_TRUE(portal.publish()) << "the portal's name is taken on this bus";
    }

    PrivateDBus bus;
    FakeFileChooserPortal portal{bus.connect(QStringLiteral("fakePortal"))};
};

TEST_F(PortalReportsWindowTest, TheDesktopsOwnDialogIsUsedWhereItsPortalRuns) {
    open();
    settle();
    const QString chosen = rig.folder.filePath(QStringLiteral("elegido.csv"));
    portal.file = chosen;
    clickItem(find(QStringLiteral("exportCsv")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(chosen); }, 5000));
    EXPECT_EQ(shownExportDialog(), nullptr) << "our own dialog came up beside the desktop's";
    EXPECT_EQ(portal.title, QStringLiteral("Exportar CSV"));
    EXPECT_EQ(portal.options.value(QStringLiteral("current_name")).toString(),
              QStringLiteral("Tavrilon 2026-03-02 a 2026-03-08.csv"));
    EXPECT_EQ(portal.options.value(QStringLiteral("current_folder")).toByteArray(),
              QFile::encodeName(QDir(rig.folder.path()).absolutePath()) + '\0');
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF"));

    // Cancelled in the desktop's dialog: nothing written, nothing else shown.
    QFile::remove(chosen);
    portal.response = 1;
    QSignalSpy asked(presenter, &ReportsPresenter::exportFileWanted);
    clickItem(find(QStringLiteral("exportCsv")));
    ASSERT_EQ(asked.count(), 1);
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(shownExportDialog(), nullptr);

    // A portal that cannot show its dialog: ours comes instead.
    portal.response = 2;
    clickItem(find(QStringLiteral("exportCsv")));
    ASSERT_TRUE(QTest::qWaitFor([] { return shownExportDialog() != nullptr; }, 5000));
    shownExportDialog()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the real composition root runs on in these tests: a manual clock on a Wednesday morning in Madrid,
// stand-ins for the keyring, the idle time and the sound, and its files in that folder.
AppEnvironment::Platform platformIn(const QTemporaryDir& folder) {
    auto clock = std::make_shared<ManualClock>(madrid(2026, 3, 4, 10, 0));
    AppEnvironment::Platform platform;
    platform.clock = clock;
    platform.scheduler = std::make_shared<ManualScheduler>(*clock);
    platform.calendar = &madridCalendar;
    platform.keychain = std::make_shared<InMemoryKeychain>();
    platform.idleTime = std::make_shared<FakeIdleTimeSource>();
    platform.sound = std::make_shared<SilentSound>();
    platform.defaultsPath = folder.filePath(QStringLiteral("config/defaults.json"));
    platform.supportDirectory = folder.filePath(QStringLiteral("support"));
    platform.grabHotKey = false;
    return platform;
}

// The status item's menu opens the reports window of the real composition root.
TEST(ReportsFromTheStatusMenuTest, InformesOpensTheReportsWindow) {
    QmlWarningRecorder warnings;
    QTemporaryDir folder;
    const AppEnvironment::Platform platform = platformIn(folder);
    {
        AppEnvironment env(platform);
        QMenu menu;
        env.statusActions().fillContextMenu(menu);
        QAction* reports = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->text().startsWith(QStringLiteral("Informes"))) {
                reports = action;
            }
        }
        ASSERT_NE(reports, nullptr);
        reports->trigger();
        QQuickView* window = env.windows().window(WindowManager::Kind::reports);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* presenter = window->findChild<ReportsPresenter*>(QStringLiteral("reportsPresenter"));
        ASSERT_NE(presenter, nullptr);
        EXPECT_TRUE(presenter->isActive());
        EXPECT_NE(findItem(window, QStringLiteral("reportsToolbar")), nullptr);
        EXPECT_TRUE(findItem(window, QStringLiteral("emptyState"))->isVisible());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    expectNoQmlWarnings(warnings);
}

// Takes the links the program hands to the system instead of the browser.
class LinkCatcher final : public QObject {
    Q_OBJECT
public:
    LinkCatcher() {
        for (const QString& scheme : schemes()) {
            QDesktopServices::setUrlHandler(scheme, this, "take");
        }
    }
    ~LinkCatcher() override {
        for (const QString& scheme : schemes()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    QList<QUrl> taken;

public slots:
    void take(const QUrl& link) { taken.append(link); }

private:
    static QStringList schemes() {
        return {QStringLiteral("https"), QStringLiteral("http"),
                QString::fromLatin1(ClickUpLinks::kDesktopScheme)};
    }
};

TEST(ReportsFromTheStatusMenuTest, AnEntrysTaskOpensWhereTheUserSeesIt) {
    QTemporaryDir folder;
    const AppEnvironment::Platform platform = platformIn(folder);
    AppEnvironment env(platform);
    const TaskRef task = clientTask(QStringLiteral("86abc"), QStringLiteral("Acme"));
    const QDateTime now = env.clock().now();
    env.tracker().start(task, EntryOrigin::menuBar, ChangeCause::local, now.addSecs(-600));
    env.tracker().stop(now, ChangeCause::local);
    ASSERT_EQ(env.store().entries().size(), 1);
    const QString entryId = env.store().entries().first().id.toString(QUuid::WithoutBraces);

    LinkCatcher links;
    QQuickView* window = env.windows().showReports();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* presenter = window->findChild<ReportsPresenter*>(QStringLiteral("reportsPresenter"));
    ASSERT_NE(presenter, nullptr);
    presenter->openTask(entryId);
    ASSERT_EQ(links.taken.size(), 1);
    EXPECT_EQ(std::optional<QUrl>(links.taken.first()), ClickUpLinks().linkFor(task));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The threads of this process named so (each QML engine keeps one loader thread, "QQmlThread").
int threadsNamed(const QByteArray& name) {
    int count = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            ++count;
        }
    }
    return count;
}

// An open reports window costs no thread: it is built in the panel's QML engine, not in one of its own.
TEST(ReportsFromTheStatusMenuTest, TheWindowStartsNoThreadOfItsOwn) {
    QTemporaryDir folder;
    const AppEnvironment::Platform platform = platformIn(folder);
    AppEnvironment env(platform);
    env.statusActions().mainPanel().warmUp();
    const int before = threadsNamed("QQmlThread");
    QQuickView* window = env.windows().showReports();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->engine(), &env.statusActions().mainPanel().engine());
    EXPECT_EQ(threadsNamed("QQmlThread"), before);
    QQuickView* settings = env.windows().showSettings();
    EXPECT_EQ(settings->engine(), window->engine());
    settings->close();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

#include "ReportsWindowTest.moc"

// Qt tells a changed description to screen readers (an offscreen test sees no event; the accessibility
// bus tests hear it): the picker's description is the choice it shows.
TEST_F(AccessibleReportsWindowTest, ThePeriodPickerReadsAsWhatItSetsAndTheChoiceItShows) {
    QQuickView* window = open();
    settle();
    QQuickItem* period = find(QStringLiteral("periodPicker"));
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(period);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->text(QAccessible::Name), QStringLiteral("Periodo"));
    EXPECT_EQ(picker->text(QAccessible::Description), QStringLiteral("Esta semana"));
    period->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Space);
    settle();
    pressKey(window, Qt::Key_Down);
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_EQ(presenter->periodIndex(), 3);
    EXPECT_EQ(picker->text(QAccessible::Description), QStringLiteral("Semana pasada"));
}

TEST_F(AccessibleReportsWindowTest, AnExportErrorIsAnAlertReadOutAndClosingItKeepsTheKeyboard) {
    QQuickView* window = open();
    settle();
    QFile blocker(rig.folder.filePath(QStringLiteral("bloqueo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(presenter->exportToPath(rig.folder.filePath(QStringLiteral("bloqueo/informe.csv"))));
    settle();
    QQuickItem* error = find(QStringLiteral("exportErrorText"));
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(error);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_TRUE(alert->text(QAccessible::Name).startsWith(QStringLiteral("No se pudo exportar el CSV: ")))
        << alert->text(QAccessible::Name).toStdString();

    // "Cerrar" by keyboard: the banner goes and the keyboard stays in the toolbar, on the export, ring shown.
    QQuickItem* close = find(QStringLiteral("dismissExportError"));
    close->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Space);
    settle();
    EXPECT_FALSE(find(QStringLiteral("exportErrorBanner"))->isVisible());
    EXPECT_EQ(focusedControl(window), QStringLiteral("exportCsv"));
    EXPECT_TRUE(find(QStringLiteral("exportCsv"))->property("visualFocus").toBool());
}

TEST_F(AccessibleReportsWindowTest, EntryRowsSayTheirDayAndAHiddenChartIsNotInTheTree) {
    QQuickView* window = open();
    settle();
    // Each row, read alone, says the day its header says.
    const QList<QQuickItem*> entries = rows(QStringLiteral("entryRow"));
    ASSERT_FALSE(entries.isEmpty());
    for (QQuickItem* row : entries) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(accessible, nullptr);
        const QString day = row->property("dayTitle").toString();
        EXPECT_FALSE(day.isEmpty());
        EXPECT_TRUE(
            accessible->text(QAccessible::Name).contains(QStringLiteral(", ") + day + QStringLiteral(", ")))
            << accessible->text(QAccessible::Name).toStdString();
    }

    // The week's chart is a stop of its own that reads as its summary; a day's has none and is not in
    // the tree at all.
    auto charts = [&] {
        QList<QAccessibleInterface*> nodes;
        collectNodes(QAccessible::queryAccessibleInterface(window), nodes);
        QList<QAccessibleInterface*> found;
        for (QAccessibleInterface* node : std::as_const(nodes)) {
            if (node->role() == QAccessible::Chart) {
                found.append(node);
            }
        }
        return found;
    };
    const QList<QAccessibleInterface*> week = charts();
    ASSERT_EQ(week.size(), 1);
    EXPECT_EQ(week.first()->text(QAccessible::Name), QStringLiteral("Horas por día"));
    EXPECT_FALSE(week.first()->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(week.first()->state().focusable);
    for (const int today : {0, 1}) {
        SCOPED_TRACE(today);
        presenter->setPeriodIndex(today);
        settle();
        EXPECT_TRUE(charts().isEmpty());
        QList<QAccessibleInterface*> nodes;
        collectNodes(QAccessible::queryAccessibleInterface(window), nodes);
        for (QAccessibleInterface* node : std::as_const(nodes)) {
            EXPECT_FALSE(node->state().invisible)
                << "hidden in the tree: " << node->text(QAccessible::Name).toStdString();
        }
    }
}

TEST_F(AccessibleReportsWindowTest, LegendRowsAndLevelSegmentsReadCheckedOnlyWhileChosen) {
    // An assistive tool comes once the window is up, as a screen reader does with a program started before.
    QAccessible::setActive(false);
    open();
    settle();
    QAccessible::setActive(true);
    settle();
    // Clicked, as a user does: the chosen segment alone reads checked, the one just left no longer.
    for (const int chosen : {2, 0, 1}) {
        SCOPED_TRACE(chosen);
        clickItem(find(QStringLiteral("level-%1").arg(chosen)));
        settle();
        for (int segment = 0; segment < 3; ++segment) {
            QAccessibleInterface* accessible =
                QAccessible::queryAccessibleInterface(find(QStringLiteral("level-%1").arg(segment)));
            EXPECT_TRUE(accessible->state().checkable);
            EXPECT_EQ(accessible->state().checked, segment == chosen) << segment;
        }
    }
    // A legend row is a switch: checkable, checked while its client is chosen.
    const QList<QQuickItem*> legend = rows(QStringLiteral("clientLegendRow"));
    ASSERT_GE(legend.size(), 2);
    clickItem(legend.at(1));
    settle();
    for (int index = 0; index < legend.size(); ++index) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(legend.at(index));
        EXPECT_TRUE(accessible->state().checkable) << index;
        EXPECT_EQ(accessible->state().checked, index == 1) << index;
    }
    clickItem(legend.at(1));
    settle();
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(legend.at(1))->state().checked);
}

TEST_F(ReportsWindowTest, TheKeyboardStaysOnTheEntriesAfterEliminarEscapeOnTheTaskListAndTheEntryMenu) {
    QQuickView* window = open();
    window->resize(1000, 600);
    settle();
    auto toFirstEntry = [&] {
        tabToEntries(window);
        settle();
    };
    toFirstEntry();
    ASSERT_EQ(focusedControl(window), QStringLiteral("entryRow"));

    // Escape on the closed "Tarea" list closes the editor, as it does anywhere in it.
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    find(QStringLiteral("editorTask"))->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(presenter->isEditorOpen());
    EXPECT_EQ(focusedControl(window), QStringLiteral("entryRow"));

    // "Eliminar": the entry goes, and the keyboard goes to the entry that took its place.
    toFirstEntry();
    const QString deleted = window->activeFocusItem()->property("taskName").toString();
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    find(QStringLiteral("editorDelete"))->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Space);
    settle();
    ASSERT_FALSE(presenter->isEditorOpen());
    EXPECT_EQ(rig.store.entries().size(), 4);
    ASSERT_EQ(focusedControl(window), QStringLiteral("entryRow"));
    EXPECT_NE(window->activeFocusItem()->property("taskName").toString(), deleted);
    EXPECT_TRUE(findItem(window->activeFocusItem(), QStringLiteral("entryFocusRing"))->isVisible());

    // The menu closed by Escape gives the row back the keyboard, with its ring.
    toFirstEntry();
    QQuickItem* row = window->activeFocusItem();
    pressKey(window, Qt::Key_Menu);
    settle();
    ASSERT_NE(shownItem(QStringLiteral("menuEdit")), nullptr);
    pressKey(window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(shownItem(QStringLiteral("menuEdit")), nullptr);
    EXPECT_EQ(window->activeFocusItem(), row);
    EXPECT_TRUE(findItem(row, QStringLiteral("entryFocusRing"))->isVisible());
}

// The window on a light desktop and on a dark one.
struct ReportsWindowPaletteTest : ReportsWindowTest, ::testing::WithParamInterface<const char*> {
    void SetUp() override {
        m_previous = QGuiApplication::palette();
        QGuiApplication::setPalette(std::string(GetParam()) == "dark" ? darkPalette() : lightPalette());
        ReportsWindowTest::SetUp();
    }
    void TearDown() override {
        ReportsWindowTest::TearDown();
        QGuiApplication::setPalette(m_previous);
    }

    // With the keyboard on each of the editor's buttons in turn, that one has a ring around it and the
    // others none, against the editor with the keyboard in its note.
    void expectOnlyTheFocusedButtonRinged(QQuickView* window, const QStringList& buttons) {
        find(QStringLiteral("editorNote"))->forceActiveFocus(Qt::TabFocusReason);
        settle();
        const QImage resting = grabWindow(window);
        for (const QString& focused : buttons) {
            SCOPED_TRACE(focused.toStdString());
            find(focused)->forceActiveFocus(Qt::TabFocusReason);
            settle();
            const QImage picture = grabWindow(window);
            for (const QString& button : buttons) {
                QQuickItem* item = find(button);
                const int ring = ringPixels(picture, resting, item);
                if (button == focused) {
                    EXPECT_GE(ring, item->width() + item->height()) << "no ring on " << button.toStdString();
                } else {
                    EXPECT_LT(ring, (item->width() + item->height()) / 4)
                        << button.toStdString() << " looks focused too";
                }
            }
        }
    }

    QPalette m_previous;
};

TEST_P(ReportsWindowPaletteTest, OnlyTheControlWithTheKeyboardLooksFocused) {
    QQuickView* window = open();
    settle();
    clickItem(find(QStringLiteral("addEntry")));
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    expectOnlyTheFocusedButtonRinged(window, {QStringLiteral("editorCancel"), QStringLiteral("editorSave")});
    find(QStringLiteral("editorCancel"))->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Space);
    settle();
    ASSERT_FALSE(presenter->isEditorOpen());

    // The chosen grouping segment's ring stands apart from the segment's own fill.
    QQuickItem* chosen = find(QStringLiteral("level-1"));
    chosen->forceActiveFocus(Qt::TabFocusReason);
    settle();
    const QImage focused = grabWindow(window);
    find(QStringLiteral("addEntry"))->forceActiveFocus(Qt::TabFocusReason);
    settle();
    const QImage unfocused = grabWindow(window);
    const QColor fill =
        findItem(chosen, QStringLiteral("levelSegmentFill"))->property("color").value<QColor>();
    const QRect box = chosen->mapRectToScene(QRectF(0, 0, chosen->width(), chosen->height())).toAlignedRect();
    int apart = 0;
    for (int y = box.top() - 4; y <= box.bottom() + 4; ++y) {
        for (int x = box.left() - 4; x <= box.right() + 4; ++x) {
            const QPoint at(qRound(x * focused.devicePixelRatio()), qRound(y * focused.devicePixelRatio()));
            if (!focused.rect().contains(at) || box.adjusted(5, 5, -5, -5).contains(x, y) ||
                Design::contrastRatio(focused.pixelColor(at), unfocused.pixelColor(at)) < 3.0) {
                continue;
            }
            apart += Design::contrastRatio(focused.pixelColor(at), fill) >= 3.0 ? 1 : 0;
        }
    }
    EXPECT_GE(apart, chosen->width() + chosen->height());
}

// The editor of a stored entry: "Eliminar", in red, has its ring with the keyboard on it and none without.
TEST_P(ReportsWindowPaletteTest, EliminarShowsItsRingOnlyWithTheKeyboard) {
    QQuickView* window = open();
    window->resize(1000, 600);
    settle();
    tabToEntries(window);
    settle();
    ASSERT_EQ(focusedControl(window), QStringLiteral("entryRow"));
    pressKey(window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(presenter->isEditorOpen());
    ASSERT_TRUE(find(QStringLiteral("editorDelete"))->isVisible());
    expectOnlyTheFocusedButtonRinged(window, {QStringLiteral("editorDelete"), QStringLiteral("editorCancel"),
                                              QStringLiteral("editorSave")});
}

INSTANTIATE_TEST_SUITE_P(Palettes, ReportsWindowPaletteTest, ::testing::Values("light", "dark"));
