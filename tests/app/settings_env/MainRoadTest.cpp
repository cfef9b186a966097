#include "../support/KeyringProbe.h"
#include "AsyncTest.h"
#include "SettingsEnvRig.h"
#include "app/WindowManager.h"
#include "features/panel/MainPanelPresenter.h"
#include "features/statusitem/StatusItemActions.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "support/LibsecretKeychain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

namespace tavril::testing {
namespace {

// A new user, tried as one would: the first-run settings window, a token pasted from the clipboard, the real
// Secret Service, ClickUp over real HTTP, then the panel.
class MainRoadTest : public SettingsEnvTest {
protected:
    QQuickItem* shown(QQuickWindow* window, const QString& name) {
        QQuickItem* found = findItem(window, name);
        return found && found->isVisible() ? found : nullptr;
    }
};

TEST_F(MainRoadTest, ANewUserConnectsClickUpFromTheFirstRunWindowAndTimesATask) {
    TAVRIL_REQUIRE_SECRET_SERVICE();
    auto keyring = std::make_shared<LibsecretKeychain>(kTestAppId);
    platform.keychain = keyring;
    serveClickUp(oneTeam());
    start();

    // The first-run window waits for the keyring to tell that nothing is stored.
    scheduler->runPosted();
    ASSERT_EQ(settle(env->repo().loadProviders()).value, true);
    scheduler->advance(AppEnvironment::firstRunSettingsDelay);
    QQuickView* window = env->windows().window(WindowManager::Kind::settings);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    waitForFrame(window);
    ASSERT_TRUE(shown(window, QStringLiteral("addEnvironmentButton")));
    clickItem(shown(window, QStringLiteral("addEnvironmentButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, QStringLiteral("pasteButton")) != nullptr; }));

    QGuiApplication::clipboard()->setText(QStringLiteral(" pk_road_token\n"));
    const bool clipboardWorks = QGuiApplication::clipboard()->text() == QStringLiteral(" pk_road_token\n");
    if (clipboardWorks) {
        clickItem(shown(window, QStringLiteral("pasteButton")));
    } else {
        clickItem(shown(window, QStringLiteral("tokenField")));
        typeText(window, QStringLiteral("pk_road_token"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return findItem(window, QStringLiteral("tokenHint"))->property("text") ==
               QStringLiteral("Token pegado (13 caracteres)");
    }));
    clickItem(shown(window, QStringLiteral("connectButton")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(window, QStringLiteral("connectedUser")) != nullptr; }, 10000));

    // One workspace: chosen, and the environment named after it.
    ASSERT_EQ(env->accounts().accounts().size(), 1);
    const ClickUpAccount account = env->accounts().accounts().first();
    EXPECT_EQ(account.name, QStringLiteral("Acme"));
    EXPECT_EQ(account.teamId, QStringLiteral("9001"));
    EXPECT_EQ(getNow(*keyring, account.tokenKey()), QStringLiteral("pk_road_token"));
    EXPECT_FALSE(shown(window, QStringLiteral("workspacePicker")));
    // The token is in the keyring, not in the user defaults.
    QFile defaults(platform.defaultsPath);
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_FALSE(defaults.readAll().contains("pk_road_token"));

    // Its spaces are listed.
    auto* pane = findItem(window, QStringLiteral("environmentEditor"));
    ASSERT_NE(pane, nullptr);
    auto* editor = pane->property("editor").value<EnvironmentEditorPresenter*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->spaces().size() == 2; }, 10000));
    clickItem(shown(window, QStringLiteral("allSpacesSwitch")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findItems(window->contentItem(), QStringLiteral("space")).size() == 2; }, 10000));
    EXPECT_TRUE(waitForRest(window->contentItem()));
    EXPECT_FALSE(grabToPng(window, QStringLiteral("settings-window-environments-connected")).isEmpty());

    // At the smallest window every text and control of the pane stays whole and inside the window.
    window->resize(WindowManager::traits(WindowManager::Kind::settings).minimumSize);
    EXPECT_TRUE(waitForRest(window->contentItem()));
    QList<QQuickItem*> pending = {findItem(window, QStringLiteral("environmentEditor"))->parentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeLast();
        if (!item->isVisible()) {
            continue;
        }
        if (item->inherits("QQuickText") || item->inherits("QQuickControl")) {
            const QString what = item->property("text").toString();
            EXPECT_FALSE(item->property("truncated").toBool()) << what.toStdString();
            EXPECT_LE(item->mapToScene(QPointF(item->width(), 0)).x(), window->width() + 0.5)
                << what.toStdString();
        }
        pending.append(item->childItems());
    }
    EXPECT_FALSE(grabToPng(window, QStringLiteral("settings-smallest-environments-connected")).isEmpty());

    // The panel lists the workspace's tasks, and starting one starts it in ClickUp.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler->runPosted();
            for (const TaskRef& task : env->repo().tasks()) {
                if (task.id == QLatin1String("t1")) {
                    return true;
                }
            }
            return false;
        },
        10000));
    // The panel works out its rows only while it is on screen, as when the user opens it.
    MainPanelPresenter& panel = env->statusActions().presenter();
    panel.setShown(true);
    int selectable = -1;
    for (int i = 0; i < panel.selectable().size(); ++i) {
        const PickerRow& row = panel.rows().at(panel.selectable().at(i));
        if (row.asTask() && row.asTask()->task.id == QLatin1String("t1")) {
            selectable = i;
        }
    }
    ASSERT_GE(selectable, 0);
    panel.clickRow(selectable);
    ASSERT_TRUE(env->tracker().current());
    EXPECT_EQ(env->tracker().current()->task.name, QStringLiteral("Maquetar portada"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler->runPosted();
            return !clickUp.requestsTo("POST", QStringLiteral("team/9001/time_entries/start")).isEmpty();
        },
        10000));
    EXPECT_TRUE(clickUp.requestsTo("POST", QStringLiteral("team/9001/time_entries/start"))
                    .first()
                    .body.contains("\"tid\":\"t1\""));

    // "Desconectar" takes the token out of the keyring and keeps the user.
    clickItem(shown(window, QStringLiteral("disconnectButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(window, QStringLiteral("tokenField")) != nullptr; }));
    EXPECT_FALSE(getNow(*keyring, account.tokenKey()));
    EXPECT_EQ(env->accounts().accounts().first().userName, QStringLiteral("ana"));
    EXPECT_FALSE(env->accounts().accounts().first().teamId);
    removeNow(*keyring, account.tokenKey());
}

} // namespace
} // namespace tavril::testing
