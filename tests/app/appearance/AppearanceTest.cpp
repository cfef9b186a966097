/*
 * Runs the whole program against temporary files and a manual clock, then measures contrast in
 * pictures of its windows. SetUp installs the scheme's palette and writes the tasks and entries
 * first; each test then builds its own AppEnvironment, which finds them on disk. Work the program
 * posts waits in the manual scheduler, so the tests call runPosted() after each step that opens or
 * changes something. Windows must be exposed and at rest before they are grabbed, or a
 * half-finished animation would be measured. Text and symbols are checked from what was drawn,
 * while fills, focus rings and the switch are checked pixel by pixel.
 */
#include "Appearance.h"
#include "../tracker/TrackerTestSupport.h"
#include "FakeIdleTimeSource.h"
#include "InMemoryKeychain.h"
#include "ManualScheduler.h"
#include "QuickTestSupport.h"
#include "app/AppEnvironment.h"
#include "app/WindowManager.h"
#include "features/design/Design.h"
#include "features/panel/MenuPanelController.h"
#include "features/reminders/BubbleWindow.h"
#include "features/reminders/ReminderPresentation.h"
#include "features/settings/SettingsPresenter.h"
#include "features/statusitem/StatusItemActions.h"
#include "services/TimeTracker.h"
#include "storage/EntryFormat.h"
#include "storage/JSONEntryStore.h"
#include "support/Sound.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// One desktop to test under. The name ends up in test names and picture names, so it keeps to
// letters, digits and underscores, as GoogleTest requires. The palette is held as a function and
// called in SetUp, so no QPalette is built while the tests are being registered.
struct Scheme {
    const char* name;
    QPalette (*palette)();
};

// The folder's id is derived from the client, "Acme" giving "f-Acme", so tasks of one client share
// a folder.
TaskRef localTask(const QString& id, const QString& name, const QString& client) {
    TaskRef task;
    task.id = id;
    task.name = name;
    task.source = TaskSource::local;
    task.location.folderId = QStringLiteral("f-") + client;
    task.location.folderName = client;
    return task;
}

// An entry without an end is the running one; SetUp stores exactly one of these.
TimeEntry entry(const TaskRef& task, const QDateTime& start, std::optional<QDateTime> end) {
    TimeEntry made;
    made.id = QUuid::createUuid();
    made.task = task;
    made.start = start;
    made.end = end;
    return made;
}

// The popup around an item: the child of the window's overlay that holds it.
QQuickItem* sheetOf(QQuickItem* item) {
    // Climbs until the parent is the overlay, which leaves the popup's outermost item. Without an
    // overlay above it the climb ends at the topmost item, and a null item comes back as null.
    while (item && item->parentItem() && !item->parentItem()->inherits("QQuickOverlay")) {
        item = item->parentItem();
    }
    return item;
}

// Every window of the program, as a user on a light or a dark desktop sees it: the whole program over a
// manual clock, local tasks, a week of entries and a running timer.
class AppearanceTest : public ::testing::TestWithParam<Scheme> {
protected:
    void SetUp() override {
        // The application's palette is shared by all tests in the process, so the old one is kept
        // for TearDown. The new one is set before a test builds the program, so that its windows
        // are made under it.
        m_previous = QGuiApplication::palette();
        QGuiApplication::setPalette(GetParam().palette());
        tavril::DesignStyle::setHelpDelay(0);

        const QString support = m_folder.filePath(QStringLiteral("support"));
        QDir().mkpath(support);
        const QList<TaskRef> tasks{
            localTask(QStringLiteral("web"), QStringLiteral("Rediseño de la web"), QStringLiteral("Acme")),
            localTask(QStringLiteral("logo"), QStringLiteral("Logotipo nuevo"),
                      QStringLiteral("Beta Estudio")),
            localTask(QStringLiteral("notas"), QStringLiteral("Notas de la semana"),
                      QStringLiteral("Interno"))};
        QJsonArray list;
        for (const TaskRef& task : tasks) {
            list.append(EntryFormat::toJson(task));
        }
        // Written and closed before any AppEnvironment exists, in the folder that is handed to it
        // below as its support directory.
        QFile file(support + QStringLiteral("/local-tasks.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(list).toJson());
        file.close();

        // The clock is set before the store that takes it. At 16:20 the open entry, started at
        // 16:08, has been running for 12 minutes, and the three finished ones add up to 6 h 15
        // min.
        m_clock->set(madrid(2026, 3, 4, 16, 20));
        {
            // The inner block ends this store's life before the program opens the same folder, so
            // two stores never hold the file at once.
            JSONEntryStore store(support + QStringLiteral("/entries.json"), *m_clock);
            store.upsert(entry(tasks[0], madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 11, 30)));
            store.upsert(entry(tasks[1], madrid(2026, 3, 2, 12, 0), madrid(2026, 3, 2, 13, 45)));
            store.upsert(entry(tasks[2], madrid(2026, 3, 3, 15, 0), madrid(2026, 3, 3, 17, 0)));
            store.upsert(entry(tasks[0], madrid(2026, 3, 4, 16, 8), std::nullopt));
        }

        m_platform.clock = m_clock;
        m_platform.scheduler = m_scheduler;
        m_platform.calendar = &madridCalendar;
        m_platform.keychain = std::make_shared<InMemoryKeychain>();
        m_platform.idleTime = std::make_shared<FakeIdleTimeSource>();
        m_platform.sound = std::make_shared<SilentSound>();
        m_platform.defaultsPath = m_folder.filePath(QStringLiteral("config/defaults.json"));
        m_platform.supportDirectory = support;
        m_platform.grabHotKey = false;
    }
    void TearDown() override {
        // The test's AppEnvironment is a local and is already gone here. Objects it handed to
        // deleteLater() are deleted now, before the palette changes, instead of lingering into the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QGuiApplication::setPalette(m_previous);
        tavril::DesignStyle::setHelpDelay(600);
    }

    // The reports window of a launched program, shown and at rest: its first frame is what a user sees.
    void showReportsAtRest(AppEnvironment& env, QQuickView*& reports) {
        // The first run finishes what the launch posted, the second what showing the window
        // posted. The window is returned through a reference because GoogleTest's ASSERT macros
        // need a void function; they leave only this function, so callers check HasFatalFailure()
        // before using the window.
        m_scheduler->runPosted();
        reports = env.windows().showReports();
        m_scheduler->runPosted();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(reports));
        waitForRest(reports->contentItem());
    }

    // Shows the window's next frame, saves it under the scheme's name and checks every text on it against
    // what stands behind it.
    void look(QQuickWindow* window, const QString& name, QQuickItem* part = nullptr) {
        // A null window fails here under its name, so callers may pass the result of a search
        // unchecked. A fatal failure leaves only this function, and the calling test goes on to
        // its next window.
        ASSERT_TRUE(window) << name.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name.toStdString();
        window->requestActivate();
        if (QQuickItem* content = window->contentItem()) {
            waitForRest(content);
        }
        const QImage picture = grabWindow(window);
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        grabToPng(window, QStringLiteral("appearance-%1-%2").arg(name, QLatin1String(GetParam().name)));

        const QList<DrawnText> texts = drawnTexts(window, picture, part);
        // Without this check a blank window, or a part with no text found in it, would pass, since
        // the loop below would have nothing to measure. Symbols have no such check: a window may
        // have none.
        EXPECT_FALSE(texts.isEmpty()) << name.toStdString();
        for (const DrawnText& text : texts) {
            EXPECT_GE(text.contrast, 4.5)
                << name.toStdString() << ": \"" << text.text.toStdString() << "\" in "
                << text.color.name().toStdString() << " on " << text.background.name().toStdString();
        }
        // Symbols are graphics: 3:1 is what they need to be made out.
        for (const DrawnSymbol& symbol : drawnSymbols(window, picture, part)) {
            EXPECT_GE(symbol.contrast, 3.0)
                << name.toStdString() << ": the symbol " << symbol.name.toStdString() << " on "
                << symbol.background.name().toStdString();
        }
    }

    QPalette m_previous;
    QTemporaryDir m_folder;
    // Declared before the scheduler, whose initializer dereferences it; members are initialized in
    // the order of their declaration.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> m_scheduler = std::make_shared<ManualScheduler>(*m_clock);
    AppEnvironment::Platform m_platform;
};

TEST_P(AppearanceTest, EveryWindowKeepsItsTextReadable) {
    AppEnvironment env(m_platform);
    m_scheduler->runPosted();
    // The stored open entry must have been picked up as the running timer, or the panel and the
    // reminder would be looked at in another state.
    ASSERT_TRUE(env.tracker().isRunning());

    env.reopen();
    m_scheduler->runPosted();
    look(env.statusActions().mainPanel().window(), QStringLiteral("panel"));
    env.statusActions().mainPanel().close();

    QQuickView* reports = env.windows().showReports();
    m_scheduler->runPosted();
    look(reports, QStringLiteral("reports"));

    QQuickItem* add = findItem(reports, QStringLiteral("addEntry"));
    ASSERT_TRUE(add);
    clickItem(add);
    m_scheduler->runPosted();
    // The editor's items may not exist straight after the click, so the Save button is awaited
    // before it is used to find the sheet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(reports, QStringLiteral("editorSave")) != nullptr; }));
    // Only the sheet is passed as the part to check, found by climbing from its Save button; the
    // page behind it was checked just before.
    look(reports, QStringLiteral("reports-editor"), sheetOf(findItem(reports, QStringLiteral("editorSave"))));
    reports->close();

    QQuickView* settings = env.windows().showSettings();
    m_scheduler->runPosted();
    look(settings, QStringLiteral("settings"));
    settings->close();

    env.testReminder();
    m_scheduler->runPosted();
    ASSERT_TRUE(env.bubbles().isReminderUp());
    QQuickWindow* bubble = nullptr;
    // The bubble is recognised by the message item inside it, among the visible windows of the
    // program. If none has it, the pointer stays null and look() reports the failure.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->isVisible() && findItem(quick, QStringLiteral("reminderMessage"))) {
            bubble = quick;
        }
    }
    look(bubble, QStringLiteral("bubble"));
}

// A field's placeholder says what the field is for: it reads at 4.5:1 as any text does, on a light and on
// a dark desktop, whatever shade (or none) the desktop hands over for it.
class PlaceholderTest : public AppearanceTest {};

// The fixture adds nothing to AppearanceTest, but as a class of its own it can be run with a third
// scheme without repeating the other tests under it.
TEST_P(PlaceholderTest, PlaceholdersReadLikeAnyText) {
    AppEnvironment env(m_platform);
    m_scheduler->runPosted();
    // Grabs a frame of its own and finds the text by exact match, so the window must already be at
    // rest. A placeholder that is not drawn gives an empty optional, which the caller's ASSERT
    // turns into a failure.
    const auto placeholder = [](QQuickWindow* window, const QString& text) {
        const QList<DrawnText> texts = drawnTexts(window, grabWindow(window));
        const auto found = std::find_if(texts.cbegin(), texts.cend(),
                                        [&](const DrawnText& drawn) { return drawn.text == text; });
        return found == texts.cend() ? std::optional<DrawnText>() : std::optional<DrawnText>(*found);
    };

    env.statusActions().showMain(true);
    m_scheduler->runPosted();
    QQuickWindow* panel = env.statusActions().mainPanel().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    look(panel, QStringLiteral("new-task"));
    const std::optional<DrawnText> name = placeholder(panel, QStringLiteral("Nombre de la tarea"));
    ASSERT_TRUE(name);
    EXPECT_GE(name->contrast, 4.5) << name->color.name().toStdString() << " on "
                                   << name->background.name().toStdString();
    env.statusActions().mainPanel().close();

    QQuickView* reports = env.windows().showReports();
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reports));
    QQuickItem* add = findItem(reports, QStringLiteral("addEntry"));
    ASSERT_TRUE(add);
    clickItem(add);
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(reports, QStringLiteral("editorSave")) != nullptr; }));
    // look() is not called for this window, so the wait it would have done is done here before the
    // frame is grabbed.
    waitForRest(reports->contentItem());
    const std::optional<DrawnText> note = placeholder(reports, QStringLiteral("Opcional"));
    ASSERT_TRUE(note);
    EXPECT_GE(note->contrast, 4.5) << note->color.name().toStdString() << " on "
                                   << note->background.name().toStdString();
    reports->close();
}

// The colour most often drawn inside the box, and the one farthest from it (by contrast) inside the inner
// box: a control's fill and its text's ink.
std::pair<QColor, QColor> fillAndInk(const QImage& picture, const QRectF& box, const QRectF& inner) {
    // Items are measured in points and pictures in pixels. At a ratio of 2, a box of 100 by 30
    // points covers 200 by 60 pixels, and trimming 2 pixels from each side leaves 196 by 56, which
    // keeps the blended edge out of the count. Both boxes must lie within the picture, as the
    // loops read it without checking bounds.
    const qreal ratio = picture.devicePixelRatio();
    QHash<QRgb, int> counts;
    const QRect pixels =
        QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect().adjusted(2, 2, -2, -2);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    QRgb fill = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // QHash has no fixed order, so a tie goes to the lower colour value; otherwise the fill
        // could differ from one run to the next.
        if (it.value() > most || (it.value() == most && it.key() < fill)) {
            fill = it.key();
            most = it.value();
        }
    }
    // Starts as the fill itself, at a contrast of 1, and is replaced only by a pixel that stands
    // farther off. An area with no text therefore returns the same colour twice and fails a 4.5:1
    // check.
    QColor ink = QColor::fromRgb(fill);
    const QRect text = QRectF(inner.topLeft() * ratio, inner.size() * ratio).toAlignedRect();
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (Design::contrastRatio(pixel, QColor::fromRgb(fill)) >
                Design::contrastRatio(ink, QColor::fromRgb(fill))) {
                ink = pixel;
            }
        }
    }
    return {QColor::fromRgb(fill), ink};
}

// "Agrupar por": the chosen segment stands apart from the others, by its fill and by its text, at 3:1 or
// more, as drawn.
TEST_P(AppearanceTest, TheChosenLevelStandsApartFromTheOthers) {
    AppEnvironment env(m_platform);
    QQuickView* reports = nullptr;
    showReportsAtRest(env, reports);
    ASSERT_FALSE(HasFatalFailure());
    const QImage picture = grabWindow(reports);
    grabToPng(reports, QStringLiteral("appearance-levels-%1").arg(QLatin1String(GetParam().name)));

    // Filled in segment order, so that `chosen` and the loop's index can be used directly as
    // positions in it.
    QList<std::pair<QColor, QColor>> drawn;
    int chosen = -1;
    for (int index = 0; index < 3; ++index) {
        QQuickItem* segment = findItem(reports, QStringLiteral("level-%1").arg(index));
        ASSERT_TRUE(segment) << index;
        const QRectF box = segment->mapRectToScene(QRectF(0, 0, segment->width(), segment->height()));
        // The text's ink, inside the segment's padding.
        const QRectF inner = box.adjusted(8, 5, -8, -5);
        // The fill is counted over the whole segment, but the ink only inside the padding, where
        // an outline or a neighbour's edge cannot be mistaken for text. A segment of 80 by 30
        // points leaves 64 by 20 for the ink.
        drawn.append(fillAndInk(picture, box, inner));
        if (segment->property("checked").toBool()) {
            chosen = index;
        }
    }
    // With no segment checked there would be nothing to compare against, and -1 would be used as a
    // position in the list below.
    ASSERT_GE(chosen, 0);
    for (int index = 0; index < 3; ++index) {
        if (index == chosen) {
            continue;
        }
        SCOPED_TRACE(index);
        EXPECT_GE(Design::contrastRatio(drawn.at(chosen).first, drawn.at(index).first), 3.0)
            << "fills " << drawn.at(chosen).first.name().toStdString() << " and "
            << drawn.at(index).first.name().toStdString();
        EXPECT_GE(Design::contrastRatio(drawn.at(chosen).second, drawn.at(index).second), 3.0)
            << "texts " << drawn.at(chosen).second.name().toStdString() << " and "
            << drawn.at(index).second.name().toStdString();
    }
    // And each segment's text reads on its own fill.
    for (const auto& [fill, ink] : drawn) {
        EXPECT_GE(Design::contrastRatio(fill, ink), 4.5)
            << ink.name().toStdString() << " on " << fill.name().toStdString();
    }
    reports->close();
}

// The keyboard's ring around a control: pixels that differ by 3:1 or more from the same place while another
// control (`elsewhere`) has the keyboard, all along the control's edge (4 points either side of it).
namespace {

// Compares two frames of one window that should differ only in where the keyboard is, hence the
// wait for rest before each. `elsewhere` must be another control: with the same one both frames
// would match and nothing would count as changed. The focus reason is Tab because Qt Quick
// Controls set visualFocus for keyboard reasons and not for a plain focus change.
void expectRingStandsOut(QQuickWindow* window, QQuickItem* control, QQuickItem* elsewhere) {
    ASSERT_TRUE(control && elsewhere);
    control->forceActiveFocus(Qt::TabFocusReason);
    waitForRest(window->contentItem());
    const QImage focused = grabWindow(window);
    elsewhere->forceActiveFocus(Qt::TabFocusReason);
    waitForRest(window->contentItem());
    const QImage unfocused = grabWindow(window);
    const QRect box =
        control->mapRectToScene(QRectF(0, 0, control->width(), control->height())).toAlignedRect();
    // The band searched runs from 4 points outside the edge to 4 points inside it, so a change in
    // the control's middle, such as a new fill, does not count as a ring.
    const QRect outer = box.adjusted(-4, -4, 4, 4);
    const QRect inner = box.adjusted(4, 4, -4, -4);
    const qreal ratio = focused.devicePixelRatio();
    int changed = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            // Takes one sample per point, not per pixel: at a ratio of 2, point (10, 5) reads
            // pixel (20, 10). The count thus stays comparable with the control's size in points on
            // any screen. Points beyond the picture, around a control close to the window's edge,
            // are skipped.
            const QPoint at(qRound(x * ratio), qRound(y * ratio));
            if (!inner.contains(x, y) && focused.rect().contains(at) &&
                Design::contrastRatio(focused.pixelColor(at), unfocused.pixelColor(at)) >= 3.0) {
                ++changed;
            }
        }
    }
    // Half the outline is the least accepted. A control of 100 by 30 points needs 130 changed
    // samples, where a line one point wide all the way round gives about 260.
    EXPECT_GE(changed, box.width() + box.height());
}

} // namespace

// The keyboard's ring in the reports window, around each kind of control, on a light desktop and a dark one.
TEST_P(AppearanceTest, TheReportsFocusRingStandsOut) {
    AppEnvironment env(m_platform);
    QQuickView* reports = nullptr;
    showReportsAtRest(env, reports);
    ASSERT_FALSE(HasFatalFailure());
    // The period picker holds the keyboard for the comparison frames, so it is not among the
    // controls measured.
    QQuickItem* elsewhere = findItem(reports, QStringLiteral("periodPicker"));
    ASSERT_TRUE(elsewhere);
    for (const char* name : {"level-1", "addEntry", "clientLegendRow"}) {
        SCOPED_TRACE(name);
        expectRingStandsOut(reports, findItem(reports, QString::fromLatin1(name)), elsewhere);
        if (QLatin1String(name) == QLatin1String("addEntry")) {
            grabToPng(reports, QStringLiteral("appearance-focus-%1").arg(QLatin1String(GetParam().name)));
        }
    }
    reports->close();
}

// The same ring in the panel (header, search, footer) and on the reminder bubble's answers.
TEST_P(AppearanceTest, ThePanelsAndTheBubblesFocusRingsStandOut) {
    AppEnvironment env(m_platform);
    m_scheduler->runPosted();
    ASSERT_TRUE(env.tracker().isRunning());
    env.reopen();
    m_scheduler->runPosted();
    QQuickWindow* panel = env.statusActions().mainPanel().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    waitForRest(panel->contentItem());
    // Takes the keyboard between measurements, and so is not measured itself.
    QQuickItem* search = findItem(panel, QStringLiteral("searchField"));
    for (const char* name :
         {"headerStartButton", "headerStop", "headerDiscard", "footerReports", "footerSettings"}) {
        SCOPED_TRACE(name);
        expectRingStandsOut(panel, findItem(panel, QString::fromLatin1(name)), search);
    }
    grabToPng(panel, QStringLiteral("appearance-panel-focus-%1").arg(QLatin1String(GetParam().name)));
    env.statusActions().mainPanel().close();

    env.testReminder();
    m_scheduler->runPosted();
    ASSERT_TRUE(env.bubbles().isReminderUp());
    // The content item and the raising belong to BubbleWindow, so the panel is cast to it; a panel
    // of another type gives null and fails the next check.
    BubbleWindow* bubble = dynamic_cast<BubbleWindow*>(env.bubbles().bubble().panel());
    ASSERT_TRUE(bubble && bubble->content());
    bubble->raiseAndActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble->window()));
    QQuickItem* content = bubble->content();
    // Of the bubble's three answers two are measured, and the third, "switchButton", holds the
    // keyboard for the comparison frames.
    for (const char* name : {"confirmButton", "stopButton"}) {
        SCOPED_TRACE(name);
        expectRingStandsOut(bubble->window(), findItem(content, QString::fromLatin1(name)),
                            findItem(content, QStringLiteral("switchButton")));
    }
}

// "Abrir al iniciar sesión" switched off, on its card: its outline and its knob stand out from the card at
// 3:1 or more, as drawn, as any control must.
TEST_P(AppearanceTest, AnOffSwitchStandsOutFromItsCard) {
    AppEnvironment env(m_platform);
    m_scheduler->runPosted();
    QQuickView* settings = env.windows().showSettings();
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    auto* presenter = settings->findChild<SettingsPresenter*>();
    ASSERT_TRUE(presenter);
    presenter->setPane(SettingsPresenter::Pane::General);
    QQuickItem* toggle = nullptr;
    // The switch may appear only some time after the pane is chosen, so it is looked up again on
    // each poll. The assignment inside the condition leaves the found item in `toggle` when the
    // wait ends.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (toggle = findItem(settings, QStringLiteral("launchAtLoginSwitch"))) != nullptr; },
        2000));
    // The test is about the off state, so a switch that starts on would make the measurements
    // below meaningless.
    ASSERT_FALSE(toggle->property("checked").toBool());
    auto* indicator = toggle->property("indicator").value<QQuickItem*>();
    ASSERT_TRUE(indicator);
    waitForRest(settings->contentItem());
    const QImage picture = grabWindow(settings);
    grabToPng(settings, QStringLiteral("appearance-switch-%1").arg(QLatin1String(GetParam().name)));
    const qreal ratio = picture.devicePixelRatio();
    // Takes a point in scene coordinates and scales it to the picture's pixels, so the positions
    // below can be written in points.
    const auto pixel = [&](QPointF at) { return picture.pixelColor((at * ratio).toPoint()); };

    const QRectF box = indicator->mapRectToScene(QRectF(0, 0, indicator->width(), indicator->height()));
    // The card, just left of the switch.
    const QColor card = pixel(QPointF(box.left() - 3, box.center().y()));
    // The outline along the middle of its top edge, where it is straight.
    double outline = 1;
    // Looks at the top edge and the two points below it and keeps the strongest contrast, since
    // the line need not fall exactly on the first one. Starting from 1, the lowest contrast there
    // is, an outline that cannot be seen stays below 3.
    for (int dy = 0; dy < 3; ++dy) {
        outline =
            std::max(outline, Design::contrastRatio(pixel(QPointF(box.center().x(), box.top() + dy)), card));
    }
    EXPECT_GE(outline, 3.0) << "on " << card.name().toStdString();
    QQuickItem* knob = indicator->findChild<QQuickItem*>(QStringLiteral("switchKnob"));
    ASSERT_TRUE(knob);
    // Read at the knob's centre, away from its blended rim, and compared with the card, not with
    // the switch's own track.
    const QColor drawn = pixel(knob->mapToScene(QPointF(knob->width() / 2, knob->height() / 2)));
    EXPECT_GE(Design::contrastRatio(drawn, card), 3.0)
        << drawn.name().toStdString() << " on " << card.name().toStdString();
    settings->close();
}

// Runs each AppearanceTest case once per scheme, the scheme's name closing the test's name, as in
// "Schemes/AppearanceTest.AnOffSwitchStandsOutFromItsCard/dark".
INSTANTIATE_TEST_SUITE_P(Schemes, AppearanceTest,
                         ::testing::Values(Scheme{"light", &lightPalette}, Scheme{"dark", &darkPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

// Desktops that hand over no placeholder shade leave Qt's own, black at half strength.
QPalette darkWithoutPlaceholder() {
    // Only the placeholder's shade differs from the dark palette, and setColor() without a group
    // sets it for all colour groups. Black at half strength over a dark ground falls well short of
    // 4.5:1, so this scheme passes only if the program does not draw the shade as it was handed
    // over.
    QPalette palette = darkPalette();
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

// The prefix "Schemes" can be used again because it belongs to another fixture; the names within
// one list must differ.
INSTANTIATE_TEST_SUITE_P(Schemes, PlaceholderTest,
                         ::testing::Values(Scheme{"light", &lightPalette}, Scheme{"dark", &darkPalette},
                                           Scheme{"dark_without_placeholder", &darkWithoutPlaceholder}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
