#include "ClickUpRoundTrip.h"
#include "LogCapture.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

const QString kStartPath = QStringLiteral("team/1/time_entries/start");
const QString kStopPath = QStringLiteral("team/1/time_entries/stop");
const QString kOwnEntryPath = QStringLiteral("team/1/time_entries/1103");
const QString kStartUnconfirmed = QStringLiteral(
    "ClickUp no confirmó si inició el contador; Tavrilon lo sabrá en la próxima comprobación.");
const QString kStopUnconfirmed =
    QStringLiteral("ClickUp no confirmó si paró el contador; Tavrilon lo sabrá en la próxima comprobación.");

// ClickUp's timers of the workspace "Agencia" (team 1) as a small stand-in: what runs there, which starts and
// stops it carries out, and how it answers them. The clients give up on an answer after 300 ms.
class TimerStandInTest : public ClickUpRoundTripTest {
protected:
    TimerStandInTest()
        : ClickUpRoundTripTest(300ms) {
        server.route("GET", QStringLiteral("team/1/time_entries/current"), [this](const RecordedRequest&) {
            return FakeReply::json("{\"data\":" + runningThere + "}");
        });
        showTimer(QStringLiteral("2"), "null");
        server.route("GET", "task/t1", FakeReply::json(R"({"id":"t1","name":"Informe"})"));
        server.route("GET", "task/t2", FakeReply::json(R"({"id":"t2","name":"Presupuesto"})"));
        server.route("PUT", kOwnEntryPath, FakeReply::json("{}"));
        server.route("DELETE", kOwnEntryPath, FakeReply::json("{}"));
    }

    void SetUp() override { ASSERT_EQ(settle(repository->loadProviders()).value, true); }

    // Timer 1103 on task t1, begun a second after the test's start.
    QByteArray ownTimer() const {
        return QStringLiteral(
                   R"({"id":"1103","task":{"id":"t1","name":"Informe"},"start":"%1","duration":"-1"})")
            .arg(began.addSecs(1).toMSecsSinceEpoch())
            .toUtf8();
    }

    TaskRef agencyTask(const QString& id, const QString& name) const {
        TaskRef task;
        task.id = id;
        task.name = name;
        task.source = TaskSource::clickup;
        task.accountId = agency.id;
        return task;
    }

    qsizetype sent(const QByteArray& method, const QString& path) const {
        return server.requestsTo(method, path).size();
    }

    // Starts t1 here, waits for ClickUp's timer id and stops the entry a minute later: when it ended.
    QDateTime runTheTaskForAMinute() {
        tracker.start(agencyTask(QStringLiteral("t1"), QStringLiteral("Informe")), EntryOrigin::menuBar,
                      ChangeCause::local);
        scheduler.runPosted();
        EXPECT_TRUE(QTest::qWaitFor([&] { return tracker.current()->remoteId.has_value(); }, 5000));
        clock.advance(1min);
        tracker.stop(clock.now(), ChangeCause::local);
        const QDateTime ended = clock.now();
        scheduler.runPosted();
        return ended;
    }

    // A poll after the quiet period of the last local change, with what it starts carried out.
    void pollLater() {
        clock.advance(13s);
        ASSERT_TRUE(settle(service->poll()).succeeded());
        scheduler.runPosted();
    }

    // Lets whatever is under way reach the server (there is nothing to wait for when all is well).
    void letRequestsArrive() { QTest::qWait(50); }

    QDateTime began = clock.now();
    // The "data" of the answer to a reading of the current timer.
    QByteArray runningThere = "null";
};

// How ClickUp answers a start it has carried out.
enum class Answer {
    // After the client's time-out.
    late,
    // The connection closes in the middle of the answer.
    cutOff,
    // A whole answer whose JSON is cut short.
    truncated,
};

// What the user did with the entry before the next poll.
enum class Ending { stillRunning, stopped, stoppedTooSoon, discarded };

struct UnknownStart {
    Answer answer;
    Ending ending;
};

void PrintTo(const UnknownStart& param, std::ostream* out) {
    *out << static_cast<int>(param.answer) << '/' << static_cast<int>(param.ending);
}

class UnknownStartTest : public TimerStandInTest, public ::testing::WithParamInterface<UnknownStart> {};

// ClickUp runs the timer of a start whose answer never reaches the client whole; the user may have stopped
// the entry meanwhile (the stop found nothing running there yet). The next poll settles it: the running entry
// adopts the timer, or the timer is stopped there and given the entry's times, or deleted with the entry. It
// is never taken over as a timer someone started in ClickUp.
TEST_P(UnknownStartTest, TheNextPollSettlesItAndNeverTakesTheTimerOver) {
    const UnknownStart param = GetParam();
    const QByteArray answer = "{\"data\":" + ownTimer() + "}";
    server.route("POST", kStartPath, [this, answer, how = param.answer](const RecordedRequest&) {
        runningThere = ownTimer();
        switch (how) {
        case Answer::late:
            return FakeReply::json(answer).heldUntil(QStringLiteral("start"));
        case Answer::cutOff:
            return FakeReply::cut(answer, 25);
        case Answer::truncated:
            break;
        }
        return FakeReply::json(answer.left(25));
    });
    // The first stop comes before ClickUp runs the timer; later ones end it.
    server.route("POST", kStopPath, [this](const RecordedRequest&) {
        if (sent("POST", kStopPath) == 1) {
            return FakeReply::json(R"({"data":null})");
        }
        runningThere = "null";
        return FakeReply::json("{\"data\":" + ownTimer() + "}");
    });

    tracker.start(agencyTask(QStringLiteral("t1"), QStringLiteral("Informe")), EntryOrigin::menuBar,
                  ChangeCause::local);
    const QUuid entryId = tracker.current()->id;
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent("POST", kStartPath) == 1; }, 5000));

    const bool kept = param.ending == Ending::stopped;
    clock.advance(param.ending == Ending::stoppedTooSoon ? 8s : 12s);
    if (param.ending == Ending::discarded) {
        tracker.discard(ChangeCause::local);
    } else if (param.ending != Ending::stillRunning) {
        tracker.stop(clock.now(), ChangeCause::local);
    }
    const QDateTime ended = clock.now();
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->unsettledStarts().size() == 1; }, 5000));
    if (param.ending == Ending::stillRunning) {
        EXPECT_EQ(service->lastError(), kStartUnconfirmed);
        EXPECT_EQ(tracker.current()->remoteId, std::nullopt);
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent("POST", kStopPath) == 1; }, 5000));
    }
    if (param.answer == Answer::late) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientClosedConnections() >= 1; }, 5000));
        EXPECT_EQ(server.release(QStringLiteral("start")), 0) << "the client had given up";
    }

    pollLater();
    // Told once where notices appear; the poll that settled it tells nothing more.
    EXPECT_EQ(notices, QStringList{kStartUnconfirmed}) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(service->unsettledStarts().empty());
    if (param.ending == Ending::stillRunning) {
        ASSERT_TRUE(tracker.current().has_value());
        EXPECT_EQ(tracker.current()->id, entryId);
        EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("1103"));
        letRequestsArrive();
        EXPECT_EQ(sent("POST", kStopPath), 0);
    } else {
        EXPECT_FALSE(tracker.isRunning()) << "our own timer was taken over";
        const QByteArray windUp = kept ? "PUT" : "DELETE";
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent(windUp, kOwnEntryPath) == 1; }, 5000));
        EXPECT_EQ(sent("POST", kStopPath), 2) << "ClickUp keeps no timer the user stopped";
        EXPECT_EQ(runningThere, "null");
    }
    if (kept) {
        const QJsonObject times = server.requestsTo("PUT", kOwnEntryPath).front().jsonBody();
        EXPECT_EQ(times.value("start").toInteger(), began.toMSecsSinceEpoch());
        EXPECT_EQ(times.value("end").toInteger(), ended.toMSecsSinceEpoch());
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.entries().value(0).remoteId.has_value(); }, 5000));
        ASSERT_EQ(store.entries().size(), 1);
        EXPECT_EQ(store.entries().front().remoteId, QStringLiteral("1103"));
        EXPECT_EQ(store.entries().front().end, ended);
    } else if (param.ending != Ending::stillRunning) {
        EXPECT_TRUE(store.entries().isEmpty());
    }

    // Settled for good: later polls change nothing.
    const qsizetype before = server.requests().size();
    pollLater();
    pollLater();
    letRequestsArrive();
    EXPECT_EQ(notices, QStringList{kStartUnconfirmed});
    EXPECT_EQ(tracker.isRunning(), param.ending == Ending::stillRunning);
    for (const RecordedRequest& request : server.requests().mid(before)) {
        EXPECT_EQ(request.method, "GET") << request.target.toStdString();
    }
    EXPECT_EQ(service->lastError(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Answers, UnknownStartTest,
                         ::testing::Values(UnknownStart{Answer::late, Ending::stillRunning},
                                           UnknownStart{Answer::late, Ending::stopped},
                                           UnknownStart{Answer::late, Ending::stoppedTooSoon},
                                           UnknownStart{Answer::late, Ending::discarded},
                                           UnknownStart{Answer::cutOff, Ending::stillRunning},
                                           UnknownStart{Answer::cutOff, Ending::stopped},
                                           UnknownStart{Answer::truncated, Ending::stillRunning},
                                           UnknownStart{Answer::truncated, Ending::stoppedTooSoon}),
                         [](const ::testing::TestParamInfo<UnknownStart>& info) {
                             const char* answer = info.param.answer == Answer::late     ? "AnsweredLate"
                                                  : info.param.answer == Answer::cutOff ? "CutOff"
                                                                                        : "Truncated";
                             const char* ending = info.param.ending == Ending::stillRunning ? "StillRunning"
                                                  : info.param.ending == Ending::stopped    ? "Stopped"
                                                  : info.param.ending == Ending::stoppedTooSoon
                                                      ? "StoppedTooSoon"
                                                      : "Discarded";
                             return std::string(answer) + ending;
                         });

// A start that timed out without ClickUp ever running its timer: the next poll finds none, and the user,
// whose entry still runs here, learns that it has no timer in ClickUp.
TEST_F(TimerStandInTest, AStartThatTimedOutUnheededIsToldOnceAPollFindsNoTimer) {
    server.route("POST", kStartPath, FakeReply::noAnswer());
    tracker.start(agencyTask(QStringLiteral("t1"), QStringLiteral("Informe")), EntryOrigin::menuBar,
                  ChangeCause::local);
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->unsettledStarts().size() == 1; }, 5000));
    EXPECT_EQ(service->lastError(), kStartUnconfirmed);
    EXPECT_TRUE(failures.isEmpty()) << "an unknown outcome is no failure";

    pollLater();
    const QString told =
        QStringLiteral("No se pudo iniciar el contador en ClickUp: ClickUp no llegó a iniciarlo.");
    EXPECT_EQ(service->lastError(), told);
    EXPECT_EQ(failures, QStringList{told});
    EXPECT_TRUE(service->unsettledStarts().empty());
    ASSERT_TRUE(tracker.isRunning());
    EXPECT_EQ(tracker.current()->remoteId, std::nullopt);
    EXPECT_EQ(sent("POST", kStartPath), 1);
}

class UnknownStopTest : public TimerStandInTest, public ::testing::WithParamInterface<bool> {};

// A stop whose answer comes after the client's time-out: when the next poll still sees our timer running, it
// is stopped once more and given the entry's times; when ClickUp did stop it, nothing more is sent. Either
// way nothing is taken over.
TEST_P(UnknownStopTest, OurTimerStillRunningIsStoppedOnceMoreNeverTakenOver) {
    const bool carriedOut = GetParam();
    server.route("POST", kStartPath, [this](const RecordedRequest&) {
        runningThere = ownTimer();
        return FakeReply::json("{\"data\":" + ownTimer() + "}");
    });
    server.route("POST", kStopPath, [this, carriedOut](const RecordedRequest&) {
        if (sent("POST", kStopPath) == 1) {
            if (carriedOut) {
                runningThere = "null";
            }
            return FakeReply::json(R"({"data":null})").heldUntil(QStringLiteral("stop"));
        }
        runningThere = "null";
        return FakeReply::json("{\"data\":" + ownTimer() + "}");
    });

    const QDateTime ended = runTheTaskForAMinute();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->unsettledStops().size() == 1; }, 5000));
    EXPECT_EQ(service->lastError(), kStopUnconfirmed);
    EXPECT_TRUE(failures.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientClosedConnections() >= 1; }, 5000));
    EXPECT_EQ(server.release(QStringLiteral("stop")), 0) << "the client had given up";

    pollLater();
    EXPECT_FALSE(tracker.isRunning()) << "our own timer was taken over";
    EXPECT_EQ(notices, QStringList{kStopUnconfirmed});
    EXPECT_TRUE(service->unsettledStops().empty());
    if (carriedOut) {
        letRequestsArrive();
        EXPECT_EQ(sent("POST", kStopPath), 1);
        EXPECT_EQ(sent("PUT", kOwnEntryPath), 0);
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent("PUT", kOwnEntryPath) == 1; }, 5000));
        EXPECT_EQ(sent("POST", kStopPath), 2);
        const QJsonObject times = server.requestsTo("PUT", kOwnEntryPath).front().jsonBody();
        EXPECT_EQ(times.value("start").toInteger(), began.toMSecsSinceEpoch());
        EXPECT_EQ(times.value("end").toInteger(), ended.toMSecsSinceEpoch());
    }
    pollLater();
    letRequestsArrive();
    EXPECT_FALSE(tracker.isRunning());
    EXPECT_EQ(sent("POST", kStopPath), carriedOut ? 1 : 2);
    EXPECT_EQ(service->lastError(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Stops, UnknownStopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "CarriedOut" : "NotCarriedOut");
                         });

// What the user reads while a start or stop that ClickUp refused for too many requests waits for its one
// retry.
QString retryText(const char* what, int seconds) {
    return QStringLiteral(
               "ClickUp ha limitado las peticiones: se volverá a intentar %1 el contador dentro de %2 s.")
        .arg(QLatin1String(what))
        .arg(seconds);
}

enum class AfterStart {
    // The retry is answered.
    answered,
    // The retry is refused for too many requests too.
    limitedAgain,
    // The user stopped the entry before the retry was due.
    stoppedMeanwhile,
};

class RateLimitedStartTest : public TimerStandInTest, public ::testing::WithParamInterface<AfterStart> {};

// A start refused with 429 is sent once more after the wait its Retry-After asks for, and only while its
// entry still runs: what the user reads is what happens.
TEST_P(RateLimitedStartTest, IsSentOnceMoreAfterRetryAfterWhileItsEntryStillRuns) {
    const AfterStart param = GetParam();
    server.route("POST", kStartPath, [this, param](const RecordedRequest&) {
        if (sent("POST", kStartPath) == 1 || param == AfterStart::limitedAgain) {
            return FakeReply::rateLimited(30);
        }
        runningThere = ownTimer();
        return FakeReply::json("{\"data\":" + ownTimer() + "}");
    });
    server.route("POST", kStopPath, FakeReply::json(R"({"data":null})"));

    tracker.start(agencyTask(QStringLiteral("t1"), QStringLiteral("Informe")), EntryOrigin::menuBar,
                  ChangeCause::local);
    scheduler.runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->lastError().has_value(); }, 5000));
    EXPECT_EQ(service->lastError(), retryText("iniciar", 30));
    EXPECT_TRUE(failures.isEmpty());

    if (param == AfterStart::stoppedMeanwhile) {
        clock.advance(12s);
        tracker.stop(clock.now(), ChangeCause::local);
        scheduler.runPosted();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent("POST", kStopPath) == 1; }, 5000));
        scheduler.advance(18s);
    } else {
        scheduler.advance(29s);
    }
    scheduler.runPosted();
    letRequestsArrive();
    EXPECT_EQ(sent("POST", kStartPath), 1) << "nothing is sent before Retry-After has passed";

    scheduler.advance(1s);
    scheduler.runPosted();
    switch (param) {
    case AfterStart::answered:
        ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.current()->remoteId.has_value(); }, 5000));
        EXPECT_EQ(tracker.current()->remoteId, QStringLiteral("1103"));
        EXPECT_EQ(service->lastError(), std::nullopt);
        EXPECT_TRUE(failures.isEmpty());
        break;
    case AfterStart::limitedAgain: {
        const QString told = QStringLiteral(
            "No se pudo iniciar el contador en ClickUp: ClickUp ha vuelto a limitar las peticiones.");
        ASSERT_TRUE(QTest::qWaitFor([&] { return service->lastError() == told; }, 5000));
        EXPECT_EQ(failures, QStringList{told});
        EXPECT_EQ(tracker.current()->remoteId, std::nullopt);
        break;
    }
    case AfterStart::stoppedMeanwhile:
        letRequestsArrive();
        EXPECT_EQ(sent("POST", kStartPath), 1) << "a timer the user stopped is not started again";
        EXPECT_EQ(service->lastError(), std::nullopt);
        EXPECT_TRUE(failures.isEmpty());
        break;
    }
    // Once only.
    scheduler.advance(5min);
    scheduler.runPosted();
    letRequestsArrive();
    EXPECT_EQ(sent("POST", kStartPath), param == AfterStart::stoppedMeanwhile ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Retries, RateLimitedStartTest,
                         ::testing::Values(AfterStart::answered, AfterStart::limitedAgain,
                                           AfterStart::stoppedMeanwhile),
                         [](const ::testing::TestParamInfo<AfterStart>& info) {
                             return std::string(info.param == AfterStart::answered ? "Answered"
                                                : info.param == AfterStart::limitedAgain
                                                    ? "LimitedAgain"
                                                    : "StoppedMeanwhile");
                         });

class RateLimitedStopTest : public TimerStandInTest, public ::testing::WithParamInterface<bool> {};

// A stop refused with 429 is sent once more after Retry-After and the ClickUp entry gets the entry's times;
// not when a task of that environment has started here since, whose timer the stop would end.
TEST_P(RateLimitedStopTest, IsSentOnceMoreUnlessATaskOfItsEnvironmentRunsSince) {
    const bool restarted = GetParam();
    server.route("POST", kStartPath, [this](const RecordedRequest&) {
        runningThere = ownTimer();
        return FakeReply::json("{\"data\":" + ownTimer() + "}");
    });
    server.route("POST", kStopPath, [this](const RecordedRequest&) {
        if (sent("POST", kStopPath) == 1) {
            return FakeReply::rateLimited(5);
        }
        runningThere = "null";
        return FakeReply::json("{\"data\":" + ownTimer() + "}");
    });

    const QDateTime ended = runTheTaskForAMinute();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->lastError() == retryText("parar", 5); }, 5000));
    EXPECT_TRUE(failures.isEmpty());
    if (restarted) {
        clock.advance(2s);
        tracker.start(agencyTask(QStringLiteral("t2"), QStringLiteral("Presupuesto")), EntryOrigin::menuBar,
                      ChangeCause::local);
        scheduler.runPosted();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent("POST", kStartPath) == 2; }, 5000));
    }

    scheduler.advance(5s);
    scheduler.runPosted();
    if (restarted) {
        letRequestsArrive();
        EXPECT_EQ(sent("POST", kStopPath), 1) << "the retry would have ended the new task's timer";
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent("PUT", kOwnEntryPath) == 1; }, 5000));
        EXPECT_EQ(sent("POST", kStopPath), 2);
        const QJsonObject times = server.requestsTo("PUT", kOwnEntryPath).front().jsonBody();
        EXPECT_EQ(times.value("start").toInteger(), began.toMSecsSinceEpoch());
        EXPECT_EQ(times.value("end").toInteger(), ended.toMSecsSinceEpoch());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !service->lastError().has_value(); }, 5000));
    }
    EXPECT_TRUE(failures.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Retries, RateLimitedStopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AnotherTaskStartedSince" : "NothingRunsSince");
                         });

// A reading that ClickUp answered with something that is not JSON: the user reads a plain sentence that says
// what happens next; the decoder's explanation goes to the log, and the token to neither.
TEST_F(TimerStandInTest, AnUnreadablePollAnswerIsAPlainSentenceWithTheDetailInTheLog) {
    server.route("GET", QStringLiteral("team/1/time_entries/current"), FakeReply::json(R"({"data":{"id")"));
    LogCapture log;
    ASSERT_TRUE(settle(service->poll()).succeeded());

    EXPECT_EQ(
        service->lastError(),
        QStringLiteral("Agencia: ClickUp respondió algo que Tavrilon no puede leer; se volverá a intentar en "
                       "la próxima comprobación."));
    EXPECT_TRUE(log.joined().contains(QStringLiteral("dataCorrupted"))) << log.joined().toStdString();
    EXPECT_TRUE(log.joined().contains(QStringLiteral("Agencia")));
    EXPECT_FALSE(log.joined().contains(QStringLiteral("pk_agencia")));
    EXPECT_FALSE(service->lastError()->contains(QStringLiteral("dataCorrupted")));
    EXPECT_TRUE(failures.isEmpty());
}

} // namespace
} // namespace tavril::testing
