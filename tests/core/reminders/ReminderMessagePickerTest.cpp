/*
 * Checks the built-in reminder texts and the picker that draws one while keeping recent picks out.
 * The picker asks a random source for an index below the number of candidates, so the recorded
 * counts reveal how many texts the window excluded. With the list sizes used here the window is
 * half the number of texts, rounded down: 0 for one, 1 for two or three, 2 for five and 6 for
 * twelve. ScriptedRandom makes draws predictable, and seeded generators cover longer runs. Picks
 * are remembered as positions, which matters when the list is replaced.
 */
#include "reminders/ReminderMessagePicker.h"
#include "reminders/ReminderMessages.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <deque>

using tavril::ReminderMessagePicker;
namespace ReminderMessages = tavril::ReminderMessages;

namespace {

// Answers the scripted indices in turn (bounded by the count it is asked for), and records each count.
struct ScriptedRandom {
    // Without a script the source answers 0 each time, which selects the first candidate.
    explicit ScriptedRandom(std::deque<qsizetype> scripted = {})
        : answers(std::move(scripted)) {}
    std::deque<qsizetype> answers;
    // One number per draw, in call order: how many candidates the picker offered.
    QList<qsizetype> counts;
    // The returned function holds a pointer to this object, so the object must outlive it and stay
    // in place. Sources taken from the same object share one script and one record, which lets
    // tests call source() anew for each pick.
    ReminderMessagePicker::RandomSource source() {
        return [this](qsizetype count) {
            counts.append(count);
            qsizetype answer = 0;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            // The count must be above zero, since the remainder by zero is undefined.
            return answer % count;
        };
    }
};

// Text number i sits at position i, and without the task mark it is rendered unchanged, so a
// returned "t2" tells directly that position 2 was drawn.
QStringList numbered(int count) {
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        texts.append(QStringLiteral("t%1").arg(i));
    }
    return texts;
}

} // namespace

TEST(ReminderMessagesTest, BuiltInTextsAreTheSpanishListsWithPrecomposedLetters) {
    // Sizes are asserted, not just expected, because the fixed positions read below would be out
    // of range in a shorter list.
    ASSERT_EQ(ReminderMessages::defaultActive().size(), 12);
    ASSERT_EQ(ReminderMessages::defaultIdle().size(), 5);
    EXPECT_EQ(ReminderMessages::defaultActive().first(), QString::fromUtf8("\u00bfSigues con {tarea}?"));
    EXPECT_EQ(ReminderMessages::defaultActive().at(4),
              QString::fromUtf8("\u00bfContin\u00faas con {tarea}?"));
    EXPECT_EQ(ReminderMessages::defaultActive().last(),
              QString::fromUtf8("\u00bfMantenemos el foco en {tarea}?"));
    EXPECT_EQ(ReminderMessages::defaultIdle().at(1),
              QString::fromUtf8("No hay ning\u00fan contador activo. \u00bfEmpezamos uno?"));
    for (const QString& text : ReminderMessages::defaultActive()) {
        EXPECT_TRUE(text.contains(ReminderMessages::taskPlaceholder)) << text.toStdString();
        // A text equals its own composed form only if it holds no decomposed accents, so this
        // fails on an "n" followed by a combining tilde.
        EXPECT_EQ(text, text.normalized(QString::NormalizationForm_C));
    }
    for (const QString& text : ReminderMessages::defaultIdle()) {
        EXPECT_FALSE(text.contains(ReminderMessages::taskPlaceholder)) << text.toStdString();
        EXPECT_EQ(text, text.normalized(QString::NormalizationForm_C));
    }
}

TEST(ReminderMessagePickerTest, RenderPutsTheNameBetweenGuillemetsOrSaysTuTarea) {
    const struct {
        const char* text;
        // No value means there is no task and gives "tu tarea". A null QString is still a value
        // and gives empty guillemets.
        std::optional<QString> task;
        const char* expected;
    } cases[] = {
        {"\u00bfSigues con {tarea}?", QStringLiteral("Informe"), "\u00bfSigues con \u00abInforme\u00bb?"},
        {"\u00bfSigues con {tarea}?", std::nullopt, "\u00bfSigues con tu tarea?"},
        {"{tarea} y {tarea}", QStringLiteral("A"), "\u00abA\u00bb y \u00abA\u00bb"},
        {"Con {tarea}", QString(), "Con \u00ab\u00bb"},
        {"Con {TAREA}", QStringLiteral("A"), "Con {TAREA}"},
        {"Sin marca", QStringLiteral("A"), "Sin marca"},
        // A name that itself holds the mark is inserted as it is, not expanded again.
        {"Con {tarea}", QStringLiteral("{tarea}"), "Con \u00ab{tarea}\u00bb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReminderMessagePicker::render(QString::fromUtf8(c.text), c.task),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ReminderMessagePickerTest, WindowKeepsRecentPicksOutForOneTwoAndThreeTexts) {
    // One text: the window is empty and the only text comes back every time.
    {
        ReminderMessagePicker picker({QStringLiteral("solo {tarea}")});
        ScriptedRandom random;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(picker.next(QStringLiteral("X"), random.source()),
                      QString::fromUtf8("solo \u00abX\u00bb"));
        }
        // Parentheses matter here: they make a list of five ones, while braces would make the two
        // elements 5 and 1.
        EXPECT_EQ(random.counts, QList<qsizetype>(5, 1));
    }
    // Two texts: a window of one, so the picks alternate strictly whatever the generator says.
    {
        ReminderMessagePicker picker(numbered(2));
        // A fixed seed gives the same draws on each run, so a failure can be reproduced.
        QRandomGenerator generator(7);
        const auto source = ReminderMessagePicker::sourceFrom(generator);
        QString previous = picker.next(std::nullopt, source);
        for (int i = 0; i < 20; ++i) {
            const QString current = picker.next(std::nullopt, source);
            EXPECT_NE(current, previous);
            previous = current;
        }
    }
    // Three texts: a window of one too; the last pick is out, the other two are candidates in order.
    {
        ReminderMessagePicker picker(numbered(3));
        // Answers index the remaining candidates, not the full list. The third answer, 1,
        // therefore gives t2: t0 was just picked, and t2 is second among t1 and t2.
        ScriptedRandom random{{2, 0, 1, 1}};
        EXPECT_EQ(picker.next(std::nullopt, random.source()), "t2");
        EXPECT_EQ(picker.next(std::nullopt, random.source()), "t0"); // candidates t0, t1
        EXPECT_EQ(picker.next(std::nullopt, random.source()), "t2"); // candidates t1, t2
        EXPECT_EQ(picker.next(std::nullopt, random.source()), "t1"); // candidates t0, t1
        EXPECT_EQ(random.counts, (QList<qsizetype>{3, 2, 2, 2}));
    }
}

TEST(ReminderMessagePickerTest, TwelveBuiltInTextsNeverRepeatWithinSevenPicks) {
    ReminderMessagePicker picker(ReminderMessages::defaultActive());
    QRandomGenerator generator(42);
    const auto source = ReminderMessagePicker::sourceFrom(generator);
    QStringList picks;
    for (int i = 0; i < 200; ++i) {
        picks.append(picker.next(QStringLiteral("T"), source));
    }
    // Slides over all 194 runs of seven consecutive picks. A set of seven means that no text came
    // twice within the run.
    for (qsizetype i = 0; i + 7 <= picks.size(); ++i) {
        const QStringList window = picks.mid(i, 7);
        EXPECT_EQ(QSet<QString>(window.begin(), window.end()).size(), 7) << "at pick " << i;
    }

    // Once six picks are made, the draw is over the six texts outside them, in position order.
    ScriptedRandom random;
    // The picker already has 200 picks behind it, so its window is full and a single draw is
    // enough to see the count.
    picker.next(std::nullopt, random.source());
    EXPECT_EQ(random.counts, QList<qsizetype>{6});
}

TEST(ReminderMessagePickerTest, HistoryKeepsTheLastTwentyPositions) {
    ReminderMessagePicker picker(numbered(2));
    // With no script the first pick is position 0. After that the window leaves one candidate, so
    // the picks run 0, 1, 0, 1 and pick i is at position i % 2.
    ScriptedRandom random;
    for (int i = 0; i < 25; ++i) {
        picker.next(std::nullopt, random.source());
    }
    QList<qsizetype> expected;
    // Of picks 0 to 24 the last twenty are 5 to 24, oldest first, so the expected list begins with
    // 1.
    for (int i = 5; i < 25; ++i) {
        expected.append(i % 2);
    }
    EXPECT_EQ(picker.recent(), expected);
}

TEST(ReminderMessagePickerTest, EmptiedListsFallBackOnTheBuiltInTextsOfTheirOwnKind) {
    // The empty list makes the picker use the twelve built-in active texts. Nothing was picked
    // yet, so all twelve are candidates and answer 3 is also position 3 of the built-in list.
    ReminderMessagePicker active({}, ReminderMessagePicker::Kind::active);
    ScriptedRandom random{{3}};
    EXPECT_EQ(active.next(QStringLiteral("Informe"), random.source()),
              QString::fromUtf8("\u00bfTodav\u00eda con \u00abInforme\u00bb?"));
    EXPECT_EQ(random.counts, QList<qsizetype>{12});
    EXPECT_EQ(active.recent(), QList<qsizetype>{3});

    // An idle picker whose texts were emptied keeps asking idle questions, never about a task.
    ReminderMessagePicker idle({}, ReminderMessagePicker::Kind::idle);
    for (int i = 0; i < 30; ++i) {
        // No source is passed, so the draw is not controlled here and only membership in the idle
        // list can be checked.
        const QString text = idle.next(std::nullopt);
        EXPECT_TRUE(ReminderMessages::defaultIdle().contains(text)) << text.toStdString();
    }
    ScriptedRandom counting;
    idle.next(std::nullopt, counting.source());
    EXPECT_EQ(counting.counts, QList<qsizetype>{3}); // five texts, a window of two
}

TEST(ReminderMessagePickerTest, RememberedPositionsPastANewShorterListExcludeNothing) {
    ReminderMessagePicker picker(numbered(12));
    ScriptedRandom random{{7}};
    EXPECT_EQ(picker.next(std::nullopt, random.source()), "t7");
    picker.setTemplates(numbered(2));
    // A separate recorder keeps the count of the first draw, 12, out of the check below.
    ScriptedRandom afterwards;
    // Window of one over a history ending in 7: both texts remain candidates.
    EXPECT_EQ(picker.next(std::nullopt, afterwards.source()), "t0");
    EXPECT_EQ(afterwards.counts, QList<qsizetype>{2});
}

TEST(ReminderMessagePickerTest, OutOfRangeAnswersOfTheSourceStayInsideTheCandidates) {
    ReminderMessagePicker picker(numbered(3));
    // Plain functions are used because ScriptedRandom would wrap its answer into range. 99 is held
    // to the last candidate, t2; a remainder, 99 % 3 = 0, would have given t0.
    const QString high = picker.next(std::nullopt, [](qsizetype) { return qsizetype(99); });
    // With t2 just picked the candidates are t0 and t1, and a negative answer is held to the
    // first.
    const QString low = picker.next(std::nullopt, [](qsizetype) { return qsizetype(-4); });
    EXPECT_EQ(high, "t2");
    EXPECT_EQ(low, "t0");
}
