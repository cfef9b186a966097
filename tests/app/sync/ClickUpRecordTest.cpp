#include "ClickUpRoundTrip.h"
#include "ClickUpTimers.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

using Request = ClickUpTimers::Request;

const QString kStartFailed = QStringLiteral("No se pudo iniciar el contador en ClickUp: ");
const QString kStopFailed = QStringLiteral("No se pudo parar el contador en ClickUp: ");

// Both workspaces' time tracking kept as ClickUp keeps it ("Agencia": team 1, task t1; "Personal": team 2,
// task t2), so each test ends by comparing what ClickUp recorded with the local history.
class ClickUpRecordTest : public ClickUpRoundTripTest {
protected:
    // `timeout`: the clients' longest wait for an answer.
    explicit ClickUpRecordTest(std::chrono::milliseconds timeout = ClickUpAPI::defaultTimeout)
        : ClickUpRoundTripTest(timeout) {}

    void SetUp() override { ASSERT_EQ(settle(repository->loadProviders()).value, true); }

    TaskRef task(const ClickUpAccount& account, const QString& id, const QString& name) const {
        TaskRef task;
        task.id = id;
        task.name = name;
        task.source = TaskSource::clickup;
        task.accountId = account.id;
        return task;
    }
    TaskRef informe() const { return task(agency, QStringLiteral("t1"), QStringLiteral("Informe")); }
    TaskRef presupuesto() const {
        return task(personal, QStringLiteral("t2"), QStringLiteral("Presupuesto"));
    }

    // Starts the task here and waits until ClickUp's timer id is on the entry.
    void startHere(const TaskRef& task) {
        tracker.start(task, EntryOrigin::menuBar, ChangeCause::local);
        scheduler.runPosted();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.current()->remoteId.has_value(); }, 5000));
    }

    // A poll after the quiet period of the last local change, with what it starts under way.
    void pollLater(std::chrono::seconds after = 13s) {
        clock.advance(after);
        ASSERT_TRUE(settle(service->poll()).succeeded());
        scheduler.runPosted();
    }

    qsizetype sent(const QByteArray& method, const QString& path) const {
        return server.requestsTo(method, path).size();
    }

    // Lets whatever is under way reach the server (there is nothing to wait for when all is well).
    void letRequestsArrive() {
        scheduler.runPosted();
        QTest::qWait(50);
        scheduler.runPosted();
    }

    // What ClickUp holds for the environment equals the history: the same entries, ids, tasks, starts and
    // ends, the running one included.
    void expectSameRecord(const ClickUpTimers& timers, const ClickUpAccount& account) {
        QList<ClickUpTimers::Entry> history;
        for (const TimeEntry& entry : store.entries()) {
            if (entry.task.source == TaskSource::clickup && entry.task.accountId == account.id) {
                history.append({entry.remoteId.value_or(QStringLiteral("(sin id)")), entry.task.id,
                                entry.start, entry.end});
            }
        }
        QList<ClickUpTimers::Entry> recorded = timers.entries();
        const auto byStart = [](const ClickUpTimers::Entry& a, const ClickUpTimers::Entry& b) {
            return a.start < b.start || (a.start == b.start && a.id < b.id);
        };
        std::sort(history.begin(), history.end(), byStart);
        std::sort(recorded.begin(), recorded.end(), byStart);
        EXPECT_EQ(recorded, history) << account.name.toStdString();
    }

    ClickUpTimers agencyTimers{
        server, QStringLiteral("1"), clock, {{QStringLiteral("t1"), QStringLiteral("Informe")}}};
    ClickUpTimers personalTimers{
        server, QStringLiteral("2"), clock, {{QStringLiteral("t2"), QStringLiteral("Presupuesto")}}};
};

// A task of "Personal" runs here with its timer there; a timer started in ClickUp in "Agencia" is taken over.
// The entry it closes is ours: its timer in "Personal" is stopped and given the entry's times.
TEST_F(ClickUpRecordTest, ATakeOverFromAnotherWorkspaceStopsOurTimerInTheFirstWithTheEntrysTimes) {
    pollLater(); // both workspaces read once: nothing runs
    startHere(presupuesto());
    ASSERT_FALSE(HasFailure());
    pollLater();
    ASSERT_TRUE(personalTimers.running().has_value());

    clock.advance(20s);
    const QDateTime startedThere = clock.now();
    const QString takenId = agencyTimers.startThere(QStringLiteral("t1"));
    pollLater(5s);
    ASSERT_TRUE(tracker.current().has_value());
    EXPECT_EQ(tracker.current()->task.id, QStringLiteral("t1"));
    EXPECT_EQ(tracker.current()->remoteId, takenId);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Desde ClickUp · Agencia: Informe")});

    ASSERT_TRUE(QTest::qWaitFor([&] { return !personalTimers.running().has_value(); }, 5000))
        << "the first workspace's timer runs on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return personalTimers.entries().value(0).end == startedThere; }, 5000));
    EXPECT_EQ(sent("POST", QStringLiteral("team/2/time_entries/stop")), 1);
    EXPECT_EQ(sent("POST", QStringLiteral("team/1/time_entries/start")), 0)
        << "the taken-over timer runs already";

    // Later polls change nothing.
    pollLater();
    pollLater();
    letRequestsArrive();
    EXPECT_EQ(sent("POST", QStringLiteral("team/2/time_entries/stop")), 1);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(service->lastError(), std::nullopt);
    expectSameRecord(agencyTimers, agency);
    expectSameRecord(personalTimers, personal);
}

// How ClickUp answers the stops of an entry that ran 12 s.
struct FailedStop {
    const char* name;
    // The answers to the stops, in order, until one goes through.
    std::vector<FakeReply> refusals;
    // Whether the last stop allowed goes through.
    bool landsInTheEnd;
};

void PrintTo(const FailedStop& param, std::ostream* out) {
    *out << param.name;
}

class FailedStopTest : public ClickUpRecordTest, public ::testing::WithParamInterface<FailedStop> {};

const FakeReply kErrorPage =
    FakeReply::raw(500, "<html><body>Internal Server Error</body></html>", {{"Content-Type", "text/html"}});

// A stop that fails for certain leaves ClickUp's timer running: while the polls see it, it is sent again
// after a growing pause, and once it goes through the ClickUp entry gets the entry's times and the user is
// told; given up, the user is told plainly that it runs on there.
TEST_P(FailedStopTest, IsSentAgainWhilePollsSeeTheTimerRunning) {
    const FailedStop param = GetParam();
    for (const FakeReply& refusal : param.refusals) {
        agencyTimers.answerNext(Request::stop, refusal);
    }
    const QString stopPath = QStringLiteral("team/1/time_entries/stop");
    startHere(informe());
    ASSERT_FALSE(HasFailure());
    clock.advance(12s);
    tracker.stop(clock.now(), ChangeCause::local);
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->lastError().has_value(); }, 5000));
    if (failures.isEmpty()) {
        // Refused for too many requests: sent once more after Retry-After.
        scheduler.advance(2s);
        scheduler.runPosted();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
    EXPECT_TRUE(failures.front().startsWith(kStopFailed)) << failures.front().toStdString();
    ASSERT_TRUE(agencyTimers.running().has_value());

    // Polls every 13 s: each stop waits longer than the one before (15 s, 30 s, 60 s...), none is sent twice
    // at once, and none after the timer stopped.
    qsizetype stops = sent("POST", stopPath);
    std::vector<int> pollsBetween;
    int polls = 0;
    for (int i = 0; i < 60 && agencyTimers.running(); ++i) {
        pollLater();
        ++polls;
        letRequestsArrive();
        if (sent("POST", stopPath) != stops) {
            EXPECT_EQ(sent("POST", stopPath), stops + 1);
            stops = sent("POST", stopPath);
            pollsBetween.push_back(polls);
            polls = 0;
        }
    }
    ASSERT_FALSE(pollsBetween.empty()) << "the stop was never sent again";
    EXPECT_TRUE(std::is_sorted(pollsBetween.begin(), pollsBetween.end()));
    EXPECT_GT(pollsBetween.front(), 1) << "sent again at once";

    ASSERT_FALSE(tracker.isRunning()) << "our own timer was taken over";
    EXPECT_TRUE(notices.size() <= 1);
    if (param.landsInTheEnd) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 5000));
        EXPECT_EQ(notices, QStringList{QStringLiteral("Ya está parado en ClickUp: Informe")});
        EXPECT_EQ(failures.size(), 1) << "told once that it failed";
        EXPECT_EQ(service->lastError(), std::nullopt);
        expectSameRecord(agencyTimers, agency);
    } else {
        // Given up after the bounded number of stops: ClickUp's timer runs on, and the user is told so.
        for (int i = 0; i < 40; ++i) {
            pollLater();
        }
        letRequestsArrive();
        EXPECT_EQ(sent("POST", stopPath), 6);
        EXPECT_TRUE(notices.isEmpty());
        ASSERT_EQ(failures.size(), 2);
        EXPECT_EQ(failures.back(),
                  kStopFailed + QStringLiteral("ClickUp respondió 500: error interno del servidor. Sigue "
                                               "en marcha allí; páralo en ClickUp."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FailedStopTest,
    ::testing::Values(FailedStop{"ErrorPageThenAccepted", {kErrorPage}, true},
                      FailedStop{"RateLimitedTwiceThenAccepted",
                                 {FakeReply::rateLimited(2), FakeReply::rateLimited(2)},
                                 true},
                      FailedStop{"ErrorPagesUntilGivenUp", std::vector<FakeReply>(20, kErrorPage), false}),
    [](const ::testing::TestParamInfo<FailedStop>& info) { return std::string(info.param.name); });

// How an entry of "Agencia" on ClickUp ends after 5 s, so that the history drops it.
enum class ShortEnding { stopped, otherWorkspaceStarted, takenOverFromOtherWorkspace };

void PrintTo(ShortEnding ending, std::ostream* out) {
    *out << static_cast<int>(ending);
}

class ShortEntryTest : public ClickUpRecordTest, public ::testing::WithParamInterface<ShortEnding> {};

// The history drops an entry under 10 s: ClickUp keeps none of it either.
TEST_P(ShortEntryTest, LeavesNoEntryInClickUp) {
    pollLater();
    startHere(informe());
    ASSERT_FALSE(HasFailure());
    const QString ownId = *tracker.current()->remoteId;
    clock.advance(5s);
    switch (GetParam()) {
    case ShortEnding::stopped:
        tracker.stop(clock.now(), ChangeCause::local);
        break;
    case ShortEnding::otherWorkspaceStarted:
        tracker.start(presupuesto(), EntryOrigin::menuBar, ChangeCause::local);
        break;
    case ShortEnding::takenOverFromOtherWorkspace:
        personalTimers.startThere(QStringLiteral("t2"));
        clock.advance(8s); // past the quiet period of the start
        ASSERT_TRUE(settle(service->poll()).succeeded());
        EXPECT_EQ(notices, QStringList{QStringLiteral("Desde ClickUp · Personal: Presupuesto")});
        break;
    }
    scheduler.runPosted();
    const QString ownPath = QStringLiteral("team/1/time_entries/") + ownId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent("DELETE", ownPath) == 1; }, 5000));
    EXPECT_TRUE(agencyTimers.entries().isEmpty());

    pollLater();
    letRequestsArrive();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    expectSameRecord(agencyTimers, agency);
    expectSameRecord(personalTimers, personal);
}

INSTANTIATE_TEST_SUITE_P(Endings, ShortEntryTest,
                         ::testing::Values(ShortEnding::stopped, ShortEnding::otherWorkspaceStarted,
                                           ShortEnding::takenOverFromOtherWorkspace),
                         [](const ::testing::TestParamInfo<ShortEnding>& info) {
                             switch (info.param) {
                             case ShortEnding::stopped:
                                 return std::string("Stopped");
                             case ShortEnding::otherWorkspaceStarted:
                                 return std::string("OtherWorkspaceStarted");
                             case ShortEnding::takenOverFromOtherWorkspace:
                                 return std::string("TakenOverFromOtherWorkspace");
                             }
                             return std::string();
                         });

// A start that ClickUp carried out but never answered in time (the clients give up after 300 ms); the user
// stops the entry before a poll. The stop ends the timer that start made, and ClickUp names it: it is ours,
// deleted with an entry the history drops, or given the entry's times (and the entry its id).
class UnansweredStartTest : public ClickUpRecordTest, public ::testing::WithParamInterface<int> {
protected:
    UnansweredStartTest()
        : ClickUpRecordTest(300ms) {}
};

TEST_P(UnansweredStartTest, TheTimerItsStopEndedMatchesTheHistory) {
    const int lasted = GetParam();
    agencyTimers.answerNext(Request::start, FakeReply::noAnswer(), true);
    tracker.start(informe(), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->unsettledStarts().size() == 1; }, 5000));
    ASSERT_TRUE(agencyTimers.running().has_value());
    const QString made = agencyTimers.running()->id;

    clock.advance(std::chrono::seconds(lasted));
    tracker.stop(clock.now(), ChangeCause::local);
    scheduler.runPosted();
    const QByteArray windUp = lasted < 10 ? "DELETE" : "PUT";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sent(windUp, QStringLiteral("team/1/time_entries/") + made) == 1; }, 5000));
    if (lasted >= 10) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.entries().value(0).remoteId == made; }, 5000));
    }

    pollLater();
    pollLater();
    letRequestsArrive();
    EXPECT_FALSE(tracker.isRunning()) << "our own timer was taken over";
    EXPECT_TRUE(service->unsettledStarts().empty());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(service->lastError(), std::nullopt);
    expectSameRecord(agencyTimers, agency);
}

INSTANTIATE_TEST_SUITE_P(Durations, UnansweredStartTest, ::testing::Values(8, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 10 ? std::string("StoppedAt8sDroppedHere")
                                                    : std::string("StoppedAt12sKeptHere");
                         });

class RefusedStartTest : public ClickUpRecordTest, public ::testing::WithParamInterface<bool> {};

// ClickUp cannot be reached at a start (the connection refused): a failure, told as such, never an unknown
// outcome. The first poll that reaches ClickUp again sends the start while the entry runs; an entry that
// ended before sends no stop, as no timer of it ever ran.
TEST_P(RefusedStartTest, IsSentAgainAtTheNextPollThatReachesClickUp) {
    const bool endsFirst = GetParam();
    const QString startPath = QStringLiteral("team/1/time_entries/start");
    const QString stopPath = QStringLiteral("team/1/time_entries/stop");
    pollLater();
    server.goAway();
    // The client has seen its kept-alive connections close (a request on one of those could have reached
    // ClickUp): the start has to open a new one.
    network.clearConnectionCache();
    tracker.start(informe(), EntryOrigin::menuBar, ChangeCause::local);
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
    EXPECT_TRUE(failures.front().startsWith(kStartFailed + QStringLiteral("Sin conexión con ClickUp: ")))
        << failures.front().toStdString();
    EXPECT_EQ(service->lastError(), failures.front());
    EXPECT_TRUE(service->unsettledStarts().empty()) << "a start that never left has no unknown outcome";

    if (endsFirst) {
        // Ended (too short to keep) once ClickUp is back, before any poll.
        server.comeBack();
        clock.advance(8s);
        tracker.stop(clock.now(), ChangeCause::local);
        scheduler.runPosted();
        pollLater();
        letRequestsArrive();
        EXPECT_EQ(sent("POST", stopPath), 0) << "no timer of it ever ran there";
        EXPECT_EQ(sent("POST", startPath), 0) << "an ended entry is not started there";
        expectSameRecord(agencyTimers, agency);
        return;
    }

    // A poll that cannot reach ClickUp sends nothing.
    pollLater();
    EXPECT_TRUE(tracker.current()->remoteId == std::nullopt);
    server.comeBack();
    EXPECT_EQ(sent("POST", startPath), 0);
    pollLater();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.current()->remoteId.has_value(); }, 5000));
    EXPECT_EQ(sent("POST", startPath), 1);
    EXPECT_EQ(service->lastError(), std::nullopt);
    ASSERT_TRUE(agencyTimers.running().has_value());
    EXPECT_EQ(agencyTimers.running()->id, tracker.current()->remoteId);

    // Once only; the entry then ends as any other.
    pollLater();
    letRequestsArrive();
    EXPECT_EQ(sent("POST", startPath), 1);
    clock.advance(1min);
    tracker.stop(clock.now(), ChangeCause::local);
    scheduler.runPosted();
    // ClickUp's timer began when the start reached it, later than the entry here: it gets the entry's times.
    const QString ownPath = QStringLiteral("team/1/time_entries/") + *store.entries().front().remoteId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent("PUT", ownPath) == 1; }, 5000));
    EXPECT_TRUE(failures.size() == 1);
    expectSameRecord(agencyTimers, agency);
}

INSTANTIATE_TEST_SUITE_P(Entries, RefusedStartTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "EndedBeforeClickUpCameBack" : "StillRunning");
                         });

} // namespace
} // namespace tavril::testing
