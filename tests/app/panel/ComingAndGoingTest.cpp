#include "Fades.h"
#include "PanelTestRig.h"
#include "QuickTestSupport.h"
#include "StatusItemPanel.h"
#include "features/panel/MenuPanelController.h"
#include "features/reminders/BubblePanelController.h"
#include "features/reminders/BubbleWindow.h"
#include "support/ActivityLog.h"
#include "support/ClickUpLinks.h"
#include "support/Sound.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tavril;
using namespace tavril::testing;

namespace {

// What hangs from the status item: the main panel, asked for, and the bubble, which comes unasked.
enum class Hanging { panel, bubble };
// What the user does, or what happens, one after the other.
enum class Course { show, close, closeWhileShowing, showWhileClosing };

struct ComingAndGoingCase {
    Hanging hanging;
    bool compositor;
    Course course;
};

std::string describe(const ComingAndGoingCase& c) {
    std::string name = c.hanging == Hanging::panel ? "Panel" : "Bubble";
    name += c.compositor ? "Composited" : "WithoutCompositor";
    switch (c.course) {
    case Course::show:
        return name + "Shows";
    case Course::close:
        return name + "Closes";
    case Course::closeWhileShowing:
        return name + "ClosesWhileComing";
    case Course::showWhileClosing:
        return name + "ShowsWhileGoing";
    }
    return name;
}

std::string caseName(const ::testing::TestParamInfo<ComingAndGoingCase>& info) {
    return describe(info.param);
}

void PrintTo(const ComingAndGoingCase& c, std::ostream* out) {
    *out << describe(c);
}

std::vector<ComingAndGoingCase> allCases() {
    std::vector<ComingAndGoingCase> cases;
    for (const Hanging hanging : {Hanging::panel, Hanging::bubble}) {
        for (const bool compositor : {true, false}) {
            for (const Course course :
                 {Course::show, Course::close, Course::closeWhileShowing, Course::showWhileClosing}) {
                cases.push_back({hanging, compositor, course});
            }
        }
    }
    return cases;
}

// The window the user is typing in when something comes.
const QByteArray kOtherWindow = R"(
import QtQuick
import QtQuick.Window

Window {
    width: 300
    height: 200
    color: "white"
}
)";

// The main panel and the bubble over the same animation time, with the answer to "is there a compositor"
// set by the case: each shows, closes and counts its closes the way its owner does it.
class ComingAndGoing : public QuickTest, public ::testing::WithParamInterface<ComingAndGoingCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(host().load(kOtherWindow)) << host().errors().toStdString();
        window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        compositing = std::make_unique<CompositingAs>(GetParam().compositor);

        built = std::make_unique<StatusItemPanel>(rig, links, log, StatusItemActions::Queries{});
        built->panel->setAvailableGeometry([](const QRect&) { return QRect(0, 0, 1280, 800); });
        QObject::connect(built->panel.get(), &MenuPanelController::closed, [this] { ++closes; });

        bubble = std::make_unique<BubblePanelController>(
            rig.scheduler, sound, BubblePanelController::quickSurfaces(host().engine()),
            [](const QRectF&) { return QRectF(0, 0, 1280, 800); });
        QObject::connect(bubble.get(), &BubblePanelController::closed, [this] { ++closes; });
    }
    void TearDown() override {
        bubble.reset();
        built.reset();
        compositing.reset();
        QuickTest::TearDown();
    }

    bool isPanel() const { return GetParam().hanging == Hanging::panel; }

    void show() {
        if (isPanel()) {
            built->panel->show(PanelAnchor{QRect(900, 0, 24, 24), std::nullopt, std::nullopt});
        } else {
            const QVariantMap properties{{QStringLiteral("text"), QStringLiteral("Entrada guardada")},
                                         {QStringLiteral("symbol"), QStringLiteral("check-circle")}};
            bubble->show(BubbleContent{QStringLiteral("ToastView"), properties, nullptr},
                         QRectF(900, 0, 24, 24), 0, true);
            auto* surface = dynamic_cast<BubbleWindow*>(bubble->panel());
            ASSERT_TRUE(surface && surface->content()) << (surface ? surface->errors().toStdString() : "");
            bubbles.append(surface->window());
        }
        QCoreApplication::processEvents();
    }
    void close() {
        if (isPanel()) {
            built->panel->close();
        } else {
            bubble->close(true);
        }
        QCoreApplication::processEvents();
    }
    // The window on screen (the last bubble shown).
    QQuickWindow* shown() { return isPanel() ? built->panel->window() : bubbles.last().data(); }
    // Animation time passes, and the windows follow.
    void pass(int ms) {
        animations.advance(ms);
        QCoreApplication::processEvents();
    }

    // First: the animations of everything after it move only when the test says.
    ManualAnimations animations;
    PanelRig rig;
    ClickUpLinks links{[](const QUrl&) {}, [] { return false; }};
    ActivityLog log{rig.folder.path(), rig.clock};
    SilentSound sound;
    std::unique_ptr<CompositingAs> compositing;
    std::unique_ptr<StatusItemPanel> built;
    std::unique_ptr<BubblePanelController> bubble;
    QList<QPointer<QQuickWindow>> bubbles;
    int closes = 0;
};

// Both come and go the same way: with a compositor the whole window fades, in over 160 ms and out over
// 120 ms on a curve that starts at once (three quarters of the way at half the time); without one a
// see-through window cannot show, so it appears and goes at once. A close while coming goes from where it
// is; a show while going turns back from where it is, without a flash. In the end nothing moves, the closes
// were each heard once, and the bubble never took the keyboard from the window the user typed in.
TEST_P(ComingAndGoing, AsTheUserSeesIt) {
    const ComingAndGoingCase c = GetParam();
    const bool fades = c.compositor;
    show();
    ASSERT_FALSE(HasFatalFailure());
    QQuickWindow* first = shown();
    EXPECT_TRUE(first->isVisible());
    EXPECT_DOUBLE_EQ(first->opacity(), fades ? 0.0 : 1.0) << "just shown";
    int expectedCloses = 0;
    bool expectVisible = true;

    switch (c.course) {
    case Course::show:
        pass(WindowFade::fadeInMs / 2);
        if (fades) {
            EXPECT_NEAR(first->opacity(), 0.75, 0.1) << "half the time in";
        }
        pass(WindowFade::fadeInMs + 100);
        break;
    case Course::close:
        pass(WindowFade::fadeInMs + 100);
        EXPECT_DOUBLE_EQ(first->opacity(), 1.0);
        close();
        EXPECT_EQ(first->isVisible(), fades) << "just closed";
        if (fades) {
            pass(WindowFade::fadeOutMs / 2);
            EXPECT_TRUE(first->isVisible());
            EXPECT_NEAR(first->opacity(), 0.25, 0.1) << "half the time out";
        }
        pass(WindowFade::fadeOutMs + 100);
        expectVisible = false;
        expectedCloses = 1;
        break;
    case Course::closeWhileShowing: {
        pass(WindowFade::fadeInMs / 2);
        const qreal reached = first->opacity();
        close();
        if (fades) {
            pass(16);
            EXPECT_TRUE(first->isVisible());
            EXPECT_GT(first->opacity(), 0.0);
            EXPECT_LT(first->opacity(), reached) << "goes from where it was, down";
        } else {
            EXPECT_FALSE(first->isVisible());
        }
        pass(WindowFade::fadeOutMs + 100);
        expectVisible = false;
        expectedCloses = 1;
        break;
    }
    case Course::showWhileClosing:
        pass(WindowFade::fadeInMs + 100);
        close();
        pass(WindowFade::fadeOutMs / 2);
        show();
        if (isPanel()) {
            EXPECT_TRUE(first->isVisible());
            if (fades) {
                EXPECT_NEAR(first->opacity(), 0.25, 0.1) << "no flash: turns back from where it was";
            }
        } else {
            // The bubble going is another window: it goes at once rather than show through the new one, which
            // comes in as any bubble does.
            EXPECT_FALSE(first->isVisible());
            EXPECT_NE(shown(), first);
            EXPECT_DOUBLE_EQ(shown()->opacity(), fades ? 0.0 : 1.0);
        }
        // The panel's close is heard once it is hidden: not at all when it turned back before that.
        expectedCloses = !isPanel() || !fades ? 1 : 0;
        pass(WindowFade::fadeInMs + 100);
        break;
    }

    QQuickWindow* last = shown();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->isVisible(), expectVisible);
    // Hidden or shown, the window stands as it will next show: opaque.
    EXPECT_DOUBLE_EQ(last->opacity(), 1.0);
    EXPECT_EQ(closes, expectedCloses);
    if (!isPanel()) {
        EXPECT_FALSE(first->isVisible() && first != last);
    } else if (expectVisible) {
        // The panel is asked for: it takes the keyboard. (The offscreen platform gives the keyboard to every
        // window it shows, so that the bubble does not take it is seen on a real X server, DesktopTest.)
        EXPECT_TRUE(QTest::qWaitForWindowActive(last));
    }
    // Nothing moves any more: no fade runs for a window at rest, least of all a hidden one.
    for (QQuickWindow* each : {first, last}) {
        for (const QAbstractAnimation* animation : each->findChildren<QAbstractAnimation*>()) {
            EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped)
                << animation->objectName().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothWindows, ComingAndGoing, ::testing::ValuesIn(allCases()), caseName);

} // namespace
