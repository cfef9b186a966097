/*
 * Runs the real panel window over a PanelRig so that tests can click, type and read what it shows.
 * SetUp builds the panel and routes its requests into lists and counters; open() shows the window
 * and waits until it is active. After each action a test calls settle() before checking, so that
 * posted work, row animations and drawing are done.
 */
#pragma once

#include "Fades.h"
#include "PanelTestRig.h"
#include "QuickTestSupport.h"
#include "StatusItemPanel.h"
#include "features/panel/MenuPanelController.h"
#include "features/panel/PanelPlacement.h"
#include "features/statusitem/StatusItemActions.h"
#include "features/statusitem/StatusItemPresenter.h"
#include "features/statusitem/StatusItemTitleSource.h"
#include "support/ActivityLog.h"
#include "support/ClickUpLinks.h"

#include <QFile>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tavril::testing {

// The real panel window over the rig's services, with the fades off and a fixed screen.
struct PanelWindowTest : QuickTest {
    FadesOff fadesOff;
    PanelRig rig;
    QStringList linksOpened;
    ClickUpLinks links{[this](const QUrl& url) { linksOpened.append(url.toString()); }, [] { return false; }};
    // Takes its folder and clock from the rig, so it must stay declared after it.
    ActivityLog log{rig.folder.path(), rig.clock};
    QStringList toasts;
    int nudges = 0;
    bool reminder = false;
    std::unique_ptr<StatusItemPanel> built;
    StatusItemActions* actions = nullptr;

    void SetUp() override {
        StatusItemActions::Queries queries;
        queries.reminderUp = [this] { return reminder; };
        // A fixed anchor at the top of a fixed 1280 by 800 area keeps the panel's placement
        // independent of the real screen.
        queries.anchor = [] { return PanelAnchor{QRect(900, 0, 24, 24), std::nullopt, std::nullopt}; };
        built = std::make_unique<StatusItemPanel>(rig, links, log, queries);
        actions = built->actions.get();
        QObject::connect(actions, &StatusItemActions::bubbleNudgeRequested, [this] { ++nudges; });
        QObject::connect(actions, &StatusItemActions::toastRequested,
                         [this](const QString& text, const QString&, bool) { toasts.append(text); });
        QObject::connect(actions, &StatusItemActions::reportsRequested, [this] { ++rig.reportsOpened; });
        QObject::connect(actions, &StatusItemActions::settingsRequested, [this] { ++rig.settingsOpened; });
        panel().setAvailableGeometry([](const QRect&) { return QRect(0, 0, 1280, 800); });
    }
    void TearDown() override {
        // The pointer is borrowed from built, so it is cleared first. From here on panel() and the
        // helpers that use it must not be called.
        actions = nullptr;
        built.reset();
        QuickTest::TearDown();
    }

    MenuPanelController& panel() { return actions->mainPanel(); }
    QQuickWindow* panelWindow() { return panel().window(); }
    QQuickItem* find(const QString& name) {
        QQuickItem* found = findItem(panelWindow(), name);
        // Records a failure but doesn't stop the test, so callers must still check for null before
        // using the item.
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    void open() {
        actions->showMain(false);
        // A failed ASSERT here leaves open() alone; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panelWindow()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(panelWindow()));
        QCoreApplication::processEvents();
        rig.scheduler.runPosted();
        waitForRows();
    }
    void settle() {
        QCoreApplication::processEvents();
        // Posted work may change the rows, so it runs before the wait for them, and the frame
        // comes last to show the final state.
        rig.scheduler.runPosted();
        waitForRows();
        waitForFrame(panelWindow());
    }
    // Rows that come and go animate for about half a second; checks and pictures want them at rest.
    void waitForRows() {
        // A missing or invisible list, as on other pages, is skipped and is no failure.
        if (QQuickItem* list = findItem(panelWindow(), QStringLiteral("taskList"));
            list && list->isVisible()) {
            EXPECT_TRUE(waitForRest(list));
        }
    }
    QString text(const QString& name) {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    }
};

} // namespace tavril::testing
