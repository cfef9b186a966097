/*
 * Checks what the user sees of the status item: the tray icon's pixels and tooltip, the status
 * window's size, place and clicks, the controller that chooses between the two, the menus and the
 * icon files. Views get a composed title directly, while controller tests push changes through a
 * hand-driven source. Drawing is judged by counting or sampling exact colours, so the test look
 * sets a known ink and palette. Some tests also save screenshots to look at. Window tests wait for
 * the window to be exposed before sending it mouse events.
 */
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "QuickTestSupport.h"
#include "StatusItemFixtures.h"

#include "features/design/Design.h"
#include "features/panel/PanelPlacement.h"
#include "features/statusitem/StatusItemController.h"
#include "features/statusitem/StatusItemDrawing.h"
#include "features/statusitem/StatusItemIconFiles.h"
#include "features/statusitem/StatusItemTrayView.h"
#include "features/statusitem/StatusItemWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cmath>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

// The application's symbols, with colours the checks can look for.
StatusItemLook testLook() {
    // Starts from the standard look and replaces only the colours. The ink is fixed because the
    // pixel checks below search for exactly 20, 20, 20.
    StatusItemLook look = StatusItemLook::standard();
    look.accountColor = testAccountColor;
    look.ink = QColor(20, 20, 20);
    return look;
}

// Index 12 lies beyond the eight test colours and wraps to 4, so each drawing of b's dot also
// exercises the wrap.
const QList<ClickUpAccount> twoAccounts{account(QStringLiteral("a"), QStringLiteral("Acme"), 2),
                                        account(QStringLiteral("b"), QStringLiteral("Beta"), 12)};

StatusTitle composed(std::optional<TimeEntry> entry, int elapsed, std::optional<QString> activeId,
                     QList<ClickUpAccount> accounts = twoAccounts) {
    // Goes through the real compose(), so the views are tested with titles the application can
    // produce. No entry gives an idle title, and elapsed counts from the entry's start.
    StatusTitleInputs inputs;
    inputs.running = std::move(entry);
    inputs.now = t0().addSecs(elapsed);
    inputs.accounts = std::move(accounts);
    inputs.activeId = std::move(activeId);
    return StatusTitles::compose(inputs);
}

QColor pixelAt(const QImage& image, QPointF where) {
    // Rounds down to the pixel that contains the point: a centre at 17.5 falls in pixel 17. The
    // point has to lie inside the image.
    return image.pixelColor(static_cast<int>(std::floor(where.x())), static_cast<int>(std::floor(where.y())));
}

// Whether the image holds a pixel of this colour (the antialiased edges aside, a drawn shape has many).
int pixelsOf(const QImage& image, const QColor& colour) {
    // Returns the number of pixels with exactly this colour. rgb() leaves the alpha out, so a
    // fully transparent pixel reads as black; searching for black in an icon would count its empty
    // parts as well.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                ++count;
            }
        }
    }
    return count;
}

// The widget drawn at four times its size, as on a dense screen; also saved among the tests' screenshots
// for looking at.
QImage screenshot(QWidget& widget, const QString& name) {
    constexpr int scale = 4;
    // Four times the widget's size in pixels. With the matching device pixel ratio the widget
    // still paints in its own coordinates, and the strokes come out four times as dense.
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined memory, so it is cleared first; otherwise stray pixels could
    // match a searched colour.
    image.fill(Qt::transparent);
    widget.render(&image);
    // A failed save is reported, but the image is still returned and the calling test goes on.
    EXPECT_TRUE(image.save(QDir(screenshotDir()).filePath(name)));
    return image;
}

// For each of the two environments the icon is drawn at four sizes and sampled at the dot's
// centre, where no antialiased edge mixes the colour.
TEST(StatusItemTrayIcon, DrawsTheEnvironmentsColourAsTheDot) {
    StatusItemTrayView view(testLook());
    for (const char* active : {"a", "b"}) {
        SCOPED_TRACE(active);
        const StatusTitle title = composed(std::nullopt, 0, QString::fromLatin1(active));
        view.setTitle(title);
        const QColor expected = testAccountColor(title.dot->colorIndex);
        for (const int size : {16, 22, 32, 64}) {
            const QImage image = view.iconImage(size);
            // Checked first, because sampling the centre computed for this size would be
            // meaningless on an image of another size.
            ASSERT_EQ(image.size(), QSize(size, size));
            EXPECT_EQ(pixelAt(image, StatusItemDrawing::trayDotCentre(size)).rgb(), expected.rgb())
                << "size " << size;
        }
    }
    // Colour index 12 reads as 4 (the palette wraps at 8).
    EXPECT_EQ(pixelAt(view.iconImage(22), StatusItemDrawing::trayDotCentre(22)).rgb(),
              testPalette()[4].rgb());
}

TEST(StatusItemTrayIcon, AClickUpTaskShowsItsOwnEnvironmentsDotAndOneEnvironmentNone) {
    StatusItemTrayView view(testLook());
    // The task belongs to a while b is active, so a dot in colour 2 shows that the task's own
    // environment wins.
    const TimeEntry entry = runningEntry(clickUpTask(QStringLiteral("T"), QStringLiteral("a")));
    view.setTitle(composed(entry, 5, QStringLiteral("b")));
    EXPECT_EQ(pixelAt(view.iconImage(22), StatusItemDrawing::trayDotCentre(22)).rgb(),
              testPalette()[2].rgb());

    // The same entry with a single account: the task still names a, yet no pixel may have its
    // colour.
    view.setTitle(composed(entry, 5, QStringLiteral("a"), twoAccounts.mid(0, 1)));
    const QImage plain = view.iconImage(22);
    EXPECT_EQ(pixelsOf(plain, testPalette()[2]), 0);
    // The running symbol is a filled dial in the ink colour.
    EXPECT_GT(pixelsOf(plain, QColor(20, 20, 20)), 22 * 22 / 8);
}

TEST(StatusItemTrayIcon, TheSymbolFollowsIdleAndRunningAndALookCanSupplyIt) {
    StatusItemLook look = testLook();
    int asked = 0;
    // Supplies a full black square for the running symbol and an empty one for the others. With
    // shapes this simple the number of ink pixels can be worked out exactly.
    look.symbolIcon = [&](const QString& symbol) {
        ++asked;
        QPixmap square(32, 32);
        square.fill(Qt::transparent);
        if (symbol == StatusTitles::runningSymbol) {
            square.fill(Qt::black);
        }
        return QIcon(square);
    };
    StatusItemTrayView view(look);
    view.setSymbol(StatusTitles::idleSymbol);
    EXPECT_EQ(pixelsOf(view.iconImage(16), QColor(20, 20, 20)), 0);
    view.setSymbol(StatusTitles::runningSymbol);
    // The supplied shape, recoloured in the ink, inside a halo of the ink's opposite.
    const int inner = 16 - 2 * StatusItemDrawing::haloWidth(16);
    EXPECT_EQ(pixelsOf(view.iconImage(16), QColor(20, 20, 20)), inner * inner);
    EXPECT_EQ(pixelsOf(view.iconImage(16), Qt::white), 16 * 16 - inner * inner);
    // Makes sure the supplied function was really used, since an empty idle icon alone wouldn't
    // show it.
    EXPECT_GT(asked, 0);
}

TEST(StatusItemTrayIcon, TheStandardLookDrawsTheBundledSymbolAndThePaletteColour) {
    // Only the ink is replaced here. The account colours stay the application's own, so the dot is
    // compared with Design::accountColor and not with the test palette.
    StatusItemLook look = StatusItemLook::standard();
    look.ink = QColor(20, 20, 20);
    StatusItemTrayView view(look);
    view.setTitle(composed(runningEntry(localTask(QStringLiteral("T"))), 5, QStringLiteral("b")));
    const QImage icon = view.iconImage(64);
    EXPECT_TRUE(icon.save(QDir(screenshotDir()).filePath(QStringLiteral("tray-icon-running-dot.png"))));
    EXPECT_EQ(pixelAt(icon, StatusItemDrawing::trayDotCentre(64)).rgb(), Design::accountColor(12).rgb());
    EXPECT_GT(pixelsOf(icon, QColor(20, 20, 20)), 64 * 64 / 8);
}

// The icon laid on a panel of that colour.
QImage onPanel(const QImage& icon, const QColor& panel) {
    // An opaque image without alpha: drawing over the filled panel blends the icon's transparent
    // parts with it, as a tray would.
    QImage laid(icon.size(), QImage::Format_RGB32);
    laid.fill(panel);
    QPainter painter(&laid);
    painter.drawImage(QPoint(0, 0), icon);
    return laid;
}

// How many pixels stand out from the panel (a grey level at least 96 apart).
int standingOut(const QImage& laid, const QColor& panel) {
    // Compares grey levels, not colours. A dark ink of 20 on black differs by only 20 and doesn't
    // count, so on that panel the halo has to supply the pixels; on white it differs by 235 and
    // counts.
    int count = 0;
    for (int y = 0; y < laid.height(); ++y) {
        for (int x = 0; x < laid.width(); ++x) {
            if (std::abs(qGray(laid.pixel(x, y)) - qGray(panel.rgb())) >= 96) {
                ++count;
            }
        }
    }
    return count;
}

TEST(StatusItemTrayIcon, ReadsOnBlackAndOnWhitePanelsWhateverTheInk) {
    // Dark and light inks, each with the idle and the running symbol. The dots are near their own
    // ink in brightness, so they add little contrast on the panel that is already hard for that
    // ink.
    struct Case {
        const char* name;
        QColor ink;
        QString symbol;
        std::optional<QColor> dot;
    };
    const std::vector<Case> cases{
        {"dark-idle", QColor(20, 20, 20), StatusTitles::idleSymbol, std::nullopt},
        {"dark-running", QColor(20, 20, 20), StatusTitles::runningSymbol, std::nullopt},
        {"dark-running-dot", QColor(20, 20, 20), StatusTitles::runningSymbol, QColor(30, 60, 160)},
        {"light-idle", QColor(235, 235, 235), StatusTitles::idleSymbol, std::nullopt},
        {"light-running", QColor(235, 235, 235), StatusTitles::runningSymbol, std::nullopt},
        {"light-idle-dot", QColor(235, 235, 235), StatusTitles::idleSymbol, QColor(250, 220, 60)},
    };
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusItemLook look = StatusItemLook::standard();
        look.ink = c.ink;
        // The least number of pixels grows with the square: 32 at size 16, 60 at 22, 72 at 24 and
        // 288 at 48.
        for (const int size : {16, 22, 24, 48}) {
            const QImage icon = StatusItemDrawing::trayIconImage(look, c.symbol, c.dot, size);
            const QImage onBlack = onPanel(icon, black);
            const QImage onWhite = onPanel(icon, white);
            // A stroke's worth of the square, at least, stands out on either panel.
            EXPECT_GE(standingOut(onBlack, black), size * size / 8) << size;
            EXPECT_GE(standingOut(onWhite, white), size * size / 8) << size;
            if (size == 22) {
                // Both panels side by side, four times as large.
                QImage strip(2 * size, size, QImage::Format_RGB32);
                QPainter painter(&strip);
                painter.drawImage(QPoint(0, 0), onBlack);
                painter.drawImage(QPoint(size, 0), onWhite);
                // The painter has to let go of the strip before the strip is scaled and saved.
                painter.end();
                EXPECT_TRUE(strip.scaled(strip.size() * 4)
                                .save(QDir(screenshotDir())
                                          .filePath(QStringLiteral("tray-icon-on-black-and-white-") +
                                                    QLatin1String(c.name) + QStringLiteral(".png"))));
            }
        }
    }
}

TEST(StatusItemTrayIcon, TooltipCarriesTheTitleLineAndTheTooltipLines) {
    StatusItemTrayView view(testLook());
    // Idle there is no running time to lead with, so the tooltip is the title's own, unchanged.
    view.setTitle(composed(std::nullopt, 0, QStringLiteral("b")));
    EXPECT_EQ(view.toolTip(), QStringLiteral("Tavrilon · Sin contador activo\nEntorno: Beta"));

    // 3725 s is 1:02:05. A tray shows no text beside its icon, so the tooltip's first line gets
    // the time, cut to the minute, in front of the name.
    view.setTitle(composed(runningEntry(clickUpTask(QStringLiteral("Maquetar"), QStringLiteral("b"))), 3725,
                           QStringLiteral("a")));
    EXPECT_EQ(view.toolTip(), QStringLiteral("1:02  Maquetar\nAcme › Web › Sprint\nEntorno: Beta"));
}

// Each test gets its own window, not yet shown and without a title, so sizes and positions don't
// carry over.
class StatusItemWindowTest : public ::testing::Test {
protected:
    StatusItemWindow window{testLook()};
};

TEST_F(StatusItemWindowTest, ThePointerRestingOnItShowsTheTooltipThoughItIsNeverActive) {
    const StatusTitle title =
        composed(runningEntry(clickUpTask(QStringLiteral("Revisar la documentación del contrato anual"),
                                          QStringLiteral("b"))),
                 60, QStringLiteral("a"));
    window.setTitle(title);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Another window of the application has the focus, as when the user works in the settings.
    QWidget other;
    // Placed well below the status window's usual height, so that it is less likely to cover the
    // spot where the pointer goes.
    other.setGeometry(0, 300, 100, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QApplication::setActiveWindow(&other);
    // Activation arrives through events, so it is waited for. Without it the test couldn't claim
    // that the tooltip appears on an inactive window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, 2000));
    ASSERT_FALSE(window.isActiveWindow());

    // The title is cut to a few characters: the tooltip is where the whole name is read.
    QTest::mouseMove(&window, QPoint(10, 5));
    // Qt shows a tooltip only after the pointer has rested for a while, hence the wait of up to
    // three seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), title.tooltip);
    // QToolTip is shared by the whole application; one left open could be mistaken for another
    // test's.
    QToolTip::hideText();
}

TEST_F(StatusItemWindowTest, DrawsTheWholeTitle) {
    window.setTitle(composed(std::nullopt, 0, QStringLiteral("a"), {}));
    // Taken with no accounts and no entry, so it is the width of the symbol alone, the baseline
    // for the comparison below.
    const int idleWidth = window.sizeHint().width();

    const StatusTitle title =
        composed(runningEntry(clickUpTask(QStringLiteral("Preparar presupuesto"), QStringLiteral("b"))), 4321,
                 QStringLiteral("a"));
    window.setTitle(title);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Setting the title must already have resized the window; a size that lagged behind the hint
    // would cut off the text.
    EXPECT_EQ(window.size(), window.sizeHint());
    // The time 1:12:01 and the name have to add clearly more than 100 pixels to the bare symbol.
    EXPECT_GT(window.width(), idleWidth + 100);
    EXPECT_EQ(window.toolTip(), title.tooltip);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavrilon"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));

    const QImage shot = screenshot(window, QStringLiteral("status-window-running.png"));
    // The dot in environment b's colour (index 12 → 4), and text in the ink.
    EXPECT_GT(pixelsOf(shot, testPalette()[4]), 4);
    EXPECT_GT(pixelsOf(shot, QColor(20, 20, 20)), 40);
}

TEST_F(StatusItemWindowTest, ItsSizeIsTheTitlesMeasuredSizeAtEveryTickOfTheClock) {
    // The size is measured once per shape of the title, not every second: it must still be the title's own.
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The padding applies on both sides, hence twice each. The drawing code measures only the
    // title, so it is added to the expected size.
    const QSize padding(2 * StatusItemWindow::horizontalPadding, 2 * StatusItemWindow::verticalPadding);
    const TimeEntry entry = runningEntry(localTask(QStringLiteral("Revisar 1.111 facturas")));
    // The values sit around the points where the text changes shape: 59 to 60, 3599 to 3600, 35999
    // to 36000, where 9:59:59 becomes 10:00:00, and 360000, which is 100:00:00.
    for (const int elapsed : {0, 1, 7, 9, 10, 11, 59, 60, 599, 3599, 3600, 4321, 35999, 36000, 360000}) {
        for (const bool dot : {false, true}) {
            SCOPED_TRACE(elapsed);
            const StatusTitle title =
                composed(entry, elapsed, dot ? std::optional<QString>(QStringLiteral("a")) : std::nullopt);
            window.setTitle(title);
            // The expected size is measured afresh for each title, so a size kept from an earlier
            // tick that no longer fits shows up here.
            EXPECT_EQ(window.sizeHint(), StatusItemDrawing::titleSize(title, font) + padding);
            EXPECT_EQ(window.size(), window.sizeHint());
        }
    }
}

TEST_F(StatusItemWindowTest, IdleWithOneEnvironmentDrawsTheSymbolAlone) {
    // One account means no dot, so not a single pixel may have a's colour, and with no text the
    // window stays narrower than 60 pixels.
    window.setTitle(composed(std::nullopt, 0, QStringLiteral("a"), twoAccounts.mid(0, 1)));
    const QImage shot = screenshot(window, QStringLiteral("status-window-idle.png"));
    EXPECT_EQ(pixelsOf(shot, testPalette()[2]), 0);
    EXPECT_GT(pixelsOf(shot, QColor(20, 20, 20)), 4);
    EXPECT_LT(window.sizeHint().width(), 60);
}

TEST_F(StatusItemWindowTest, KeepsItsRightEdgeWhenTheTitleGrows) {
    window.setTitle(composed(std::nullopt, 0, std::nullopt, {}));
    // Moved before the title grows, to give the window a known place other than the corner.
    window.move(300, 20);
    const int right = window.geometry().right();
    window.setTitle(
        composed(runningEntry(localTask(QStringLiteral("Una tarea de nombre largo"))), 10, std::nullopt, {}));
    // The window gets wider, so its left edge must move left by the same amount for the right edge
    // to stay.
    EXPECT_EQ(window.geometry().right(), right);
    EXPECT_EQ(window.y(), 20);
}

TEST_F(StatusItemWindowTest, GrowsFromItsCornerWhereverTheWindowManagerPutItAtFirst) {
    window.setTitle(composed(std::nullopt, 0, std::nullopt, {}));
    window.placeAtScreenCorner();
    // The corner the window means to keep, stored apart from where it actually is. Both agree
    // right after placing.
    const std::optional<QPoint> corner = window.wantedTopRight();
    ASSERT_TRUE(corner);
    EXPECT_EQ(window.geometry().topRight(), *corner);
    // A window manager that ignores the first position (openbox) maps it at the top left corner.
    window.move(0, 0);
    window.setTitle(
        composed(runningEntry(localTask(QStringLiteral("Una tarea de nombre largo"))), 10, std::nullopt, {}));
    // The window was moved to 0, 0 by code, not dragged, so the wanted corner still holds and the
    // next resize takes the window back to it.
    EXPECT_EQ(window.geometry().topRight(), *corner);
    EXPECT_GT(window.x(), 0);

    // Dragged elsewhere, it grows and shrinks from the new place.
    window.setTitle(composed(std::nullopt, 0, std::nullopt, {}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start(5, 5);
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, start);
    // Built by hand: a move has no button of its own, but the left one is given as held down,
    // which is what makes it a drag. The position is passed both within the window and on the
    // screen.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(-200, 100)),
                     QPointF(window.mapToGlobal(start + QPoint(-200, 100))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, start + QPoint(-200, 100));
    const QPoint dragged = window.geometry().topRight();
    // Only a drag by the user replaces the wanted corner; from here on the title grows from the
    // dropped place.
    EXPECT_EQ(window.wantedTopRight(), dragged);
    window.setTitle(
        composed(runningEntry(localTask(QStringLiteral("Una tarea de nombre largo"))), 10, std::nullopt, {}));
    EXPECT_EQ(window.geometry().topRight(), dragged);
}

TEST_F(StatusItemWindowTest, ItsSizeIsFixedToItsTitle) {
    // Smallest and largest the same, following the title: the window is never the user's to resize, and a
    // tiling compositor (sway) floats it at that size rather than giving it half the screen.
    window.setTitle(
        composed(runningEntry(localTask(QStringLiteral("Una tarea de nombre largo"))), 10, std::nullopt, {}));
    // Equal minimum and maximum are what make the size fixed, so both must move each time the
    // title does.
    EXPECT_EQ(window.minimumSize(), window.size());
    EXPECT_EQ(window.maximumSize(), window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setTitle(composed(std::nullopt, 0, std::nullopt, {}));
    // Now the title shrinks. A minimum left over from the longer title would hold the window at
    // its old width.
    EXPECT_EQ(window.size(), window.sizeHint());
    EXPECT_EQ(window.minimumSize(), window.size());
    EXPECT_EQ(window.maximumSize(), window.size());
}

TEST_F(StatusItemWindowTest, ClicksGoOutAsClickOrContextMenu) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(&window, &StatusItemWindow::clicked);
    QSignalSpy menus(&window, &StatusItemWindow::contextMenuRequested);
    // Computed after the window is exposed, when its height is final; halfway down is inside the
    // window.
    const QPoint inside(5, window.height() / 2);

    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(menus.size(), 0);

    // The right button and Ctrl with the left button both ask for the menu, so two requests are
    // expected and the number of clicks must stay at 1.
    QTest::mouseClick(&window, Qt::RightButton, Qt::NoModifier, inside);
    QTest::mouseClick(&window, Qt::LeftButton, Qt::ControlModifier, inside);
    EXPECT_EQ(clicks.size(), 1);
    ASSERT_EQ(menus.size(), 2);
    // The signal carries the place on the screen, not within the window, so the receiver can use
    // it without knowing the window.
    EXPECT_EQ(menus.at(0).at(0).toPoint(), window.mapToGlobal(inside));
}

TEST_F(StatusItemWindowTest, DraggingMovesTheWindowWithoutAClick) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Moved after showing, so a placement made while the window is mapped can't replace the known
    // start.
    window.move(200, 200);
    QSignalSpy clicks(&window, &StatusItemWindow::clicked);
    const QPoint start(5, 5);
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 30)),
                     QPointF(window.mapToGlobal(start + QPoint(40, 30))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 30));
    // The release at the end of a drag must not count as a click, although press and release both
    // happened on the window.
    EXPECT_EQ(clicks.size(), 0);
    // 200 + 40 and 200 + 30: the window follows the pointer by exactly the distance dragged.
    EXPECT_EQ(window.pos(), QPoint(240, 230));
}

// Gives only the source and the scheduler. Each test builds its own controller, because the
// presentation differs and some inputs are set before start().
class StatusItemControllerTest : public ::testing::Test {
protected:
    StatusItemControllerTest() {
        source.inputs.now = t0();
        source.inputs.accounts = twoAccounts;
        source.inputs.activeId = QStringLiteral("a");
    }

    ManualClock clock{t0()};
    ManualScheduler scheduler{clock};
    FakeTitleSource source;
};

TEST_F(StatusItemControllerTest, WithoutATrayTheStatusWindowShowsTheLiveTitle) {
    // The offscreen platform has no system tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    // No presentation is named, so the controller decides by itself, and without a tray it must
    // take the window.
    StatusItemController controller(source, scheduler, testLook());
    controller.start();
    ASSERT_FALSE(controller.usesTray());
    StatusItemWindow* window = controller.statusWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title().key, QStringLiteral("dot-a-2"));
    // The panel is placed by this rectangle, so it has to be the window's frame as it stands on
    // the screen.
    EXPECT_EQ(controller.anchorGeometry(), window->frameGeometry());

    source.inputs.running = runningEntry(localTask(QStringLiteral("Llamada")));
    // Moves the source 61 s past the start and announces it, which also brings out the entry set
    // on the line above.
    source.tick(61);
    EXPECT_EQ(window->title().text, QStringLiteral(" 0:01:01  Llamada"));
    EXPECT_EQ(window->title().symbol, QStringLiteral("stopwatch-fill"));

    // The window keeps looking for a tray.
    EXPECT_EQ(scheduler.repeatingIntervals(),
              std::vector<std::chrono::milliseconds>{StatusItemController::trayCheckInterval});
    scheduler.advance(StatusItemController::trayCheckInterval);
    EXPECT_FALSE(controller.usesTray());
}

TEST_F(StatusItemControllerTest, InTheTrayTheTitleGoesToTheIconAndTooltip) {
    // The tray is asked for explicitly, because the platform the tests run on has none and the
    // automatic choice would take the window.
    StatusItemController controller(source, scheduler, testLook(), StatusItemController::Presentation::tray);
    controller.start();
    ASSERT_TRUE(controller.usesTray());
    // Only one of the two views exists at a time, so nothing may be put on the screen beside the
    // tray icon.
    EXPECT_EQ(controller.statusWindow(), nullptr);
    StatusItemTrayView* tray = controller.trayView();
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Tavrilon · Sin contador activo\nEntorno: Acme"));
    EXPECT_EQ(pixelAt(tray->iconImage(22), StatusItemDrawing::trayDotCentre(22)).rgb(),
              testPalette()[2].rgb());
    // The tray never shows the menu by itself: the controller's listeners decide (no menu while a reminder
    // waits).
    EXPECT_EQ(tray->trayIcon().contextMenu(), nullptr);

    source.inputs.running = runningEntry(clickUpTask(QStringLiteral("Maquetar"), QStringLiteral("b")));
    source.tick(5);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("0:00  Maquetar\nAcme › Web › Sprint\nEntorno: Beta"));
    EXPECT_EQ(pixelAt(tray->iconImage(22), StatusItemDrawing::trayDotCentre(22)).rgb(),
              testPalette()[4].rgb());

    // XEmbed trays show no label: the tooltip carries the running time to the minute, and changes once a
    // minute although the title is drawn every second.
    const int updates = tray->toolTipUpdates();
    // 125 ticks take the elapsed time from 5 s to 130 s. The minute changes at 60 and at 120,
    // hence two updates.
    for (int second = 5; second < 130; ++second) {
        source.tick(1);
    }
    EXPECT_EQ(tray->toolTipUpdates() - updates, 2);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("0:02  Maquetar\nAcme › Web › Sprint\nEntorno: Beta"));

    QSignalSpy clicks(&controller, &StatusItemController::clicked);
    QSignalSpy menus(&controller, &StatusItemController::contextMenuRequested);
    // The signals are emitted by hand, standing in for a desktop. A trigger becomes a click and a
    // context request becomes a menu request, while the double click is expected to give neither.
    emit tray->trayIcon().activated(QSystemTrayIcon::Trigger);
    emit tray->trayIcon().activated(QSystemTrayIcon::DoubleClick);
    emit tray->trayIcon().activated(QSystemTrayIcon::Context);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(menus.size(), 1);
    // No periodic look for a tray when the tray is in use.
    EXPECT_EQ(scheduler.activeTimers(), 0);
}

TEST_F(StatusItemControllerTest, ClicksReachTheController) {
    StatusItemController controller(source, scheduler, testLook(),
                                    StatusItemController::Presentation::window);
    controller.start();
    QSignalSpy clicks(&controller, &StatusItemController::clicked);
    QSignalSpy menus(&controller, &StatusItemController::contextMenuRequested);
    StatusItemWindow* window = controller.statusWindow();
    // The controller shows the window itself in start(); the mouse events are sent only once it is
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(menus.size(), 1);
}

TEST_F(StatusItemControllerTest, TheContextMenuIsBuiltForEachShowingAndFreezesTheTitle) {
    StatusItemController controller(source, scheduler, testLook(),
                                    StatusItemController::Presentation::window);
    int builds = 0;
    // Adds its actions without clearing the menu. Two actions on the second showing, not four,
    // therefore prove that the controller empties the menu before each build.
    controller.setContextMenuBuilder([&](QMenu& menu) {
        ++builds;
        menu.addAction(QStringLiteral("Informes"));
        menu.addAction(QStringLiteral("Salir de Tavrilon"));
    });
    source.inputs.running = runningEntry(localTask(QStringLiteral("T")));
    controller.start();
    StatusItemWindow* window = controller.statusWindow();
    // The same QMenu serves both showings, so the reference stays good for the whole loop.
    QMenu& menu = window->contextMenu();

    for (int showing = 1; showing <= 2; ++showing) {
        controller.showContextMenu(window->mapToGlobal(QPoint(4, 4)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
        EXPECT_EQ(builds, showing);
        EXPECT_EQ(menu.actions().size(), 2);
        // An open menu has to be counted exactly once, or a single close wouldn't end the freeze.
        EXPECT_EQ(controller.presenter().menuTrackingDepth(), 1);

        const QString before = window->title().text;
        // The source moves on by five seconds and announces it, but the text must stay as it was
        // while the menu is open.
        source.tick(5);
        EXPECT_EQ(window->title().text, before);

        menu.hide();
        // Hiding the menu brings the depth to 0 at once; the title catches up only when the posted
        // update runs.
        EXPECT_EQ(controller.presenter().menuTrackingDepth(), 0);
        scheduler.runPosted();
        // Each round adds five seconds, so the first shows 05 and the second 10; the padding to
        // two digits keeps the clock's format.
        EXPECT_EQ(window->title().text,
                  QStringLiteral(" 0:00:%1  T").arg(showing * 5, 2, 10, QLatin1Char('0')));
    }
}

TEST_F(StatusItemControllerTest, TheStatusWindowsMenuHangsUnderItWhereverItWasClicked) {
    StatusItemController controller(source, scheduler, testLook(),
                                    StatusItemController::Presentation::window);
    controller.setContextMenuBuilder([](QMenu& menu) {
        menu.addAction(QStringLiteral("Nueva tarea…"));
        menu.addAction(QStringLiteral("Salir de Tavrilon"));
    });
    source.inputs.running = runningEntry(localTask(QStringLiteral("Revisar el contrato anual")));
    controller.start();
    StatusItemWindow* window = controller.statusWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QMenu& menu = window->contextMenu();
    // Taken before the menu opens, while the window stands still, as the place the menu is
    // measured against.
    const QRect frame = window->frameGeometry();

    // A right click in the middle of the title: the menu must not cover the title it belongs to.
    controller.showContextMenu(frame.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
    const QRect shown = menu.geometry();
    EXPECT_FALSE(shown.intersects(frame));
    // QRect::bottom() is the last row inside the rectangle, so the first row below it is bottom()
    // + 1, and the gap comes after that.
    EXPECT_EQ(shown.top(), frame.bottom() + 1 + PanelGeometry::anchorGap);
    // Together the two checks say that menu and title overlap sideways, while leaving open which
    // edge they share.
    EXPECT_LE(shown.left(), frame.right());
    EXPECT_GE(shown.right(), frame.left());
    menu.hide();
}

TEST_F(StatusItemControllerTest, WithoutABuilderNoMenuShows) {
    StatusItemController controller(source, scheduler, testLook(),
                                    StatusItemController::Presentation::window);
    controller.start();
    // With nothing to fill the menu it must stay hidden, and the presenter must not count it as
    // open: no close would follow, and the title would stay frozen for a while.
    controller.showContextMenu(QPoint(10, 10));
    EXPECT_FALSE(controller.statusWindow()->contextMenu().isVisible());
    EXPECT_EQ(controller.presenter().menuTrackingDepth(), 0);
}

TEST(StatusItemMenuWatcher, CountsEachMenuOnceAndADestroyedMenuAsClosed) {
    StatusItemMenuWatcher watcher;
    QSignalSpy opened(&watcher, &StatusItemMenuWatcher::menuOpened);
    QSignalSpy closed(&watcher, &StatusItemMenuWatcher::menuClosed);
    // On the heap because the test deletes it while it counts as open; the popup lives on the
    // stack and closes normally.
    auto* exported = new QMenu;
    watcher.watch(exported);
    QMenu popup;
    popup.addAction(QStringLiteral("Uno"));

    // A menu drawn by the tray host: only its signals are seen.
    emit exported->aboutToShow();
    // A real popup announces itself and then becomes visible. It may still be counted only once,
    // so both menus together make two.
    popup.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isVisible(); }, 2000));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(watcher.openCount(), 2);
    // True because of the popup alone, as the other menu was never shown on the screen.
    EXPECT_TRUE(watcher.anyMenuVisible());

    popup.hide();
    EXPECT_EQ(closed.size(), 1);
    // The first menu still counts as open here but isn't visible: the count follows signals, this
    // check looks at widgets.
    EXPECT_FALSE(watcher.anyMenuVisible());
    // A deleted menu sends no closing signal of its own, so its destruction has to count as the
    // close, or the count would stay at 1.
    delete exported;
    EXPECT_EQ(closed.size(), 2);
    EXPECT_EQ(watcher.openCount(), 0);
}

} // namespace

namespace {

// Writes one look in two sizes into a scratch folder, reads the files back, and then tries a
// folder that can't be created.
TEST(StatusItemIconFiles, WritesEachLookOnceAndNeverThroughWhatStandsInItsPlace) {
    QTemporaryDir scratch;
    // Without a scratch folder the paths below would point elsewhere, so the test stops here.
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.filePath(QStringLiteral("icons"));
    StatusItemIconFiles files(folder);
    QList<QImage> images;
    // Two sizes, so the checks can tell the files apart: the flat file must hold the 22 pixel
    // image, and each size has its own place in the hicolor tree.
    for (const int size : {16, 22}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 30));
        images.append(image);
    }

    // A link left where a file goes, pointing at a file of someone else's: replaced, the target untouched.
    QDir().mkpath(folder);
    const QString victim = scratch.filePath(QStringLiteral("victim.txt"));
    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
    // Closed so that the text is really on disk before the link is made and the file read back.
    target.close();
    ASSERT_TRUE(QFile::link(victim, files.flatFile(QStringLiteral("tavrilon-idle-141414"))));

    ASSERT_TRUE(files.write(QStringLiteral("tavrilon-idle-141414"), images));
    // The name must now be a regular file. Had the image been written through the link, the link
    // would still be there and the text file would hold a picture.
    EXPECT_FALSE(QFileInfo(files.flatFile(QStringLiteral("tavrilon-idle-141414"))).isSymLink());
    EXPECT_EQ(QImage(files.flatFile(QStringLiteral("tavrilon-idle-141414"))).size(), QSize(22, 22));
    EXPECT_EQ(QImage(folder + QStringLiteral("/hicolor/16x16/apps/tavrilon-idle-141414.png")).size(),
              QSize(16, 16));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("keep"));
    EXPECT_TRUE(files.isWritten(QStringLiteral("tavrilon-idle-141414")));

    // A folder that cannot be made (a file stands there): no name to publish, and no crash.
    StatusItemIconFiles blocked(victim + QStringLiteral("/icons"));
    EXPECT_FALSE(blocked.write(QStringLiteral("tavrilon-idle-141414"), images));
    EXPECT_FALSE(blocked.write(QString(), images));
}

} // namespace
