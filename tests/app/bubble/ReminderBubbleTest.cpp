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

BubbleActions recordingActions(QStringList& calls) {
    const auto record = [&calls](const char* name) {
        return [&calls, name] { calls.append(QLatin1String(name)); };
    };
    return BubbleActions{record("confirm"),
                         record("switchTask"),
                         record("stop"),
                         record("complete"),
                         record("stopAtLastConfirmation"),
                         record("dismiss")};
}

TEST(ReminderBubbleRows, TheLinkComesOnlyAfterMoreThanFiveMinutes) {
    TrackerWorld world;
    QStringList calls;
    struct Case {
        double stored;
        bool link;
    };
    for (const Case c : {Case{0, false}, Case{300, false}, Case{301, true}, Case{7200, true}}) {
        ReminderBubble active(world.tracker, activePrompt(1800, c.stored), recordingActions(calls));
        EXPECT_EQ(active.showsLink(), c.link) << c.stored;
    }
    ReminderBubble idle(world.tracker, idlePrompt(), recordingActions(calls));
    EXPECT_FALSE(idle.showsLink());
    EXPECT_FALSE(idle.isActive());
    EXPECT_EQ(idle.symbol(), QStringLiteral("question-circle"));
    EXPECT_EQ(idle.switchLabel(), QStringLiteral("Elegir tarea"));
}

TEST(ReminderBubbleRows, ReturnAnswersStillOnItOrPickATask) {
    TrackerWorld world;
    QStringList calls;
    ReminderBubble active(world.tracker, activePrompt(), recordingActions(calls));
    active.answerDefault();
    ReminderBubble idle(world.tracker, idlePrompt(), recordingActions(calls));
    idle.answerDefault();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("confirm"), QStringLiteral("switchTask")}));
}

TEST(ReminderBubbleRows, EachControlCallsItsOwnAnswerOnce) {
    TrackerWorld world;
    QStringList calls;
    ReminderBubble bubble(world.tracker, activePrompt(), recordingActions(calls));
    bubble.confirm();
    bubble.switchTask();
    bubble.stop();
    bubble.complete();
    bubble.stopAtLastConfirmation();
    bubble.dismiss();
    EXPECT_EQ(calls, (QStringList{"confirm", "switchTask", "stop", "complete", "stopAtLastConfirmation",
                                  "dismiss"}));
    // An empty bundle is harmless.
    ReminderBubble empty(world.tracker, activePrompt(), BubbleActions{});
    empty.confirm();
}

TEST(ReminderBubbleTimes, FollowTheTrackerWhileAnEntryRuns) {
    TrackerWorld world;
    world.startRunning(QStringLiteral("a"), 40, 6);
    QStringList calls;
    ReminderBubble bubble(world.tracker, activePrompt(2400, 301), recordingActions(calls));
    EXPECT_EQ(bubble.elapsedText(), QStringLiteral("Llevas 40 min"));
    EXPECT_EQ(bubble.linkText(), QStringLiteral("Lo dejé hace 6 min · descontar"));

    QSignalSpy ticks(&bubble, &ReminderBubble::timesChanged);
    world.scheduler.advance(60s);
    EXPECT_GE(ticks.count(), 60);
    EXPECT_EQ(bubble.elapsedText(), QStringLiteral("Llevas 41 min"));
    EXPECT_EQ(bubble.linkText(), QStringLiteral("Lo dejé hace 7 min · descontar"));
}

TEST(ReminderBubbleTimes, FallBackToThePromptWhenNothingRunsAnyMore) {
    TrackerWorld world;
    world.startRunning(QStringLiteral("a"), 40, 6);
    QStringList calls;
    ReminderBubble bubble(world.tracker, activePrompt(1500, 420), recordingActions(calls));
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
