#include "app/AppEnvironment.h"
#include "FakeClickUpServer.h"
#include "ManualScheduler.h"
#include "app/WindowManager.h"
#include "features/reminders/ReminderPresentation.h"
#include "platform/FakeIdleTimeSource.h"
#include "services/AccountStore.h"
#include "services/TaskRepository.h"
#include "services/UserDefaults.h"
#include "storage/JSONEntryStore.h"
#include "support/InMemoryKeychain.h"
#include "support/Sound.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using tavril::AppEnvironment;
using tavril::WindowManager;
using tavril::testing::FakeClickUpServer;
using tavril::testing::FakeReply;
using tavril::testing::ManualClock;
using tavril::testing::ManualScheduler;

// The composition root over a manual clock and scheduler, an in-memory keyring and temporary folders, with
// ClickUp's address pointed at the fake server.
class AppEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVRILON_CLICKUP_API", m_clickUp.baseUrl().toString().toUtf8());
        m_platform.clock = m_clock;
        m_platform.scheduler = m_scheduler;
        m_platform.calendar = [] { return tavril::Calendar::fixed("Europe/Madrid"); };
        m_platform.keychain = m_keychain;
        m_platform.idleTime = std::make_shared<tavril::FakeIdleTimeSource>();
        m_platform.sound = std::make_shared<tavril::SilentSound>();
        m_platform.defaultsPath = m_folder.filePath(QStringLiteral("config/defaults.json"));
        m_platform.supportDirectory = m_folder.filePath(QStringLiteral("support"));
        m_platform.grabHotKey = false;
    }
    void TearDown() override { qunsetenv("TAVRILON_CLICKUP_API"); }

    // A connected environment: a workspace and a token in the keyring.
    void connectEnvironment() {
        tavril::UserDefaults defaults(m_platform.defaultsPath);
        tavril::AccountStore accounts(defaults, *m_keychain);
        tavril::ClickUpAccount account = accounts.add(QStringLiteral("Trabajo"));
        account.teamId = QStringLiteral("9001");
        account.userId = 7;
        accounts.update(account);
        ASSERT_TRUE(m_keychain->set(QStringLiteral("pk_test_token"), account.tokenKey()));
    }

    QTemporaryDir m_folder;
    FakeClickUpServer m_clickUp;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> m_scheduler = std::make_shared<ManualScheduler>(*m_clock);
    std::shared_ptr<tavril::InMemoryKeychain> m_keychain = std::make_shared<tavril::InMemoryKeychain>();
    AppEnvironment::Platform m_platform;
};

TEST_F(AppEnvironmentTest, AFirstRunOpensTheSettingsWindowAfterSixTenthsOfASecond) {
    AppEnvironment env(m_platform);
    m_scheduler->advance(599ms);
    EXPECT_EQ(env.windows().window(WindowManager::Kind::settings), nullptr);
    m_scheduler->advance(1ms);
    EXPECT_NE(env.windows().window(WindowManager::Kind::settings), nullptr);
    EXPECT_TRUE(m_clickUp.requests().isEmpty());
}

TEST_F(AppEnvironmentTest, ATokenWithoutAWorkspaceStillCountsAsAFirstRun) {
    {
        tavril::UserDefaults defaults(m_platform.defaultsPath);
        tavril::AccountStore accounts(defaults, *m_keychain);
        const tavril::ClickUpAccount account = accounts.add(QStringLiteral("Sin espacio"));
        ASSERT_TRUE(m_keychain->set(QStringLiteral("pk_test_token"), account.tokenKey()));
    }
    AppEnvironment env(m_platform);
    m_scheduler->advance(600ms);
    EXPECT_NE(env.windows().window(WindowManager::Kind::settings), nullptr);
}

TEST_F(AppEnvironmentTest, AConnectedEnvironmentIsRefreshedThenPolledAndNoSettingsWindowOpens) {
    connectEnvironment();
    ASSERT_FALSE(HasFatalFailure());
    m_clickUp.route("GET", QStringLiteral("team/9001/space"), FakeReply::json(R"({"spaces":[]})"));
    m_clickUp.route("GET", QStringLiteral("team/9001/task"),
                    FakeReply::json(R"({"tasks":[],"last_page":true})"));
    m_clickUp.route("GET", QStringLiteral("team/9001/time_entries/current"),
                    FakeReply::json(R"({"data":null})"));

    AppEnvironment env(m_platform);
    bool refreshed = false;
    QObject::connect(&env, &AppEnvironment::launchRefreshFinished, [&] { refreshed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 10000));
    m_scheduler->advance(1s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !m_clickUp.requestsTo("GET", QStringLiteral("team/9001/time_entries/current")).isEmpty();
        },
        10000));

    EXPECT_EQ(env.windows().window(WindowManager::Kind::settings), nullptr);
    // The poll came after every request of the refresh.
    const auto requests = m_clickUp.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().path, QStringLiteral("team/9001/time_entries/current"));
}

TEST_F(AppEnvironmentTest, AConnectionChangeRebuildsTheProvidersThenPollsAndRefreshes) {
    m_clickUp.route("GET", QStringLiteral("team/9001/space"), FakeReply::json(R"({"spaces":[]})"));
    m_clickUp.route("GET", QStringLiteral("team/9001/task"),
                    FakeReply::json(R"({"tasks":[],"last_page":true})"));
    m_clickUp.route("GET", QStringLiteral("team/9001/time_entries/current"),
                    FakeReply::json(R"({"data":null})"));
    AppEnvironment env(m_platform);
    EXPECT_TRUE(env.repo().providers().isEmpty());

    // The settings connect an environment, then tell the root.
    tavril::ClickUpAccount account = env.accounts().add(QStringLiteral("Trabajo"));
    account.teamId = QStringLiteral("9001");
    env.accounts().update(account);
    ASSERT_TRUE(m_keychain->set(QStringLiteral("pk_test_token"), account.tokenKey()));
    env.clickUpConnectionChanged();
    m_scheduler->runPosted();

    EXPECT_EQ(env.repo().providers().size(), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !m_clickUp.requestsTo("GET", QStringLiteral("team/9001/time_entries/current")).isEmpty() &&
                   !m_clickUp.requestsTo("GET", QStringLiteral("team/9001/task")).isEmpty();
        },
        10000));
}

TEST_F(AppEnvironmentTest, EntriesThatCouldNotBeReadAreToldOnceWithTheCopysPlace) {
    ASSERT_TRUE(QDir().mkpath(m_platform.supportDirectory));
    QFile file(m_platform.supportDirectory + QStringLiteral("/entries.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[17]");
    file.close();

    AppEnvironment env(m_platform);
    ASSERT_TRUE(env.store().skippedOnLoad());
    const QString expected = QStringLiteral("No se pudo leer 1 registro; se ha guardado una copia en ") +
                             env.store().skippedOnLoad()->copyPath.value_or(QString());
    // The notice's text wherever a visible window shows it.
    const auto shownTexts = [] {
        QStringList texts;
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("toastText")) {
                texts << item->property("text").toString();
            }
            for (QQuickItem* child : item->childItems()) {
                visit(child);
            }
        };
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) {
                visit(quick->contentItem());
            }
        }
        return texts;
    };
    EXPECT_TRUE(shownTexts().isEmpty());
    m_scheduler->advance(1ms);
    EXPECT_EQ(shownTexts(), QStringList{expected});
    EXPECT_EQ(env.bubbles().bubbleKind(), tavril::ReminderPresentation::BubbleKind::toast);
}
