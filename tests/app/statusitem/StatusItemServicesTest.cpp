/*
 * Runs the status item over a real tracker, settings and account store, with the clock, scheduler,
 * entry store and keychain replaced by in-memory ones. A change made through a service reaches the
 * controller's presenter, and the tests read the result from the status window. Advancing the
 * scheduler moves the clock and lets the tracker tick, so titles follow without any signal sent by
 * hand.
 */
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "StatusItemFixtures.h"

#include "InMemoryKeychain.h"
#include "features/statusitem/StatusItemController.h"
#include "features/statusitem/StatusItemWindow.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/EntryStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;
using namespace std::chrono_literals;

namespace {

// The status item over the real tracker, settings and environments.
class StatusItemServicesTest : public ::testing::Test {
protected:
    StatusItemServicesTest() {
        look.accountColor = testAccountColor;
        controller.start();
        // The window is fetched after start() has put it up. The redraw counter is connected later
        // still, so the draw at start isn't counted.
        window = controller.statusWindow();
        QObject::connect(&controller.presenter(), &StatusItemPresenter::titleChanged,
                         [this](const StatusTitle&) { ++redraws; });
    }

    const StatusTitle& title() const { return window->title(); }

    // Order matters: each member is built from ones above it and destroyed before them. The folder
    // comes first because it must outlast the defaults, whose file lies in it.
    QTemporaryDir folder;
    ManualClock clock{t0()};
    ManualScheduler scheduler{clock};
    InMemoryEntryStore store;
    TimeTracker tracker{store, clock, scheduler};
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    AppSettings settings{defaults};
    InMemoryKeychain keychain;
    AccountStore accounts{defaults, keychain};
    StatusItemLook look;
    StatusItemController controller{tracker,   settings, accounts,
                                    scheduler, look,     StatusItemController::Presentation::window};
    StatusItemWindow* window = nullptr;
    int redraws = 0;
};

TEST_F(StatusItemServicesTest, TheTitleFollowsTheTrackerAndItsClock) {
    EXPECT_EQ(title().symbol, QStringLiteral("stopwatch"));
    EXPECT_EQ(title().text, QString());

    tracker.start(localTask(QStringLiteral("Revisar contrato")), EntryOrigin::menuBar, ChangeCause::local);
    EXPECT_EQ(title().symbol, QStringLiteral("stopwatch-fill"));
    EXPECT_EQ(title().text, QStringLiteral(" 0:00:00  Revisar contrato"));

    scheduler.advance(3s);
    EXPECT_EQ(title().text, QStringLiteral(" 0:00:03  Revisar contrato"));

    tracker.stop(tracker.now(), ChangeCause::local);
    EXPECT_EQ(title().symbol, QStringLiteral("stopwatch"));
    EXPECT_EQ(title().text, QString());
}

// NTP setting back a clock that ran an hour ahead: the title, the tooltip and what a stop keeps go on
// counting the time the task ran, never the wall clock's "0:00:00".
TEST_F(StatusItemServicesTest, AWallClockSetBackLeavesTheTitleCountingTheTimeRun) {
    tracker.start(localTask(QStringLiteral("Revisar contrato")), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.advance(40s);
    // Steps the wall clock alone, with no task time passing: 40 s before and 5 s after must add up
    // to 45.
    clock.step(-1h);
    scheduler.advance(5s);
    EXPECT_EQ(title().text, QStringLiteral(" 0:00:45  Revisar contrato"));

    // 45 s + 120 s = 165 s, shown as 0:02:45; the heading shows the same time cut to the minute.
    scheduler.advance(2min);
    EXPECT_EQ(title().text, QStringLiteral(" 0:02:45  Revisar contrato"));
    EXPECT_TRUE(title().toolTipHeading().startsWith(QStringLiteral("0:02  ")))
        << title().toolTipHeading().toStdString();

    // Copied while it runs, since the id and the start are compared after the stop.
    const TimeEntry running = *tracker.current();
    // The time handed in is the set-back wall clock, nearly an hour before the entry's start. The
    // kept entry still has to end 165 s after it.
    tracker.stop(clock.now(), ChangeCause::local);
    const QList<TimeEntry> kept = store.entries();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().id, running.id);
    EXPECT_EQ(kept.first().end, running.start.addSecs(165));
}

TEST_F(StatusItemServicesTest, SettingsReshapeTheTitleAndHiddenSecondsRedrawOncePerMinute) {
    tracker.start(localTask(QStringLiteral("Preparar la reunión del cierre")), EntryOrigin::menuBar,
                  ChangeCause::local);
    EXPECT_EQ(title().text, QStringLiteral(" 0:00:00  Preparar la reunión d\u2026"));
    // The limit counts the ellipsis: at 8 seven characters of the name stay, "Prepara".
    settings.setMenuBarMaxChars(8);
    EXPECT_EQ(title().text, QStringLiteral(" 0:00:00  Prepara\u2026"));
    settings.setShowTaskInMenuBar(false);
    EXPECT_EQ(title().text, QStringLiteral(" 0:00:00"));

    settings.setShowSecondsInMenuBar(false);
    EXPECT_EQ(title().text, QStringLiteral(" 0:00"));
    // Zeroed here so that only the clock's redraws count: over 120 s the text changes at 0:01 and
    // 0:02.
    redraws = 0;
    scheduler.advance(120s);
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(title().text, QStringLiteral(" 0:02"));
}

TEST_F(StatusItemServicesTest, EnvironmentsGiveTheDotAndARenameRedrawsAtOnce) {
    const ClickUpAccount acme = accounts.add(QStringLiteral("Acme"));
    // A single environment needs no telling apart, so the dot appears only with the second one.
    EXPECT_FALSE(title().dot.has_value());
    const ClickUpAccount beta = accounts.add(QStringLiteral("Beta"));
    ASSERT_TRUE(title().dot.has_value());
    // Adding Beta leaves Acme active, so the idle dot is Acme's.
    EXPECT_EQ(title().dot->id, acme.id);
    EXPECT_EQ(title().tooltip, QStringLiteral("Tavrilon · Sin contador activo\nEntorno: Acme"));

    tracker.start(localTask(QStringLiteral("T")), EntryOrigin::menuBar, ChangeCause::local);
    accounts.setActive(beta.id);
    EXPECT_EQ(title().dot->id, beta.id);

    // A copy with the same id, which is how update() knows which environment to change.
    ClickUpAccount renamed = beta;
    renamed.name = QStringLiteral("Beta Studio");
    redraws = 0;
    accounts.update(renamed);
    // No second has passed and the title's text is the same; the rename by itself causes exactly
    // one redraw.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(title().tooltip, QStringLiteral("T\n\nEntorno: Beta Studio"));

    // Down to one environment: no dot any more.
    accounts.remove(acme.id);
    EXPECT_FALSE(title().dot.has_value());
}

TEST_F(StatusItemServicesTest, AClickUpTaskOfARemovedEnvironmentShowsTheActiveDot) {
    const ClickUpAccount acme = accounts.add(QStringLiteral("Acme"));
    // Acme, added first, stays active, and the task below belongs to Gamma. That makes the two
    // dots differ before the removal.
    accounts.add(QStringLiteral("Beta"));
    const ClickUpAccount gamma = accounts.add(QStringLiteral("Gamma"));
    tracker.start(clickUpTask(QStringLiteral("Maquetar"), gamma.id), EntryOrigin::menuBar,
                  ChangeCause::local);
    EXPECT_EQ(title().dot->id, gamma.id);
    accounts.remove(gamma.id);
    EXPECT_EQ(title().dot->id, acme.id);
}

} // namespace

TEST_F(StatusItemServicesTest, TheStatusWindowsTooltipSaysWhatWaitsToBeSaved) {
    const QString unsaved =
        QStringLiteral("Cambios sin guardar en los ajustes: permiso denegado. Tavrilon lo reintentará.");
    // Handed to the controller directly, as no service in this fixture reports it; an empty text
    // takes the line away again.
    controller.setUnsavedChanges(unsaved);
    EXPECT_EQ(window->toolTip(), QStringLiteral("Tavrilon · Sin contador activo\n") + unsaved);
    controller.setUnsavedChanges(QString());
    EXPECT_EQ(window->toolTip(), QStringLiteral("Tavrilon · Sin contador activo"));
}
