#include "AsyncTest.h"
#include "FakeClickUpServer.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/ClickUpSyncService.h"
#include "services/TaskRepository.h"
#include "services/TimeTracker.h"
#include "services/UserDefaults.h"
#include "storage/EntryStore.h"
#include "support/InMemoryKeychain.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

// The application's wiring: the sync service over the task repository, whose real ClickUp providers talk
// HTTP to the fake server, for two environments ("Agencia", active, and "Personal").
class ClickUpRoundTripTest : public ::testing::Test {
protected:
    ClickUpRoundTripTest()
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
        , settings(defaults)
        , accounts(defaults, keychain)
        , tracker(store, clock, scheduler, [] { return Calendar::fixed("UTC"); }) {
        agency = addWorkspace(QStringLiteral("Agencia"), QStringLiteral("1"), QStringLiteral("pk_agencia"));
        personal =
            addWorkspace(QStringLiteral("Personal"), QStringLiteral("2"), QStringLiteral("pk_personal"));
        QDir().mkpath(dir.filePath(QStringLiteral("support")));
        repository = std::make_unique<TaskRepository>(
            settings, accounts, keychain, clock, scheduler,
            TaskRepository::clickUpProviderFactory(&network, server.baseUrl()),
            dir.filePath(QStringLiteral("support")));
        service = std::make_unique<ClickUpSyncService>(settings, tracker, *repository, clock, scheduler);
        service->onRemoteChange = [this](const QString& text) { notices.append(text); };
    }

    ClickUpAccount addWorkspace(const QString& name, const QString& teamId, const QString& token) {
        ClickUpAccount account = accounts.add(name);
        account.teamId = teamId;
        account.userId = 42;
        accounts.update(account);
        keychain.set(token, account.tokenKey());
        return account;
    }

    void showTimer(const QString& teamId, const QByteArray& entry) {
        server.route("GET", QStringLiteral("team/%1/time_entries/current").arg(teamId),
                     FakeReply::json("{\"data\":" + entry + "}"));
    }

    QTemporaryDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeClickUpServer server;
    QNetworkAccessManager network;
    UserDefaults defaults;
    AppSettings settings;
    InMemoryKeychain keychain;
    AccountStore accounts;
    InMemoryEntryStore store;
    TimeTracker tracker;
    ClickUpAccount agency;
    ClickUpAccount personal;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<ClickUpSyncService> service;
    QStringList notices;
};

TEST_F(ClickUpRoundTripTest, ATimerStartedInClickUpIsTakenOverAndItsRemovalFollowed) {
    ASSERT_EQ(settle(repository->loadProviders()).value, true);
    ASSERT_EQ(repository->providers().size(), 2);
    ASSERT_EQ(accounts.activeId(), agency.id);
    const QDateTime startedThere = clock.now().addSecs(-12 * 60);
    showTimer(QStringLiteral("1"), "null");
    showTimer(QStringLiteral("2"), QStringLiteral(R"({"id":"e-81","task":{"id":"t1","name":"Informe"},)"
                                                  R"("start":"%1","duration":"-720000"})")
                                       .arg(startedThere.toMSecsSinceEpoch())
                                       .toUtf8());
    server.route("GET", "task/t1", FakeReply::json(R"({"id":"t1","name":"Informe trimestral"})"));

    ASSERT_TRUE(settle(service->poll()).succeeded());

    ASSERT_TRUE(tracker.current().has_value());
    const TimeEntry taken = *tracker.current();
    EXPECT_EQ(taken.task.id, QStringLiteral("t1"));
    EXPECT_EQ(taken.task.name, QStringLiteral("Informe trimestral"));
    EXPECT_EQ(taken.task.accountId, personal.id);
    EXPECT_EQ(taken.origin, EntryOrigin::clickup);
    EXPECT_EQ(taken.remoteId, QStringLiteral("e-81"));
    EXPECT_EQ(taken.start, startedThere);
    EXPECT_EQ(accounts.activeId(), personal.id);
    EXPECT_EQ(repository->taskCount(personal), 1);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Desde ClickUp · Personal: Informe trimestral")});
    EXPECT_EQ(service->lastError(), std::nullopt);
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("team/1/time_entries/current")).size(), 1);

    // The timer is stopped in ClickUp.
    clock.advance(3min);
    showTimer(QStringLiteral("2"), "null");
    ASSERT_TRUE(settle(service->poll()).succeeded());

    EXPECT_FALSE(tracker.isRunning());
    const QList<TimeEntry> entries = store.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().id, taken.id);
    EXPECT_EQ(entries.front().start, startedThere);
    EXPECT_EQ(entries.front().end, clock.now());
    EXPECT_EQ(notices.back(), QStringLiteral("Parado en ClickUp: Informe trimestral"));
    EXPECT_EQ(service->lastPoll(), clock.now());

    // Neither change was sent back to ClickUp: only the reads went out.
    scheduler.runPosted();
    for (const RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.method, "GET") << request.target.toStdString();
    }
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("team/2/time_entries/current")).size(), 2);
}

} // namespace
} // namespace tavril::testing
