/*
 * Drives the panel's header, start-time editor, footer and environment switcher as plain objects
 * over a PanelRig, and reads back the texts, flags and modes a view would show. A typical test
 * starts an entry at a chosen instant with rig.run, moves the rig's clock with rig.tick, then
 * reads the getters again. The header and its start editor share the rig's model, which holds the
 * header mode and the draft start, so a call on one shows through the other. Opening the editor
 * takes two calls in order: editStart on the header, then shown on the editor. Stored results are
 * checked in the rig's tracker and store, and outward actions in its counters.
 */
#include "PanelTestRig.h"
#include "features/panel/CurrentTaskHeaderPresenter.h"
#include "features/panel/PanelFooterPresenter.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

using Mode = PanelState::HeaderMode;

// The member order matters: the header is built from the rig's context and the editor reference is
// taken from the header, so rig must come first and header second. Destruction runs the other way,
// and the rig outlives the header that uses it.
struct HeaderTest : ::testing::Test {
    PanelRig rig;
    CurrentTaskHeaderPresenter header{rig.context()};
    StartTimeEditorPresenter& editor = *header.editor();

    HeaderTest() { rig.count(header); }
};

TEST_F(HeaderTest, IdleAndRunningTexts) {
    EXPECT_FALSE(header.running());
    EXPECT_EQ(header.idleTitle(), QStringLiteral("Sin contador activo"));
    EXPECT_EQ(header.idleSubtitle(), QStringLiteral("Elige una tarea para empezar a contar."));

    // The default rig stands at 10:00:00 on 2 March 2026, so an entry begun at 9:00:01 has run
    // 0:59:59 and a single tick carries the clock text over the hour. The start text leaves the
    // odd second out.
    rig.run(localTask("a", "Alfa"), madrid(2026, 3, 2, 9, 0, 1));
    EXPECT_TRUE(header.running());
    EXPECT_EQ(header.taskName(), QStringLiteral("Alfa"));
    EXPECT_EQ(header.clientName(), QStringLiteral("Sin cliente"));
    EXPECT_EQ(header.clientKey(), QStringLiteral("_none"));
    EXPECT_EQ(header.startText(), QStringLiteral("Desde 9:00"));
    EXPECT_EQ(header.clockText(), QStringLiteral("0:59:59"));
    rig.tick(1s);
    EXPECT_EQ(header.clockText(), QStringLiteral("1:00:00"));
    // A local task: the local help, no info button, no environment badge.
    EXPECT_EQ(header.completeHelp(), QStringLiteral("Parar el contador y dar la tarea por completada"));
    EXPECT_FALSE(header.showInfo());
    EXPECT_FALSE(header.showAccountBadge());
}

// From 27 February 17:45 to 2 March 10:00 there are two full days and 16 h 15 min, that is
// 64:15:00 before the tick. The clock text keeps adding hours past 24 instead of turning to days.
TEST_F(HeaderTest, AnEntryFromAnEarlierDayShowsItsDate) {
    rig.run(localTask("a", "Alfa"), madrid(2026, 2, 27, 17, 45));
    EXPECT_EQ(header.startText(), QStringLiteral("Desde 27 feb 17:45"));
    rig.tick(1s);
    EXPECT_EQ(header.clockText(), QStringLiteral("64:15:01"));
}

TEST_F(HeaderTest, TheEnvironmentBadgeAndItsHelp) {
    // This task names no environment and none exists yet, so there is no badge; the ClickUp help
    // and the info button depend on the kind of task alone.
    const TaskRef noAccount = clickUpTask("c", "Remota");
    rig.run(noAccount, rig.clock.now());
    EXPECT_FALSE(header.showAccountBadge()); // one environment or none
    EXPECT_EQ(header.completeHelp(),
              QStringLiteral("Parar el contador y marcar la tarea como completada en ClickUp"));
    EXPECT_TRUE(header.showInfo());

    const ClickUpAccount work = rig.accounts.add(QStringLiteral("Trabajo"));
    const ClickUpAccount home = rig.accounts.add(QStringLiteral("Casa"));
    // No environment id: the first environment's badge.
    EXPECT_TRUE(header.showAccountBadge());
    EXPECT_EQ(header.accountName(), QStringLiteral("Trabajo"));
    EXPECT_EQ(header.accountHelp(), QStringLiteral("Entorno de la tarea en marcha"));

    // Casa was added second, and its task gets the help that speaks of another environment, while
    // the task before, which fell back to Trabajo, got the neutral one.
    rig.run(clickUpTask("d", "De casa", home.id), rig.clock.now());
    EXPECT_EQ(header.accountHelp(), QStringLiteral("La tarea en marcha es de otro entorno: Casa"));
    EXPECT_EQ(header.accountColorIndex(), home.colorIndex);

    // An id that matches no environment does not fall back to the first one as a missing id does:
    // the badge goes away. The client name comes with the task and stays.
    rig.run(clickUpTask("e", "Huérfana", QStringLiteral("borrado")), rig.clock.now());
    EXPECT_FALSE(header.showAccountBadge());
    EXPECT_EQ(header.clientName(), QStringLiteral("Cliente e"));
    (void)work;
}

TEST_F(HeaderTest, DiscardQuestionFollowsTheClockAndConfirmingDiscards) {
    // Starting 58 s back puts the two ticks on either side of the minute: 59 s is still told in
    // seconds, 60 s as 1 min.
    rig.run(localTask("a", "Alfa"), rig.clock.now().addSecs(-58));
    header.askDiscard();
    EXPECT_EQ(header.mode(), Mode::ConfirmDiscard);
    rig.tick(1s);
    EXPECT_EQ(header.discardQuestion(), QStringLiteral("¿Descartar 59 s sin guardarlos?"));
    rig.tick(1s);
    EXPECT_EQ(header.discardQuestion(), QStringLiteral("¿Descartar 1 min sin guardarlos?"));
    header.cancelDiscard();
    EXPECT_EQ(rig.model.headerMode(), Mode::Normal);
    EXPECT_EQ(rig.discards, 0);
    // The question has to be asked again, since cancelling put the header back to Normal without
    // counting a discard.
    header.askDiscard();
    header.confirmDiscard();
    EXPECT_EQ(rig.model.headerMode(), Mode::Normal);
    EXPECT_EQ(rig.discards, 1);

    header.complete();
    header.openTask();
    EXPECT_EQ(rig.completes, 1);
    EXPECT_EQ(rig.opened, QStringList{"a"});
}

TEST_F(HeaderTest, StopOnAShortEntryLeavesNothingBehind) {
    rig.run(localTask("a", "Alfa"), rig.clock.now().addSecs(-5));
    header.stop();
    EXPECT_FALSE(header.running());
    EXPECT_TRUE(rig.store.entries().isEmpty());
}

TEST_F(HeaderTest, AnotherRunningEntryPutsTheButtonsBack) {
    rig.model.setHeaderMode(Mode::EditStart);
    rig.run(localTask("a", "Alfa"), rig.clock.now());
    EXPECT_EQ(rig.model.headerMode(), Mode::EditStart); // the first entry after idle is no change
    // The same entry goes on running here, so the open editor must stay; only the switch to
    // another entry below closes it.
    rig.tracker.confirm();
    EXPECT_EQ(rig.model.headerMode(), Mode::EditStart);
    rig.run(localTask("b", "Beta"), rig.clock.now());
    EXPECT_EQ(rig.model.headerMode(), Mode::Normal);
}

// step takes an index into stepLabels, so step(1) is 15 minutes back: two of them bring 09:00 to
// 08:30, and the running time at 10:00 grows to 1 h 30 min.
TEST_F(HeaderTest, TheStartEditorStepsAndBounds) {
    EXPECT_EQ(editor.stepLabels(), (QStringList{"\u22125 min", "\u221215 min", "\u221230 min", "\u22121 h"}));
    rig.run(localTask("a", "Alfa"), madrid(2026, 3, 2, 9, 0));
    header.editStart();
    editor.shown();
    EXPECT_EQ(rig.model.headerMode(), Mode::EditStart);
    EXPECT_EQ(editor.draftText(), QStringLiteral("09:00"));
    EXPECT_EQ(editor.runningText(), QStringLiteral("1 h"));
    EXPECT_EQ(editor.cutText(), QString());
    EXPECT_EQ(editor.removalText(), QString());
    editor.step(1);
    editor.step(1);
    EXPECT_EQ(editor.draftText(), QStringLiteral("08:30"));
    EXPECT_EQ(editor.runningText(), QStringLiteral("1 h 30 min"));
    // Later than the entry's start, up to the moment the editor came on screen.
    editor.nudgeMinutes(600);
    EXPECT_EQ(editor.draftText(), QStringLiteral("10:00"));
    // The hour may be typed without its leading zero; the draft is shown with it. A text that is
    // no time of day returns false and leaves the draft as it was.
    EXPECT_TRUE(editor.setDraftText(QStringLiteral("9:45")));
    EXPECT_EQ(editor.draftText(), QStringLiteral("09:45"));
    EXPECT_FALSE(editor.setDraftText(QStringLiteral("25:00")));
    EXPECT_EQ(editor.draftText(), QStringLiteral("09:45"));
    // Cancelling changes nothing stored; the draft stays in the model.
    editor.cancel();
    EXPECT_EQ(rig.model.headerMode(), Mode::Normal);
    EXPECT_EQ(rig.tracker.current()->start, madrid(2026, 3, 2, 9, 0));
    EXPECT_EQ(rig.model.draftStart(), madrid(2026, 3, 2, 9, 45));
}

// The lower bound is whichever comes first, today's midnight or the entry's own start. With the
// clock at 0:40, an hour back from 0:20 would be 23:20 the day before and is held at 0:00; an hour
// back from 23:50 would be 22:50 and is held at 23:50.
TEST(StartEditorBounds, TheEarliestStartIsMidnightOrTheEntrysOwnStart) {
    {
        PanelRig rig(madrid(2026, 3, 2, 0, 40));
        CurrentTaskHeaderPresenter header(rig.context());
        rig.run(localTask("a", "Alfa"), madrid(2026, 3, 2, 0, 20));
        header.editStart();
        header.editor()->shown();
        header.editor()->step(3);
        EXPECT_EQ(rig.model.draftStart(), madrid(2026, 3, 2, 0, 0));
    }
    {
        PanelRig rig(madrid(2026, 3, 2, 0, 40));
        CurrentTaskHeaderPresenter header(rig.context());
        rig.run(localTask("a", "Alfa"), madrid(2026, 3, 1, 23, 50));
        header.editStart();
        header.editor()->shown();
        header.editor()->step(3);
        EXPECT_EQ(rig.model.draftStart(), madrid(2026, 3, 1, 23, 50));
    }
}

// An earlier start overlaps finished entries: one that began before the draft is cut to end there,
// and one that began at or after it is removed whole. The drafts tried on the way only change the
// two preview lines; the store changes on save.
TEST(StartEditorPreview, CutAndRemovalLinesThenSaving) {
    PanelRig rig(madrid(2026, 3, 2, 10, 0));
    CurrentTaskHeaderPresenter header(rig.context());
    StartTimeEditorPresenter& editor = *header.editor();
    rig.worked(localTask("m", "Mañana"), madrid(2026, 3, 2, 8, 0), madrid(2026, 3, 2, 9, 0));
    rig.worked(localTask("o", "Solapada"), madrid(2026, 3, 2, 7, 0), madrid(2026, 3, 2, 8, 50));
    rig.run(localTask("a", "Alfa"), madrid(2026, 3, 2, 9, 0));
    header.editStart();
    editor.shown();

    // The entry ending exactly at the new start is left alone.
    EXPECT_EQ(editor.cutText(), QString());
    EXPECT_TRUE(editor.setDraftText(QStringLiteral("08:30")));
    // Two entries cut: the later one in store order (by start) is named.
    EXPECT_EQ(editor.cutText(), QStringLiteral("«Mañana» terminará a las 8:30."));
    EXPECT_EQ(editor.removalText(), QString());

    // Mañana begins at exactly 8:00, so it now lies wholly inside and moves from the cut line to
    // the removal line, leaving Solapada (7:00 to 8:50) as the one to cut.
    EXPECT_TRUE(editor.setDraftText(QStringLiteral("08:00")));
    EXPECT_EQ(editor.removalText(), QStringLiteral("Se quitará «Mañana» (1 h), que queda dentro."));
    EXPECT_EQ(editor.cutText(), QStringLiteral("«Solapada» terminará a las 8:00."));

    // Both lie inside now, and the line gives their count and summed length: 1 h and 1 h 50 min
    // make 2 h 50 min.
    EXPECT_TRUE(editor.setDraftText(QStringLiteral("06:00")));
    EXPECT_EQ(editor.removalText(),
              QStringLiteral("Se quitarán 2 registros (2 h 50 min) que quedan dentro."));

    EXPECT_TRUE(editor.setDraftText(QStringLiteral("08:30")));
    editor.save();
    EXPECT_EQ(rig.model.headerMode(), Mode::Normal);
    EXPECT_EQ(rig.tracker.current()->start, madrid(2026, 3, 2, 8, 30));
    // Without this flag the test would pass if saving had removed the entry, as the loop would
    // then check nothing.
    bool found = false;
    for (const TimeEntry& entry : rig.store.entries()) {
        if (entry.task.id == "m") {
            found = true;
            EXPECT_EQ(entry.end, madrid(2026, 3, 2, 8, 30));
        }
    }
    EXPECT_TRUE(found);
}

TEST(FooterPresenterTest, TotalsRefreshStateHiddenCountAndButtons) {
    PanelRig rig(madrid(2026, 3, 2, 0, 30));
    PanelFooterPresenter footer(rig.context());
    rig.count(footer);
    EXPECT_EQ(footer.todayText(), QStringLiteral("0 s"));
    // The entry began 90 minutes before, but only the part since midnight counts for today: 30
    // minutes, the extra second not shown.
    rig.run(localTask("a", "Alfa"), madrid(2026, 3, 1, 23, 0));
    rig.tick(1s);
    EXPECT_EQ(footer.todayText(), QStringLiteral("30 min"));

    using State = PanelFooterPresenter::RefreshState;
    EXPECT_EQ(footer.refreshState(), State::None);
    // The error is already set while the refresh runs: refreshing wins over a failure, which shows
    // once the refresh is over.
    rig.repo.error = QStringLiteral("Sin conexión con ClickUp: x");
    rig.repo.refreshing = true;
    EXPECT_EQ(footer.refreshState(), State::Refreshing);
    rig.repo.refreshing = false;
    EXPECT_EQ(footer.refreshState(), State::Failed);
    EXPECT_EQ(footer.errorText(), QStringLiteral("Sin conexión con ClickUp: x"));

    EXPECT_EQ(footer.hiddenCount(), 0);
    for (int i = 0; i < 12; ++i) {
        rig.hidden.hide(localTask(QString::number(i), QStringLiteral("T")));
    }
    EXPECT_EQ(footer.hiddenText(), QStringLiteral("12"));
    footer.showHidden();
    EXPECT_EQ(rig.model.mode(), PanelState::Mode::Hidden);
    footer.openReports();
    footer.openSettings();
    EXPECT_EQ(rig.reportsOpened, 1);
    EXPECT_EQ(rig.settingsOpened, 1);
}

// One environment leaves nothing to switch between, so the switcher stays hidden until the second
// is added. The shortcuts are Ctrl with a single digit, 1 to 9, so the tenth chip's help is its
// bare name.
TEST(AccountSwitcherTest, ChipsOnlyWithTwoEnvironmentsAndKeysForTheFirstNine) {
    PanelRig rig;
    QStringList selected;
    AccountSwitcherPresenter switcher(rig.context());
    QObject::connect(&switcher, &AccountSwitcherPresenter::selected,
                     [&](const QString& id) { selected.append(id); });
    rig.accounts.add(QStringLiteral("E1"));
    EXPECT_FALSE(switcher.isVisible());
    for (int i = 2; i <= 10; ++i) {
        rig.accounts.add(QStringLiteral("E%1").arg(i));
    }
    EXPECT_TRUE(switcher.isVisible());
    const QVariantList chips = switcher.chips();
    ASSERT_EQ(chips.size(), 10);
    EXPECT_EQ(chips.at(0).toMap().value("help").toString(), QStringLiteral("E1 (Ctrl+1)"));
    EXPECT_TRUE(chips.at(0).toMap().value("active").toBool());
    EXPECT_FALSE(chips.at(1).toMap().value("active").toBool());
    EXPECT_EQ(chips.at(8).toMap().value("help").toString(), QStringLiteral("E9 (Ctrl+9)"));
    EXPECT_EQ(chips.at(9).toMap().value("help").toString(), QStringLiteral("E10"));
    EXPECT_EQ(chips.at(8).toMap().value("colorIndex").toInt(), 0); // the palette wrapped
    switcher.select(chips.at(3).toMap().value("id").toString());
    EXPECT_EQ(selected.size(), 1);
}

} // namespace
