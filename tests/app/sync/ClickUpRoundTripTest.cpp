#include "ClickUpRoundTrip.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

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

// How the entry whose start ClickUp answers late ended here.
enum class Ending { stopped, stoppedTooSoon, discarded };

struct LateStart {
    Ending ending;
    // Whether a poll reads ClickUp's timer before the start's answer arrives (else after it).
    bool pollFirst;
};

void PrintTo(const LateStart& param, std::ostream* out) {
    *out << static_cast<int>(param.ending) << (param.pollFirst ? " poll first" : " answer first");
}

// A slow ClickUp: the answer to a start arrives only after the entry was stopped or discarded here, and
// ClickUp shows the timer that the start made. That timer is ours: no poll takes it over, and once the
// answer is in it is stopped there with the entry's times (or deleted with the entry).
class LateStartTest : public ClickUpRoundTripTest, public ::testing::WithParamInterface<LateStart> {};

TEST_P(LateStartTest, OurOwnLateTimerIsWoundUpInClickUpAndNeverTakenOver) {
    ASSERT_EQ(settle(repository->loadProviders()).value, true);
    const LateStart param = GetParam();
    const QDateTime began = clock.now();
    const QString startPath = QStringLiteral("team/1/time_entries/start");
    const QString stopPath = QStringLiteral("team/1/time_entries/stop");
    const QString ownEntry =
        QStringLiteral(R"({"id":"e-own","task":{"id":"t1","name":"Informe"},"start":"%1","duration":"-1"})")
            .arg(began.addSecs(2).toMSecsSinceEpoch());
    server.route("POST", startPath,
                 FakeReply::json("{\"data\":" + ownEntry.toUtf8() + "}").heldUntil(QStringLiteral("start")));
    server.route("POST", stopPath, FakeReply::json(R"({"data":null})"));
    server.route("DELETE", QStringLiteral("team/1/time_entries/e-own"), FakeReply::json("{}"));
    server.route("PUT", QStringLiteral("team/1/time_entries/e-own"), FakeReply::json("{}"));
    server.route("GET", "task/t1", FakeReply::json(R"({"id":"t1","name":"Informe"})"));
    showTimer(QStringLiteral("1"), ownEntry.toUtf8());
    showTimer(QStringLiteral("2"), "null");

    TaskRef task;
    task.id = QStringLiteral("t1");
    task.name = QStringLiteral("Informe");
    task.source = TaskSource::clickup;
    task.accountId = agency.id;
    tracker.start(task, EntryOrigin::menuBar, ChangeCause::local);
    const QUuid entryId = tracker.current()->id;
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(QStringLiteral("start")) == 1; }, 5000));

    const int lasted = param.ending == Ending::stoppedTooSoon ? 5 : 12;
    clock.advance(std::chrono::seconds(lasted));
    if (param.ending == Ending::discarded) {
        tracker.discard(ChangeCause::local);
    } else {
        tracker.stop(clock.now(), ChangeCause::local);
    }
    const QDateTime ended = clock.now();
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsTo("POST", stopPath).size() == 1; }, 5000));

    const auto pollOnce = [&] {
        clock.advance(13s); // past the quiet period of the local change
        ASSERT_TRUE(settle(service->poll()).succeeded());
        EXPECT_FALSE(tracker.isRunning()) << "our own timer was taken over";
        EXPECT_TRUE(notices.isEmpty());
    };
    if (param.pollFirst) {
        pollOnce();
    }
    server.release(QStringLiteral("start"));
    const bool kept = param.ending == Ending::stopped;
    const QByteArray windUp = kept ? "PUT" : "DELETE";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.requestsTo(windUp, QStringLiteral("team/1/time_entries/e-own")).size() == 1; },
        5000));
    // Stopped in ClickUp after the answer, besides the stop pushed when the entry ended.
    EXPECT_EQ(server.requestsTo("POST", stopPath).size(), 2);
    if (kept) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.entries().value(0).remoteId.has_value(); }, 5000));
    }
    pollOnce();
    pollOnce();

    const QList<TimeEntry> entries = store.entries();
    if (kept) {
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.front().id, entryId);
        EXPECT_EQ(entries.front().end, ended);
        EXPECT_EQ(entries.front().remoteId, QStringLiteral("e-own"));
        const QJsonObject times =
            server.requestsTo("PUT", QStringLiteral("team/1/time_entries/e-own")).front().jsonBody();
        EXPECT_EQ(times.value("start").toInteger(), began.toMSecsSinceEpoch());
        EXPECT_EQ(times.value("end").toInteger(), ended.toMSecsSinceEpoch());
        EXPECT_TRUE(server.requestsTo("DELETE", QStringLiteral("team/1/time_entries/e-own")).isEmpty());
    } else {
        EXPECT_TRUE(entries.isEmpty());
        EXPECT_TRUE(server.requestsTo("PUT", QStringLiteral("team/1/time_entries/e-own")).isEmpty());
    }
    EXPECT_EQ(service->lastError(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LateStartTest,
    ::testing::Values(LateStart{Ending::stopped, true}, LateStart{Ending::stopped, false},
                      LateStart{Ending::stoppedTooSoon, true}, LateStart{Ending::stoppedTooSoon, false},
                      LateStart{Ending::discarded, true}, LateStart{Ending::discarded, false}),
    [](const ::testing::TestParamInfo<LateStart>& info) {
        const char* ending = info.param.ending == Ending::stopped          ? "Stopped"
                             : info.param.ending == Ending::stoppedTooSoon ? "StoppedTooSoon"
                                                                           : "Discarded";
        return std::string(ending) + (info.param.pollFirst ? "PollBeforeTheAnswer" : "PollAfterTheAnswer");
    });

// Both environments polled every 10 s while Agencia answers its timer reading a byte a second: the reading
// ends at its 20 s deadline, and meanwhile Personal's polls go on, so a timer started there is taken over
// at the next poll. Every request's time runs on the manual clock.
class TricklingAnswerTest : public ClickUpRoundTripTest {
protected:
    TricklingAnswerTest()
        : ClickUpRoundTripTest(ClickUpAPI::defaultTimeout, true) {
        server.trickleOn(scheduler);
    }

    // Moves the clock on a second at a time (a trickled byte goes out each second) up to `until`.
    void advanceTo(const QDateTime& until) {
        while (clock.now() < until) {
            scheduler.advance(1s);
            QCoreApplication::processEvents();
        }
        scheduler.runPosted();
    }

    qsizetype readsOf(const QString& teamId) const {
        return server.requestsTo("GET", QStringLiteral("team/%1/time_entries/current").arg(teamId)).size();
    }
};

TEST_F(TricklingAnswerTest, OneEnvironmentsTricklingAnswerHoldsUpNoOtherAndEndsAtItsDeadline) {
    ASSERT_EQ(settle(repository->loadProviders()).value, true);
    settings.setPollSeconds(10);
    const QDateTime began = clock.now();
    // A minute's worth of bytes, one a second.
    server.route("GET", QStringLiteral("team/1/time_entries/current"),
                 FakeReply::trickled(R"({"data":null,"padding":")" + QByteArray(40, 'x') + R"("})", 1s));
    QByteArray runningInPersonal = "null";
    server.route("GET", QStringLiteral("team/2/time_entries/current"), [&](const RecordedRequest&) {
        return FakeReply::json("{\"data\":" + runningInPersonal + "}");
    });
    server.route("GET", "task/t9", FakeReply::json(R"({"id":"t9","name":"Presupuesto"})"));

    service->pollNow();
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->lastSeen().contains(personal.id); }, 5000))
        << "Personal's answer waited for Agencia's";
    EXPECT_TRUE(service->isPolling());

    // Started in ClickUp three seconds in; the poll at ten seconds takes it over.
    advanceTo(began.addSecs(3));
    const QDateTime startedThere = clock.now();
    runningInPersonal = QStringLiteral(R"({"id":"e-90","task":{"id":"t9","name":"Presupuesto"},)"
                                       R"("start":"%1","duration":"-1"})")
                            .arg(startedThere.toMSecsSinceEpoch())
                            .toUtf8();
    advanceTo(began.addSecs(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.isRunning(); }, 5000)) << "no poll read Personal";
    EXPECT_EQ(clock.now(), began.addSecs(10));
    const TimeEntry taken = *tracker.current();
    EXPECT_EQ(taken.task.id, QStringLiteral("t9"));
    EXPECT_EQ(taken.task.accountId, personal.id);
    EXPECT_EQ(taken.remoteId, QStringLiteral("e-90"));
    EXPECT_EQ(taken.start, startedThere);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Desde ClickUp · Personal: Presupuesto")});
    EXPECT_EQ(readsOf(QStringLiteral("1")), 1) << "a reading under way is not sent again";
    EXPECT_EQ(readsOf(QStringLiteral("2")), 2);

    // Twenty seconds after it was sent, Agencia's reading ends as timed out, named in the error.
    server.route("GET", QStringLiteral("team/1/time_entries/current"), FakeReply::json(R"({"data":null})"));
    advanceTo(began.addSecs(19));
    EXPECT_EQ(service->lastError(), std::nullopt);
    scheduler.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->lastError().has_value(); }, 5000));
    EXPECT_EQ(service->lastError(),
              QStringLiteral("Agencia: Sin conexión con ClickUp: Se ha agotado el tiempo de espera."));
    EXPECT_LT(server.trickledBytes(), 40);

    // The poll due then read Personal alone; the next one reads Agencia again, and its answer clears the
    // error.
    advanceTo(began.addSecs(30));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return readsOf(QStringLiteral("1")) == 2 && !service->isPolling(); }, 5000));
    EXPECT_EQ(service->lastError(), std::nullopt);

    // What ClickUp runs is what runs here, and nothing was sent back.
    const QList<TimeEntry> entries = store.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().id, taken.id);
    EXPECT_EQ(entries.front().remoteId, QStringLiteral("e-90"));
    EXPECT_EQ(entries.front().start, startedThere);
    EXPECT_FALSE(entries.front().end.has_value());
    for (const RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.method, "GET") << request.target.toStdString();
    }
}

} // namespace
} // namespace tavril::testing
