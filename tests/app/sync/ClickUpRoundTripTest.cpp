#include "AsyncTest.h"
#include "FakeClickUpServer.h"
#include "SyncTestSupport.h"
#include "clickup/ClickUpAPI.h"
#include "clickup/ClickUpProvider.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

// The real ClickUp provider over HTTP against the fake server: a timer that the user started in ClickUp
// 12 minutes ago is taken over here, and its removal there stops it here.
using ClickUpRoundTripTest = SyncTest;

TEST_F(ClickUpRoundTripTest, ATimerStartedInClickUpIsTakenOverAndItsRemovalFollowed) {
    FakeClickUpServer server;
    QNetworkAccessManager network;
    auto api = std::make_shared<const ClickUpAPI>(QStringLiteral("pk_prueba"), &network, server.baseUrl());
    connections.accountList = {makeAccount(QStringLiteral("A"), QStringLiteral("Acme"))};
    connections.accountList.front().teamId = QStringLiteral("7");
    connections.providers = {
        {QStringLiteral("A"), std::make_shared<ClickUpProvider>(api, QStringLiteral("A"), QStringLiteral("7"),
                                                                42, false, QStringList(), 15)}};
    build();

    const QDateTime startedThere = clock.now().addSecs(-12 * 60);
    server.route("GET", "team/7/time_entries/current",
                 FakeReply::json(QStringLiteral(R"({"data":{"id":"e-81","task":{"id":"t1","name":"Informe"},)"
                                                R"("start":"%1","duration":"-720000"}})")
                                     .arg(startedThere.toMSecsSinceEpoch())
                                     .toUtf8()));
    server.route("GET", "task/t1", FakeReply::json(R"({"id":"t1","name":"Informe trimestral"})"));

    ASSERT_TRUE(settle(service->poll()).succeeded());

    ASSERT_TRUE(tracker.current().has_value());
    EXPECT_EQ(tracker.current()->task.id, QStringLiteral("t1"));
    EXPECT_EQ(tracker.current()->task.name, QStringLiteral("Informe trimestral"));
    EXPECT_EQ(tracker.current()->task.accountId, QStringLiteral("A"));
    EXPECT_EQ(tracker.current()->origin, EntryOrigin::clickup);
    EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("e-81"));
    EXPECT_EQ(tracker.current()->start, startedThere);
    EXPECT_EQ(connections.activated, QStringList{QStringLiteral("A")});
    EXPECT_EQ(notices, QStringList{QStringLiteral("Desde ClickUp: Informe trimestral")});
    EXPECT_EQ(service->lastError(), std::nullopt);

    // The timer is stopped in ClickUp.
    clock.advance(3min);
    server.route("GET", "team/7/time_entries/current", FakeReply::json(R"({"data":null})"));
    ASSERT_TRUE(settle(service->poll()).succeeded());

    EXPECT_FALSE(tracker.isRunning());
    const QList<TimeEntry> entries = store.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().start, startedThere);
    EXPECT_EQ(entries.front().end, clock.now());
    EXPECT_EQ(notices.back(), QStringLiteral("Parado en ClickUp: Informe trimestral"));
    EXPECT_EQ(service->lastPoll(), clock.now());

    // Neither change was sent back to ClickUp: only the reads went out.
    for (const RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.method, "GET") << request.target.toStdString();
    }
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("team/7/time_entries/current")).size(), 2);
}

} // namespace
} // namespace tavril::testing
