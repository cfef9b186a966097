/*
 * Checks how a status title is composed from its inputs: symbol, dot, text, redraw key and
 * tooltip, together with the elapsed time and the cutting of long names. The composing functions
 * are static and take all they need as arguments, the time included, so no clock, window or
 * presenter takes part. Two helpers build idle and running inputs, and each test changes just the
 * fields it is about. Many cases sit in tables whose labels appear in the failure message.
 */
#include "QtPrinters.h"
#include "StatusItemFixtures.h"

#include <climits>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

// Different colour indexes, 0 and 4, so a key such as dot-b-4 shows both whose dot it is and that
// the colour came from the right account.
const QList<ClickUpAccount> twoAccounts{account(QStringLiteral("a"), QStringLiteral("Acme"), 0),
                                        account(QStringLiteral("b"), QStringLiteral("Beta"), 4)};

StatusTitleInputs idle(QList<ClickUpAccount> accounts = {}, std::optional<QString> activeId = {}) {
    StatusTitleInputs inputs;
    inputs.now = t0();
    inputs.accounts = std::move(accounts);
    inputs.activeId = std::move(activeId);
    return inputs;
}

StatusTitleInputs running(const TaskRef& task, int elapsedSeconds, QList<ClickUpAccount> accounts = {},
                          std::optional<QString> activeId = {}) {
    // idle() sets the time to the entry's start, so it has to be moved on afterwards to give the
    // wanted elapsed seconds.
    StatusTitleInputs inputs = idle(std::move(accounts), std::move(activeId));
    inputs.running = runningEntry(task);
    inputs.now = t0().addSecs(elapsedSeconds);
    return inputs;
}

TEST(StatusTitleIdle, WithoutASecondEnvironmentShowsOnlyTheSymbol) {
    // No account at all and a single one must look the same, even though an active id is given in
    // both rounds.
    for (const QList<ClickUpAccount>& accounts : {QList<ClickUpAccount>{}, twoAccounts.mid(0, 1)}) {
        const StatusTitle title = StatusTitles::compose(idle(accounts, QStringLiteral("a")));
        EXPECT_EQ(title.symbol, QStringLiteral("stopwatch"));
        EXPECT_FALSE(title.dot.has_value());
        EXPECT_EQ(title.text, QString());
        EXPECT_EQ(title.key, QString());
        EXPECT_EQ(title.tooltip, QStringLiteral("Tavrilon · Sin contador activo"));
        EXPECT_FALSE(title.isRunning());
    }
}

TEST(StatusTitleIdle, WithTwoEnvironmentsShowsTheActiveDotAndNamesIt) {
    const StatusTitle title = StatusTitles::compose(idle(twoAccounts, QStringLiteral("b")));
    ASSERT_TRUE(title.dot.has_value());
    EXPECT_EQ(title.dot->id, QStringLiteral("b"));
    EXPECT_EQ(title.text, QString());
    EXPECT_EQ(title.key, QStringLiteral("dot-b-4"));
    EXPECT_EQ(title.tooltip, QStringLiteral("Tavrilon · Sin contador activo\nEntorno: Beta"));
}

TEST(StatusTitleIdle, AnUnknownOrMissingActiveIdFallsBackToTheFirstEnvironment) {
    // An id that matches no account and no id at all take the same way out: the first account in
    // the list, here a.
    EXPECT_EQ(StatusTitles::compose(idle(twoAccounts, QStringLiteral("gone"))).dot->id, QStringLiteral("a"));
    EXPECT_EQ(StatusTitles::compose(idle(twoAccounts)).dot->id, QStringLiteral("a"));
}

// Whose dot a running task shows, with environments a (active unless said) and b.
TEST(StatusTitleRunning, DotFollowsTheTasksEnvironmentOrTheActiveOne) {
    // One row per rule for choosing the dot; an empty dot means none may be shown. The active id
    // is mostly b, so that falling back to the first account, a, can be told from falling back to
    // the active one.
    struct Case {
        const char* what;
        TaskRef task;
        QList<ClickUpAccount> accounts;
        std::optional<QString> activeId;
        std::optional<QString> dot;
    };
    const QList<Case> cases{
        {"ClickUp task of the other environment", clickUpTask("T", QStringLiteral("b")), twoAccounts,
         QStringLiteral("a"), QStringLiteral("b")},
        {"local task takes the active environment", localTask("T"), twoAccounts, QStringLiteral("b"),
         QStringLiteral("b")},
        {"removed environment falls back to the active one", clickUpTask("T", QStringLiteral("removed")),
         twoAccounts, QStringLiteral("b"), QStringLiteral("b")},
        {"task without environment id takes the first environment", clickUpTask("T", std::nullopt),
         twoAccounts, QStringLiteral("b"), QStringLiteral("a")},
        {"one environment: no dot", clickUpTask("T", QStringLiteral("a")), twoAccounts.mid(0, 1),
         QStringLiteral("a"), std::nullopt},
        {"no environment: no dot", localTask("T"), {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StatusTitle title = StatusTitles::compose(running(c.task, 65, c.accounts, c.activeId));
        EXPECT_EQ(title.symbol, QStringLiteral("stopwatch-fill"));
        // Stops on a mismatch, so the dot is never read below when the title has none.
        ASSERT_EQ(title.dot.has_value(), c.dot.has_value());
        if (c.dot) {
            EXPECT_EQ(title.dot->id, *c.dot);
        }
    }
}

TEST(StatusTitleRunning, TextKeyAndTooltipWithADot) {
    // 3723 s = 1 h + 2 min + 3 s. No active id is passed, which would give the first account; the
    // dot being b's proves it comes from the task.
    const StatusTitle title =
        StatusTitles::compose(running(clickUpTask("Diseño", QStringLiteral("b")), 3723, twoAccounts));
    EXPECT_EQ(title.text, QStringLiteral(" 1:02:03  Diseño"));
    // The text starts with a space that sets it off from the symbol; line() is the same text
    // without it.
    EXPECT_EQ(title.line(), QStringLiteral("1:02:03  Diseño"));
    // With a dot the key is the text, a bar, the account's id and its colour index, so a change in
    // any of them counts as a new title.
    EXPECT_EQ(title.key, QStringLiteral(" 1:02:03  Diseño|b-4"));
    EXPECT_EQ(title.tooltip, QStringLiteral("Diseño\nAcme › Web › Sprint\nEntorno: Beta"));
}

TEST(StatusTitleRunning, WithoutADotTheKeyIsTheTextAndTheTooltipHasNoEnvironment) {
    // 59 s is the last second before the minutes change, and must not be rounded up.
    const StatusTitle title = StatusTitles::compose(running(localTask("Notas"), 59));
    EXPECT_EQ(title.text, QStringLiteral(" 0:00:59  Notas"));
    EXPECT_EQ(title.key, title.text);
    // The line break stays although a local task has no breadcrumb.
    EXPECT_EQ(title.tooltip, QStringLiteral("Notas\n"));
}

TEST(StatusTitleRunning, DisplaySettingsShapeTheText) {
    // Each row pairs the two display switches with an elapsed time. Without seconds the time is
    // cut, not rounded: 59 s reads 0:00 and 3723 s reads 1:02. 90000 s / 3600 gives 25 hours.
    struct Case {
        bool showTask;
        bool showSeconds;
        int elapsed;
        const char* text;
    };
    const Case cases[] = {
        {true, true, 3723, " 1:02:03  Tarea"},
        {true, false, 3723, " 1:02  Tarea"},
        {false, true, 3723, " 1:02:03"},
        {false, false, 59, " 0:00"},
        // Hours are not wrapped at a day.
        {false, false, 90000, " 25:00"},
    };
    for (const Case& c : cases) {
        StatusTitleInputs inputs = running(localTask("Tarea"), c.elapsed);
        inputs.showTaskInMenuBar = c.showTask;
        inputs.showSecondsInMenuBar = c.showSeconds;
        const StatusTitle title = StatusTitles::compose(inputs);
        // The expected texts are plain char literals, so they are decoded as UTF-8 for the
        // comparison.
        EXPECT_EQ(title.text, QString::fromUtf8(c.text));
        // The tooltip names the task even when the title does not.
        EXPECT_TRUE(title.tooltip.startsWith(QStringLiteral("Tarea\n")));
    }
}

TEST(StatusTitleRunning, ElapsedUsesTheTrackersClockAndNeverGoesNegative) {
    TimeEntry entry = runningEntry(localTask("T"));
    // The elapsed time keeps its milliseconds as a fraction; only the shown text is cut to whole
    // seconds, as 1.999 s giving 0:00:01 further down shows.
    EXPECT_EQ(StatusTitles::elapsedSeconds(entry, t0().addMSecs(1999)), 1.999);
    // A time before the start and an invalid time both count as 0 rather than as a negative or
    // huge number.
    EXPECT_EQ(StatusTitles::elapsedSeconds(entry, t0().addSecs(-30)), 0.0);
    EXPECT_EQ(StatusTitles::elapsedSeconds(entry, QDateTime()), 0.0);
    // An entry with an end counts up to its end, whatever the clock says.
    entry.end = t0().addSecs(600);
    EXPECT_EQ(StatusTitles::elapsedSeconds(entry, t0().addSecs(5000)), 600.0);

    StatusTitleInputs inputs = running(localTask("T"), 0);
    inputs.now = t0().addMSecs(1999);
    EXPECT_EQ(StatusTitles::compose(inputs).text, QStringLiteral(" 0:00:01  T"));
    // The same floor seen through compose(): ten seconds before the start still reads 0:00:00.
    inputs.now = t0().addSecs(-10);
    EXPECT_EQ(StatusTitles::compose(inputs).text, QStringLiteral(" 0:00:00  T"));
}

TEST(StatusTitleName, CutsAtTheLimitOnGraphemeClusters) {
    // Each row gives a name, a limit and the text expected. A name within the limit is returned
    // whole; a longer one keeps limit - 1 characters, loses tabs and blanks at both ends and gets
    // an ellipsis. At least one character is taken before trimming, which is why limits of 1, 0
    // and below all turn Abc into A and an ellipsis.
    struct Case {
        const char* what;
        QString name;
        int maxChars;
        QString shown;
    };
    const QString thirty = QStringLiteral("Preparar la reunión de cierre");     // 29 characters
    const QString thirtyOne = QStringLiteral("Preparar la reunión del cierre"); // 30 characters
    // size() counts UTF-16 units. It equals the number of characters only while the accented
    // letter is a single code unit, which this check pins down for the rows that rely on it.
    ASSERT_EQ(thirtyOne.size(), 30);
    const QString exactly22 = QStringLiteral("Revisar las facturas 1");
    ASSERT_EQ(exactly22.size(), 22);
    // Here the accent is a separate combining mark, so the first word has four characters in five
    // units. At limit 5 four characters stay; cutting by units would tear the accent off its
    // letter at such a limit.
    const QString cafeDecomposed = QStringLiteral("Cafe\u0301 con leche y tostadas largas");
    // Three emoji joined by zero-width joiners: eight UTF-16 units that read as one character. A
    // cut inside would leave half a surrogate pair or a dangling joiner.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Blanks are dropped after the cut, not before it: at 13 twelve characters are taken, ending
    // in a blank that then goes. At 6 the tab and two blanks use up three of the five places,
    // which leaves Ab.
    const Case cases[] = {
        {"30 characters at 22: 21 and an ellipsis", thirtyOne, 22,
         QStringLiteral("Preparar la reunión d\u2026")},
        {"the cut drops the blanks it ends on", thirty, 13, QStringLiteral("Preparar la\u2026")},
        {"exactly the limit stays whole", exactly22, 22, exactly22},
        {"shorter than the limit stays whole", QStringLiteral("Corta"), 22, QStringLiteral("Corta")},
        {"limit 1", QStringLiteral("Abc"), 1, QStringLiteral("A\u2026")},
        {"limit 0", QStringLiteral("Abc"), 0, QStringLiteral("A\u2026")},
        {"negative limit", QStringLiteral("Abc"), -7, QStringLiteral("A\u2026")},
        {"the most negative limit", QStringLiteral("Abc"), INT_MIN, QStringLiteral("A\u2026")},
        {"one-character name at limit 1", QStringLiteral("A"), 1, QStringLiteral("A")},
        {"a decomposed accent is one character", cafeDecomposed, 5, QStringLiteral("Cafe\u0301\u2026")},
        {"an emoji sequence is one character", family + QStringLiteral("abc"), 2,
         family + QStringLiteral("\u2026")},
        {"leading tabs and blanks go too", QStringLiteral("\t  Ab cdef"), 6, QStringLiteral("Ab\u2026")},
        {"a cut made only of blanks leaves the ellipsis", QStringLiteral("  abc"), 2,
         QStringLiteral("\u2026")},
        {"line breaks are not trimmed", QStringLiteral("a\nbcdef"), 3, QStringLiteral("a\n\u2026")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StatusTitles::shortenedName(c.name, c.maxChars), c.shown);
    }
}

TEST(StatusTitleName, TheCutNameIsWhatTheTitleShows) {
    // No limit is set, so the inputs' default applies: 21 characters of the name and the ellipsis,
    // 22 in all.
    StatusTitleInputs inputs = running(localTask(QStringLiteral("Preparar la reunión del cierre")), 5);
    EXPECT_EQ(StatusTitles::compose(inputs).text, QStringLiteral(" 0:00:05  Preparar la reunión d\u2026"));
    // The tooltip keeps the whole name.
    EXPECT_TRUE(
        StatusTitles::compose(inputs).tooltip.startsWith(QStringLiteral("Preparar la reunión del cierre\n")));
}

// A name no tray could show on one line is cut in the tooltip as the title cuts it, at a length a tooltip
// shows whole; the tooltip's heading (the trays without a label) likewise.
TEST(StatusTitleName, TheTooltipCutsANameTooLongToShow) {
    // Exactly at the limit, so the name must come through whole, followed by the usual line break.
    const QString hundred = QString(StatusTitles::tooltipMaxChars, u'a');
    EXPECT_EQ(StatusTitles::compose(running(localTask(hundred), 5)).tooltip, hundred + u'\n');

    // Far longer than the limit, and the cut falls among the x's, where there is no blank to trim.
    // The cut text is therefore exactly tooltipMaxChars long with its ellipsis.
    const QString huge = QStringLiteral("Revisar ") + QString(10000, u'x') + QStringLiteral(" final");
    const StatusTitle title = StatusTitles::compose(running(localTask(huge), 5));
    const QString cut = StatusTitles::shortenedName(huge, StatusTitles::tooltipMaxChars);
    EXPECT_EQ(cut.size(), StatusTitles::tooltipMaxChars);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(title.tooltip, cut + u'\n');
    // The limit applies to the name alone; the time in front of it comes on top.
    EXPECT_EQ(title.toolTipHeading(), QStringLiteral("0:00  ") + cut);
}

TEST(StatusTitleKey, ChangesWithTheDotsEnvironmentAndColourOnly) {
    // The presenter compares keys to decide whether to draw, so this test fixes what the key
    // reacts to. Each variant below is a copy of these inputs with one field changed.
    const StatusTitleInputs base = running(localTask("T"), 10, twoAccounts, QStringLiteral("a"));
    const QString key = StatusTitles::compose(base).key;

    StatusTitleInputs renamed = base;
    renamed.accounts[0].name = QStringLiteral("Acme S.L.");
    // The name is not in the key: a rename needs the forced redraw of the environments' change.
    EXPECT_EQ(StatusTitles::compose(renamed).key, key);
    EXPECT_EQ(StatusTitles::compose(renamed).tooltip, QStringLiteral("T\n\nEntorno: Acme S.L."));

    StatusTitleInputs recoloured = base;
    // The account and text stay the same; only the colour index moves from 0 to 2.
    recoloured.accounts[0].colorIndex = 2;
    EXPECT_NE(StatusTitles::compose(recoloured).key, key);

    StatusTitleInputs switched = base;
    // A local task takes the active environment's dot, so switching from a to b changes the key
    // although task and time are the same.
    switched.activeId = QStringLiteral("b");
    EXPECT_NE(StatusTitles::compose(switched).key, key);
}

} // namespace
