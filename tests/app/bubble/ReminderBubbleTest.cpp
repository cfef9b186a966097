/*
 * Tests the reminder bubble's rows, answers and times. The prompt decides which rows there are,
 * while a running entry in the tracker supplies the times and the prompt's own times serve once
 * nothing runs. Answers leave the bubble as signals, which the tests collect by name.
 */
#include "features/reminders/ReminderBubble.h"
#include "BubbleTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavril {
namespace {

using namespace std::chrono_literals;
using testing::activePrompt;
using testing::idlePrompt;
using testing::TrackerWorld;

// Writes the bubble's answers to `calls` by name.
void recordAnswers(ReminderBubble& bubble, QStringList& calls) {
    // `name` is kept as a bare pointer, which holds because string literals are passed. `calls` is
    // kept by reference and must outlive the last signal.
    const auto record = [&bubble, &calls](auto signal, const char* name) {
        QObject::connect(&bubble, signal, [&calls, name] { calls.append(QLatin1String(name)); });
    };
    record(&ReminderBubble::confirmRequested, "confirm");
    record(&ReminderBubble::switchTaskRequested, "switchTask");
    record(&ReminderBubble::stopRequested, "stop");
    record(&ReminderBubble::completeRequested, "complete");
    record(&ReminderBubble::stopAtLastConfirmationRequested, "stopAtLastConfirmation");
    record(&ReminderBubble::dismissRequested, "dismiss");
}

// Exactly 300 seconds shows no link, 301 does. No entry runs in this tracker, so the prompt's
// value decides.
TEST(ReminderBubbleRows, TheLinkComesOnlyAfterMoreThanFiveMinutes) {
    TrackerWorld world;
    struct Case {
        double stored;
        bool link;
    };
    for (const Case c : {Case{0, false}, Case{300, false}, Case{301, true}, Case{7200, true}}) {
        ReminderBubble active(world.tracker, activePrompt(1800, c.stored));
        EXPECT_EQ(active.showsLink(), c.link) << c.stored;
    }
    ReminderBubble idle(world.tracker, idlePrompt());
    EXPECT_FALSE(idle.showsLink());
    EXPECT_FALSE(idle.isActive());
    EXPECT_EQ(idle.symbol(), QStringLiteral("question-circle"));
    EXPECT_EQ(idle.switchLabel(), QStringLiteral("Elegir tarea"));
}

TEST(ReminderBubbleRows, EachControlCallsItsOwnAnswerOnce) {
    TrackerWorld world;
    QStringList calls;
    ReminderBubble bubble(world.tracker, activePrompt());
    recordAnswers(bubble, calls);
    bubble.confirm();
    bubble.switchTask();
    bubble.stop();
    bubble.complete();
    bubble.stopAtLastConfirmation();
    bubble.dismiss();
    EXPECT_EQ(calls, (QStringList{"confirm", "switchTask", "stop", "complete", "stopAtLastConfirmation",
                                  "dismiss"}));
    // Answers nobody listens to are harmless.
    ReminderBubble empty(world.tracker, activePrompt());
    empty.confirm();
}

TEST(ReminderBubbleTimes, FollowTheTrackerWhileAnEntryRuns) {
    TrackerWorld world;
    world.startRunning(QStringLiteral("a"), 40, 6);
    // The prompt's 301 seconds would read as 5 minutes; the expected 6 can come only from the
    // tracker's confirmation.
    ReminderBubble bubble(world.tracker, activePrompt(2400, 301));
    EXPECT_EQ(bubble.elapsedText(), QStringLiteral("Llevas 40 min"));
    EXPECT_EQ(bubble.linkText(), QStringLiteral("Lo dejé hace 6 min · descontar"));

    QSignalSpy ticks(&bubble, &ReminderBubble::timesChanged);
    world.scheduler.advance(60s);
    // At least one tick for each second of the minute; more are allowed.
    EXPECT_GE(ticks.count(), 60);
    EXPECT_EQ(bubble.elapsedText(), QStringLiteral("Llevas 41 min"));
    EXPECT_EQ(bubble.linkText(), QStringLiteral("Lo dejé hace 7 min · descontar"));
}

TEST(ReminderBubbleTimes, FallBackToThePromptWhenNothingRunsAnyMore) {
    TrackerWorld world;
    world.startRunning(QStringLiteral("a"), 40, 6);
    // The prompt differs from the tracker on purpose: 1500 seconds are 25 minutes against the
    // entry's 40, and 420 are 7 against 6, so the checks show which source answered.
    ReminderBubble bubble(world.tracker, activePrompt(1500, 420));
    world.tracker.stop(world.clock.now(), ChangeCause::local);
    EXPECT_DOUBLE_EQ(bubble.elapsed(), 1500);
    EXPECT_DOUBLE_EQ(bubble.sinceConfirmation(), 420);
    EXPECT_EQ(bubble.elapsedText(), QStringLiteral("Llevas 25 min"));
    // The rows stay those of the prompt.
    EXPECT_TRUE(bubble.isActive());
    EXPECT_TRUE(bubble.showsLink());
}

} // namespace
} // namespace tavril
