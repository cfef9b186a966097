/*
 * Runs a StatusItemController against a fake panel on a private session bus and checks what the
 * panel sees of it: label, tooltip, icon, menu and click reports. A test edits the inputs of the
 * title source, then announces them with changed(), environmentsChangedNow() or tick(); the
 * controller puts the result on the bus, and host.sync() comes before the host's counts are read.
 * Clicks travel the other way, from a call by the host to a signal or menu action, so the tests
 * wait for them. Where announcements are counted, resetCounts() comes first to leave out earlier
 * ones. The last test needs no bus and checks label and shortcut conversion alone.
 */
#include "../statusitem/StatusItemFixtures.h"
#include "FakeStatusNotifierHost.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"

#include "features/statusitem/StatusItemController.h"
#include "features/statusitem/StatusItemDrawing.h"
#include "features/statusitem/StatusItemNotifierView.h"
#include "features/statusitem/StatusItemWindow.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

// The last number picks the environment's colour. The tests expect Acme's 2 to give palette entry
// 2 and Beta's 12 to give entry 4, so the two dots can be told apart.
const QList<ClickUpAccount> twoAccounts{account(QStringLiteral("a"), QStringLiteral("Acme"), 2),
                                        account(QStringLiteral("b"), QStringLiteral("Beta"), 12)};

// The ink is a pure grey on purpose of the checks below: a pixel with unequal red, green and blue
// cannot come from it, and its hex form, 141414, ends the name of the icon without a dot.
StatusItemLook testLook() {
    StatusItemLook look = StatusItemLook::standard();
    look.accountColor = testAccountColor;
    look.ink = QColor(20, 20, 20);
    return look;
}

// Samples the pixel that contains the dot's centre. The centre is computed from the image's own
// width, so one check serves all icon sizes; a centre at 8.5 would read pixel 8.
QRgb dotPixel(const DBusImage& image) {
    const QPointF centre = StatusItemDrawing::trayDotCentre(image.width);
    return image.toImage().pixel(static_cast<int>(std::floor(centre.x())),
                                 static_cast<int>(std::floor(centre.y())));
}

// The status item in automatic mode on a session bus where the tests' own panel is (or is not).
class StatusNotifierTest : public ::testing::Test {
protected:
    // The bus connection and the first inputs must be in place before a test calls
    // controller.start(). With no bus address the assertion ends the setup, and googletest then
    // skips the test body.
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not start";
        controller.setBus(bus.connect(QStringLiteral("statusItem")));
        source.inputs.now = t0();
        source.inputs.accounts = twoAccounts;
        source.inputs.activeId = QStringLiteral("a");
    }

    // Starts the controller with the panel present and waits for the item to register.
    void startWithPanel() {
        // The panel has to be on the bus before start(), because usesNotifier() is checked
        // straight afterwards, without waiting.
        ASSERT_TRUE(host.appear());
        controller.start();
        ASSERT_TRUE(controller.usesNotifier());
        ASSERT_TRUE(host.waitForItem());
        host.sync();
    }

    // The order of these members matters: host takes its address from bus, scheduler holds on to
    // clock, and controller is built from source and scheduler. C++ destroys them in reverse, so
    // the controller goes first and the bus last.
    PrivateDBus bus;
    FakeTitleSource source;
    ManualClock clock{t0()};
    ManualScheduler scheduler{clock};
    FakeStatusNotifierHost host{bus.address()};
    StatusItemController controller{source, scheduler, testLook()};
    // What the menu of the builder test shows and does.
    bool menuRunning = false;
    // Raised by the action of "Parar contador", which shows that a click sent over the bus reached
    // the QAction.
    int stops = 0;
};

// Takes one registered item through four states in turn and compares the texts and the icon pixels
// the panel reads in each.
TEST_F(StatusNotifierTest, RegistersAndShowsTheTitleAsLabelTooltipAndIcon) {
    startWithPanel();
    EXPECT_EQ(host.stringProperty(QStringLiteral("Id")), QStringLiteral("tavrilon"));
    EXPECT_EQ(host.stringProperty(QStringLiteral("Title")), QStringLiteral("Tavrilon"));
    EXPECT_EQ(host.stringProperty(QStringLiteral("Status")), QStringLiteral("Active"));
    EXPECT_EQ(host.property(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              QStringLiteral("/MenuBar"));

    struct Case {
        const char* name;
        std::optional<TimeEntry> running;
        // Seconds added to t0() to get the current time: 3725 is 1 h, 2 min and 5 s, hence the
        // label 1:02:05 and the tooltip 1:02.
        int elapsed;
        QList<ClickUpAccount> accounts;
        // The limit counts the ellipsis: "Revisión de…" is exactly 12 characters. It shortens the
        // label and its guide, while the tooltip keeps the whole name.
        int maxChars;
        QString label;
        // The label with its time digits set to zero, so it stays the same while the clock runs
        // within the same number of digits.
        QString guide;
        QString toolTipTitle;
        QString toolTipBody;
        // Index into testPalette(), or empty when no dot is expected. A dot needs two
        // environments, and a running task's environment wins over the active one: the third case
        // expects Beta's 4 though Acme is active.
        std::optional<int> dotColour;
    };
    const QString longName = QStringLiteral("Revisión del contrato de mantenimiento");
    const std::vector<Case> cases{
        {"idle, one environment",
         std::nullopt,
         0,
         {twoAccounts.first()},
         22,
         QString(),
         QString(),
         QStringLiteral("Tavrilon · Sin contador activo"),
         QString(),
         std::nullopt},
        {"idle, two environments", std::nullopt, 0, twoAccounts, 22, QString(), QString(),
         QStringLiteral("Tavrilon · Sin contador activo"), QStringLiteral("Entorno: Acme"), 2},
        {"running, two environments",
         runningEntry(clickUpTask(QStringLiteral("Maquetar"), QStringLiteral("b"))), 3725, twoAccounts, 22,
         QStringLiteral("1:02:05  Maquetar"), QStringLiteral("0:00:00  Maquetar"),
         QStringLiteral("1:02  Maquetar"), QStringLiteral("Acme › Web › Sprint\nEntorno: Beta"), 4},
        {"a long name cut at the display setting",
         runningEntry(localTask(longName)),
         59,
         {twoAccounts.first()},
         12,
         QStringLiteral("0:00:59  Revisión de…"),
         QStringLiteral("0:00:00  Revisión de…"),
         QStringLiteral("0:00  ") + longName,
         QString(),
         std::nullopt},
    };
    // The same item goes through all cases, so each one sets every input that differs between
    // them; otherwise a value from the case before would leak in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.inputs.running = c.running;
        source.inputs.now = t0().addSecs(c.elapsed);
        source.inputs.accounts = c.accounts;
        source.inputs.menuBarMaxChars = c.maxChars;
        source.environmentsChangedNow();
        host.sync();
        EXPECT_EQ(host.stringProperty(QStringLiteral("XAyatanaLabel")), c.label);
        EXPECT_EQ(host.stringProperty(QStringLiteral("XAyatanaLabelGuide")), c.guide);
        const DBusToolTip toolTip = host.toolTip();
        EXPECT_EQ(toolTip.title, c.toolTipTitle);
        EXPECT_EQ(toolTip.description, c.toolTipBody);
        const DBusImageList icon = host.iconPixmaps();
        ASSERT_EQ(icon.size(), static_cast<qsizetype>(StatusItemNotifierView::iconSizes.size()));
        for (const DBusImage& image : icon) {
            // Four bytes per pixel with no padding between rows: an image of 16 by 16 has 1024
            // bytes.
            EXPECT_EQ(image.pixels.size(), image.width * image.height * 4);
            if (c.dotColour) {
                // QColor::rgb() gives full alpha, so the centre of the dot must be opaque as well
                // as of the right colour.
                EXPECT_EQ(dotPixel(image), testPalette()[static_cast<std::size_t>(*c.dotColour)].rgb())
                    << image.width;
            } else {
                // No environment's colour: clear, or the grey of the ink and its halo.
                const QRgb pixel = dotPixel(image);
                // A grey such as (20, 20, 20) passes; (20, 20, 23) fails, because green and blue
                // are 3 apart.
                EXPECT_TRUE(qAlpha(pixel) == 0 || (std::abs(qRed(pixel) - qGreen(pixel)) <= 2 &&
                                                   std::abs(qGreen(pixel) - qBlue(pixel)) <= 2))
                    << image.width;
            }
        }
    }
}

TEST_F(StatusNotifierTest, ATickSendsOneLabelChangeOnlyWhenTheKeyChanges) {
    source.inputs.running = runningEntry(localTask(QStringLiteral("Correo")));
    startWithPanel();
    EXPECT_EQ(host.stringProperty(QStringLiteral("XAyatanaLabel")), QStringLiteral("0:00:00  Correo"));

    host.resetCounts();
    source.tick(1);
    host.sync();
    EXPECT_EQ(host.newLabels, 1);
    EXPECT_EQ(host.labelPropertyChanges, 1);
    EXPECT_EQ(host.lastLabel, QStringLiteral("0:00:01  Correo"));
    // Nothing else of the item changes with the clock within the minute.
    EXPECT_EQ(host.newToolTips, 0);
    EXPECT_EQ(host.newIcons, 0);
    EXPECT_EQ(host.layoutUpdates, 0);

    // The tooltip, which panels without a label show, carries the time to the minute: announced once a
    // minute, when the minute changes.
    host.resetCounts();
    // Goes from second 1 to second 120 in 119 steps. Each changes the label, but the minute
    // changes just twice, at 60 and at 120, hence two tooltips.
    for (int second = 1; second < 120; ++second) {
        source.tick(1);
    }
    host.sync();
    EXPECT_EQ(host.newLabels, 119);
    EXPECT_EQ(host.newToolTips, 2);
    EXPECT_EQ(host.toolTip().title, QStringLiteral("0:02  Correo"));
    EXPECT_EQ(host.newIcons, 0);

    // Seconds hidden: 59 of 60 ticks leave the key as it is, and nothing goes on the bus.
    source.inputs.showSecondsInMenuBar = false;
    // Hiding the seconds changes the label itself, so this change is announced and synced before
    // the counts are reset.
    source.changed();
    host.sync();
    host.resetCounts();
    // From 120 to 170 seconds the time to the minute stays at 0:02.
    for (int second = 0; second < 50; ++second) {
        source.tick(1);
    }
    host.sync();
    EXPECT_EQ(host.newLabels, 0);
    EXPECT_EQ(host.labelPropertyChanges, 0);
    EXPECT_EQ(host.newToolTips, 0);
    // One step from 170 to 180 seconds crosses into 0:03, which gives a single label change and a
    // single tooltip change.
    source.tick(10);
    host.sync();
    EXPECT_EQ(host.newLabels, 1);
    EXPECT_EQ(host.newToolTips, 1);
    EXPECT_EQ(host.toolTip().title, QStringLiteral("0:03  Correo"));
}

TEST_F(StatusNotifierTest, PanelsThatDrawByNameFindTheSameIconInTheIconFolder) {
    startWithPanel();
    const QString folder = host.stringProperty(QStringLiteral("IconThemePath"));
    ASSERT_FALSE(folder.isEmpty());
    // Read as such a panel does: the name, then the file under that name in the folder.
    const auto fileFor = [&](const QString& name, std::optional<int> size) {
        // With a size, the path of an icon theme, such as hicolor/22x22/apps/name.png; without
        // one, a file directly in the folder, for panels that do not look into the theme's
        // subfolders.
        return size ? QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(folder).arg(*size).arg(name)
                    : QStringLiteral("%1/%2.png").arg(folder, name);
    };
    // Compares the files with the pixmaps sent over the bus, pixel by pixel. QImage's comparison
    // also takes the format into account, so the loaded file is converted first. The file without
    // a size must match the last pixmap of the list.
    const auto sameAsPixmaps = [&](const QString& name) {
        const DBusImageList pixmaps = host.iconPixmaps();
        ASSERT_FALSE(pixmaps.isEmpty());
        for (const DBusImage& pixmap : pixmaps) {
            const QImage file(fileFor(name, pixmap.width));
            ASSERT_FALSE(file.isNull()) << fileFor(name, pixmap.width).toStdString();
            EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32), pixmap.toImage()) << pixmap.width;
        }
        const QImage flat(fileFor(name, std::nullopt));
        EXPECT_EQ(flat.convertToFormat(QImage::Format_ARGB32), pixmaps.last().toImage());
    };

    // Two environments, idle: the active one's dot.
    const QString idle = host.stringProperty(QStringLiteral("IconName"));
    EXPECT_TRUE(idle.startsWith(QStringLiteral("tavrilon-idle-"))) << idle.toStdString();
    // QColor::name() gives "#rrggbb"; mid(1) drops the "#", which the icon name does not have.
    EXPECT_TRUE(idle.endsWith(testPalette()[2].name().mid(1))) << idle.toStdString();
    sameAsPixmaps(idle);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/hicolor/index.theme")));

    // A running task of the other environment: another name, announced with NewIcon.
    host.resetCounts();
    source.inputs.running = runningEntry(clickUpTask(QStringLiteral("Maquetar"), QStringLiteral("b")));
    source.changed();
    host.sync();
    EXPECT_GE(host.newIcons, 1);
    const QString running = host.stringProperty(QStringLiteral("IconName"));
    EXPECT_TRUE(running.startsWith(QStringLiteral("tavrilon-running-"))) << running.toStdString();
    EXPECT_TRUE(running.endsWith(testPalette()[4].name().mid(1))) << running.toStdString();
    sameAsPixmaps(running);

    // One environment: no dot, and the name says so.
    source.inputs.accounts = {twoAccounts.first()};
    source.environmentsChangedNow();
    host.sync();
    const QString plain = host.stringProperty(QStringLiteral("IconName"));
    // With no dot the name ends in the ink colour: 20 in decimal is 14 in hex, three times over.
    EXPECT_EQ(plain, QStringLiteral("tavrilon-running-141414"));
    sameAsPixmaps(plain);
    // Each look needs a name of its own, since a panel that draws by name learns of a new picture
    // through the name.
    EXPECT_EQ(QSet<QString>({idle, running, plain}).size(), 3);
}

TEST_F(StatusNotifierTest, ActivateAndContextMenuReportWhereThePanelWasClicked) {
    startWithPanel();
    QSignalSpy clicks(&controller, &StatusItemController::clicked);
    QSignalSpy menus(&controller, &StatusItemController::contextMenuRequested);

    // No position from the panel: the top right corner of the free area.
    host.callItem(QStringLiteral("Activate"), {0, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 1; }, 2000));
    // A panel that knows no position sends 0, 0, which QPoint counts as null.
    EXPECT_TRUE(clicks.at(0).at(0).toPoint().isNull());
    EXPECT_EQ(controller.anchorGeometry(), StatusItemController::screenCornerAnchor());
    EXPECT_FALSE(controller.anchorGeometry().isEmpty());

    host.callItem(QStringLiteral("Activate"), {640, 780});
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 2; }, 2000));
    EXPECT_EQ(clicks.at(1).at(0).toPoint(), QPoint(640, 780));
    // The anchor becomes a rectangle of one pixel at the click, so it is not empty even though the
    // panel gives no size.
    EXPECT_EQ(controller.anchorGeometry(), QRect(640, 780, 1, 1));

    host.callItem(QStringLiteral("ContextMenu"), {300, 10});
    ASSERT_TRUE(QTest::qWaitFor([&] { return menus.size() == 1; }, 2000));
    EXPECT_EQ(menus.at(0).at(0).toPoint(), QPoint(300, 10));
}

TEST_F(StatusNotifierTest, TheExportedMenuFollowsItsBuilderAndRunsTheClickedEntry) {
    // Set before the start so that the first exported menu already has these entries. The builder
    // reads menuRunning each time it runs, which lets a test change the menu by flipping the flag
    // and announcing a change.
    controller.setContextMenuBuilder([this](QMenu& menu) {
        if (menuRunning) {
            menu.addAction(QStringLiteral("Parar contador"), [this] { ++stops; });
            menu.addSeparator();
        }
        QAction* heading = menu.addAction(QStringLiteral("Entorno"));
        heading->setEnabled(false);
        QAction* active = menu.addAction(QStringLiteral("Acme_1"));
        active->setCheckable(true);
        active->setChecked(!menuRunning);
        if (!menuRunning) {
            active->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
        }
        QAction* settings = menu.addAction(QStringLiteral("Ajustes…"));
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settings->setEnabled(menuRunning);
    });
    startWithPanel();
    // In these lines "-" is a separator, brackets mark a disabled entry, "✓" a checked one, and
    // the shortcut follows a tab. The first entry and the separator after it come from the
    // controller, not from the builder. The underscore of "Acme_1" is doubled because a single one
    // marks a mnemonic.
    EXPECT_EQ(
        host.keptMenuLines(),
        (QStringList{StatusItemController::openPanelText, QStringLiteral("-"), QStringLiteral("[Entorno]"),
                     QStringLiteral("✓ Acme__1\tControl+1"), QStringLiteral("[Ajustes…]\tControl+comma")}));
    const uint revision = host.menuRevision();
    const int acmeId = host.menuEntryId(QStringLiteral("Acme__1"));
    const int settingsId = host.menuEntryId(QStringLiteral("Ajustes…"));

    // Starting a task changes the symbol, and the menu gains its entries: one layout update. The entries
    // that stay keep their ids, and what they lost is announced as gone, so a host that merges what it
    // learns shows them as they are.
    host.resetCounts();
    // Must change before source.changed(), or the rebuilt menu would still be the idle one.
    menuRunning = true;
    source.inputs.running = runningEntry(localTask(QStringLiteral("Correo")));
    source.changed();
    host.sync();
    EXPECT_EQ(host.layoutUpdates, 1);
    EXPECT_EQ(host.propertyUpdates, 1);
    EXPECT_GT(host.menuRevision(), revision);
    EXPECT_EQ(host.lastRemovedProperties.value(acmeId), QStringList{QStringLiteral("shortcut")});
    // "Ajustes…" goes from disabled to enabled, which is the menu protocol's default, so the
    // property is reported as removed instead of being sent as true.
    EXPECT_EQ(host.lastRemovedProperties.value(settingsId), QStringList{QStringLiteral("enabled")});
    const QStringList running{StatusItemController::openPanelText,
                              QStringLiteral("-"),
                              QStringLiteral("Parar contador"),
                              QStringLiteral("-"),
                              QStringLiteral("[Entorno]"),
                              QStringLiteral("Acme__1"),
                              QStringLiteral("Ajustes…\tControl+comma")};
    // The menu the host has kept must agree with the one menuLines() gives; a change that was not
    // announced would make them differ.
    EXPECT_EQ(host.keptMenuLines(), running);
    EXPECT_EQ(host.menuLines(), running);
    EXPECT_EQ(host.menuEntryId(QStringLiteral("Acme__1")), acmeId);
    EXPECT_EQ(host.menuEntryId(QStringLiteral("Ajustes…")), settingsId);

    // Opening it again with nothing changed: no new layout.
    host.resetCounts();
    // Id 0 is the root of the menu. The reply tells the panel whether it must fetch the layout
    // again before showing it.
    const QDBusMessage about = host.callMenu(QStringLiteral("AboutToShow"), {0});
    ASSERT_EQ(about.arguments().size(), 1);
    EXPECT_FALSE(about.arguments().first().toBool());
    host.sync();
    EXPECT_EQ(host.layoutUpdates, 0);
    EXPECT_EQ(host.propertyUpdates, 0);

    EXPECT_TRUE(host.clickWithEvent(host.menuEntryId(QStringLiteral("Parar contador"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops == 1; }, 2000));

    // A disabled entry does nothing when clicked; an unknown id neither.
    EXPECT_EQ(host.clickWithEventGroup({host.menuEntryId(QStringLiteral("Entorno")), 999}), QList<int>{999});
    host.clickWithEvent(999);
    // Gives a click that is still queued the chance to run before the counter is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(stops, 1);
}

TEST_F(StatusNotifierTest, FollowsThePanelLeavingAndComingBack) {
    source.inputs.running = runningEntry(localTask(QStringLiteral("Correo")));
    startWithPanel();

    // The panel quits: the status window stands in, with the same title.
    host.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.statusWindow() != nullptr; }, 5000));
    EXPECT_FALSE(controller.usesNotifier());
    EXPECT_EQ(controller.statusWindow()->title().line(), QStringLiteral("0:00:00  Correo"));

    // It comes back: the item registers again and shows the current clock.
    source.tick(7);
    ASSERT_TRUE(host.appear());
    ASSERT_TRUE(host.waitForItem());
    EXPECT_TRUE(controller.usesNotifier());
    EXPECT_EQ(controller.statusWindow(), nullptr);
    EXPECT_EQ(host.stringProperty(QStringLiteral("XAyatanaLabel")), QStringLiteral("0:00:07  Correo"));
}

TEST_F(StatusNotifierTest, WithoutAPanelTheStatusWindowStandsIn) {
    controller.start();
    // Checked without waiting: start() itself must settle on the window when no panel is there.
    EXPECT_FALSE(controller.usesNotifier());
    EXPECT_NE(controller.statusWindow(), nullptr);
    // A panel that starts later takes over.
    ASSERT_TRUE(host.appear());
    ASSERT_TRUE(host.waitForItem());
    EXPECT_TRUE(controller.usesNotifier());
}

TEST(DBusMenuLabels, MnemonicsAndShortcutsAsPanelsReadThem) {
    EXPECT_EQ(DBusMenuExporter::labelFor(QStringLiteral("Salir de Tavrilon")),
              QStringLiteral("Salir de Tavrilon"));
    // A single "&" becomes the panel's mnemonic mark "_", a literal "_" is doubled, and "&&"
    // becomes a plain "&".
    EXPECT_EQ(DBusMenuExporter::labelFor(QStringLiteral("&Abrir a_b && c")),
              QStringLiteral("_Abrir a__b & c"));
    // The outer list holds key combinations, the inner one the parts of a combination: modifier
    // names first, then the key in lower case.
    EXPECT_EQ(DBusMenuExporter::shortcutFor(QKeySequence(Qt::CTRL | Qt::Key_Q)),
              (DBusMenuShortcut{{QStringLiteral("Control"), QStringLiteral("q")}}));
    EXPECT_TRUE(DBusMenuExporter::shortcutFor(QKeySequence()).isEmpty());
}

} // namespace
