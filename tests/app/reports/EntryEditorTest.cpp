/*
 * Exercises the editor behind a time entry: which tasks it offers, how start, end and note follow
 * the user's input, and what reaches the store on saving, deleting or cancelling. A ReportsRig
 * supplies the store, tracker, repository tasks and clock, and its context is what an
 * EntryEditorPresenter works on; std::nullopt opens a new entry, while a TimeEntry opens that one
 * for editing. Setters change only the editor's draft, and save() or remove() carries the outcome
 * to the rig, where the tests read it back. The expected times depend on the rig's clock, which
 * stands at 10:00 on 4 March 2026 until tick() moves it.
 */
#include "ReportsRig.h"
#include "features/reports/EntryEditorPresenter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavril::testing {
namespace {

// Keeps the order and any repeats, so one comparison against a list of ids checks the ranking and
// the absence of duplicates together.
QStringList ids(const QList<TaskRef>& tasks) {
    QStringList result;
    for (const TaskRef& task : tasks) {
        result.append(task.id);
    }
    return result;
}

TEST(EntryEditorTest, CandidatesAreRecentThenRepositoryTasksEachOnce) {
    const TaskRef a = clientTask(QStringLiteral("a"), QStringLiteral("Acme"));
    const TaskRef b = clientTask(QStringLiteral("b"), QStringLiteral("Beta"));
    const TaskRef c = clientTask(QStringLiteral("c"), QStringLiteral("Beta"));
    const TaskRef gone = clientTask(QStringLiteral("gone"), QStringLiteral("Otro"));
    // Left out of the rig's entries, so its task can reach the list only through the entry handed
    // to the editor.
    const TimeEntry old = entryOf(gone, madrid(2026, 1, 5, 9, 0), madrid(2026, 1, 5, 10, 0));
    ReportsRig rig({entryOf(a, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0)),
                    entryOf(b, madrid(2026, 3, 3, 9, 0), madrid(2026, 3, 3, 10, 0))});
    rig.repoTasks = {c, a, c};

    EntryEditorPresenter fresh(rig.context(), std::nullopt);
    // b was worked on 3 March and a on 2 March, so b leads; the repository's c, a, c then adds c
    // alone, since a is already listed and the second c repeats the first.
    EXPECT_EQ(ids(fresh.candidateTasks()), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(fresh.taskLabels().first(), QStringLiteral("Tarea b — Beta"));

    // An entry whose task is neither recent nor in the repository shows it first, chosen.
    EntryEditorPresenter editing(rig.context(), old);
    EXPECT_EQ(ids(editing.candidateTasks()), (QStringList{"gone", "b", "a", "c"}));
    EXPECT_EQ(editing.taskIndex(), 0);
}

TEST(EntryEditorTest, ANewEntryIsTheLastHourOnTheLatestTask) {
    const TaskRef a = clientTask(QStringLiteral("a"), QStringLiteral("Acme"));
    ReportsRig rig({entryOf(a, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0))});
    EntryEditorPresenter editor(rig.context(), std::nullopt);
    EXPECT_TRUE(editor.isNew());
    EXPECT_EQ(editor.taskId(), QStringLiteral("a"));
    EXPECT_EQ(editor.start(), madrid(2026, 3, 4, 9, 0));
    EXPECT_EQ(editor.end(), madrid(2026, 3, 4, 10, 0));
    EXPECT_EQ(editor.durationText(), QStringLiteral("1 h"));
    EXPECT_TRUE(editor.canSave());

    // With neither entries nor repository tasks there is no task to choose, so save() must refuse
    // by returning false and leave the store as it was.
    ReportsRig empty;
    EntryEditorPresenter nothing(empty.context(), std::nullopt);
    EXPECT_TRUE(nothing.taskLabels().isEmpty());
    EXPECT_FALSE(nothing.canSave());
    EXPECT_FALSE(nothing.save());
    EXPECT_TRUE(empty.store.entries().isEmpty());
}

TEST(EntryEditorTest, SaveNeedsAnEndAfterTheStart) {
    const TaskRef a = clientTask(QStringLiteral("a"), QStringLiteral("Acme"));
    ReportsRig rig({entryOf(a, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0))});
    EntryEditorPresenter editor(rig.context(), std::nullopt);
    struct Case {
        int endHour;
        int endMinute;
        bool canSave;
        const char* duration;
    };
    // The end picker never goes before the start: an earlier end lands on the start itself.
    const Case cases[] = {
        {9, 0, false, "0 s"}, {8, 0, false, "0 s"}, {9, 1, true, "1 min"}, {11, 30, true, "2 h 30 min"}};
    for (const Case& c : cases) {
        editor.setStart(QDate(2026, 3, 4), 9, 0);
        // Set after the start because the end is held against it: with a start of 9:00, an end of
        // 8:00 becomes 9:00, which gives 0 s and blocks saving, while 9:01 is enough to allow it.
        // 11:30 lies past the rig's clock and can still be saved.
        editor.setEnd(QDate(2026, 3, 4), c.endHour, c.endMinute);
        EXPECT_EQ(editor.canSave(), c.canSave) << c.endHour << ":" << c.endMinute;
        EXPECT_EQ(editor.durationText(), QString::fromUtf8(c.duration)) << c.endHour << ":" << c.endMinute;
    }
    EXPECT_EQ(editor.startText(), QStringLiteral("4/3/26 9:00"));
}

TEST(EntryEditorTest, SavingANewEntryStoresItAsManual) {
    const TaskRef a = clientTask(QStringLiteral("a"), QStringLiteral("Acme"));
    const TaskRef b = clientTask(QStringLiteral("b"), QStringLiteral("Beta"));
    ReportsRig rig({entryOf(a, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0))});
    rig.repoTasks = {b};
    struct Case {
        QString note;
        // std::nullopt means the entry holds no note at all, which is what an empty text turns
        // into; blanks alone still count as a note.
        std::optional<QString> stored;
    };
    const Case cases[] = {{QString(), std::nullopt},
                          {QStringLiteral("  "), QStringLiteral("  ")},
                          {QStringLiteral(" revisión "), QStringLiteral(" revisión ")}};
    for (const Case& c : cases) {
        EntryEditorPresenter editor(rig.context(), std::nullopt);
        QSignalSpy finished(&editor, &EntryEditorPresenter::finished);
        // The seeded entry makes a the recent task at index 0, and b follows from the repository
        // at index 1.
        editor.setTaskIndex(1);
        editor.setStart(QDate(2026, 3, 3), 8, 0);
        editor.setEnd(QDate(2026, 3, 3), 9, 15);
        editor.setNote(c.note);
        ASSERT_TRUE(editor.save());
        EXPECT_EQ(finished.count(), 1);
        // Position 0 holds the seeded entry, so the one just saved sits at 1.
        const TimeEntry saved = rig.store.entries().at(1);
        EXPECT_EQ(saved.task.id, QStringLiteral("b"));
        EXPECT_EQ(saved.start, madrid(2026, 3, 3, 8, 0));
        EXPECT_EQ(saved.end, madrid(2026, 3, 3, 9, 15));
        EXPECT_EQ(saved.origin, EntryOrigin::manual);
        EXPECT_EQ(saved.note, c.stored);
        EXPECT_EQ(saved.lastConfirmedAt, std::nullopt);
        EXPECT_FALSE(rig.tracker.isRunning());
        // Undoes the round. Were the entry to stay, b's work on 3 March would rank it above a's on
        // 2 March, and index 1 would pick a in the next round.
        rig.tracker.deleteEntry(saved);
    }
}

// The note is one line beside the client in the list: a pasted line break parts its words, and what would
// reverse it or hide in it goes; its blanks stay as typed.
TEST(EntryEditorTest, ANoteIsStoredOnOneLine) {
    const TaskRef a = clientTask(QStringLiteral("a"), QStringLiteral("Acme"));
    ReportsRig rig({entryOf(a, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0))});
    // The rounds edit one stored entry in turn, so each typed note replaces the one before. The
    // last text consists of direction marks alone: nothing is left of it, and the entry ends up
    // without a note rather than with an empty one.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral(" revisión\nfinal "), QStringLiteral(" revisión final ")},
        {QStringLiteral("\u202Elanif") + QChar(u'\0'), QStringLiteral("lanif")},
        {QStringLiteral("\u2066\u202C"), std::nullopt},
    };
    for (const auto& [typed, stored] : cases) {
        EntryEditorPresenter editor(rig.context(), rig.store.entries().at(0));
        editor.setNote(typed);
        // The cleaned text is already visible in the editor before saving; a missing note reads as
        // an empty string.
        EXPECT_EQ(editor.note(), stored.value_or(QString()));
        ASSERT_TRUE(editor.save());
        EXPECT_EQ(rig.store.entries().at(0).note, stored);
    }
}

TEST(EntryEditorTest, EditingTheRunningEntryKeepsItRunning) {
    const TaskRef a = clientTask(QStringLiteral("a"), QStringLiteral("Acme"));
    const TaskRef b = clientTask(QStringLiteral("b"), QStringLiteral("Beta"));
    ReportsRig rig;
    rig.repoTasks = {b};
    rig.tracker.start(a, EntryOrigin::clickup, ChangeCause::local, madrid(2026, 3, 4, 9, 0),
                      QStringLiteral("r1"));
    // A copy taken before the edit, so the id can be compared once the tracker holds the changed
    // entry.
    const TimeEntry running = *rig.tracker.current();

    EntryEditorPresenter editor(rig.context(), running);
    EXPECT_TRUE(editor.isRunning());
    EXPECT_EQ(editor.endText(), QStringLiteral("En curso"));
    // The hidden end plays no part: it may sit before the start.
    editor.setStart(QDate(2026, 3, 4), 11, 0);
    EXPECT_TRUE(editor.canSave());
    editor.setStart(QDate(2026, 3, 4), 8, 30);
    editor.setTaskIndex(1);
    // Moves the clock from 10:00 to 10:01. The duration is counted up to now, so from the new
    // start at 8:30 it reads 1 h 31 min.
    rig.tick(60);
    EXPECT_EQ(editor.durationText(), QStringLiteral("1 h 31 min"));
    ASSERT_TRUE(editor.save());

    ASSERT_TRUE(rig.tracker.isRunning());
    const TimeEntry now = *rig.tracker.current();
    // The same id shows that the entry was changed in place instead of being stopped and started
    // again; its origin and remote id survive the change of task too.
    EXPECT_EQ(now.id, running.id);
    EXPECT_EQ(now.task.id, QStringLiteral("b"));
    EXPECT_EQ(now.start, madrid(2026, 3, 4, 8, 30));
    EXPECT_EQ(now.end, std::nullopt);
    EXPECT_EQ(now.origin, EntryOrigin::clickup);
    EXPECT_EQ(now.remoteId, QStringLiteral("r1"));
}

// The pickers show hours and minutes: a change moves the time by what the user changed, and the seconds
// they do not show stay as they were, also when the day changes.
TEST(EntryEditorTest, APickerChangeKeepsTheSecondsItDoesNotShow) {
    const TaskRef a = clientTask(QStringLiteral("a"), QStringLiteral("Acme"));
    const TimeEntry entry =
        entryOf(a, madrid(2026, 3, 2, 9, 12, 5), madrid(2026, 3, 2, 17, 39, 37), QStringLiteral("nota"));
    struct Case {
        const char* edit;
        bool end;
        QDate day;
        int hour;
        int minute;
        QDateTime start;
        // The end expected after saving, also in the cases that move the start.
        QDateTime stored;
    };
    const Case cases[] = {
        {"end, five minutes on", true, QDate(2026, 3, 2), 17, 44, madrid(2026, 3, 2, 9, 12, 5),
         madrid(2026, 3, 2, 17, 44, 37)},
        {"end, an hour on", true, QDate(2026, 3, 2), 18, 39, madrid(2026, 3, 2, 9, 12, 5),
         madrid(2026, 3, 2, 18, 39, 37)},
        {"end, the next day", true, QDate(2026, 3, 3), 17, 39, madrid(2026, 3, 2, 9, 12, 5),
         madrid(2026, 3, 3, 17, 39, 37)},
        {"start, back to the hour", false, QDate(2026, 3, 2), 9, 0, madrid(2026, 3, 2, 9, 0, 5),
         madrid(2026, 3, 2, 17, 39, 37)},
        {"start, the day before", false, QDate(2026, 3, 1), 9, 12, madrid(2026, 3, 1, 9, 12, 5),
         madrid(2026, 3, 2, 17, 39, 37)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // A new rig for each case, so that every change is measured from 9:12:05 and 17:39:37 and
        // not from the previous result.
        ReportsRig rig({entry});
        EntryEditorPresenter editor(rig.context(), entry);
        if (c.end) {
            // The date carries the day at midnight, and the time comes apart as hour and minute.
            // Going from 17:39 to 17:44 adds five minutes to 17:39:37, which gives 17:44:37.
            editor.pickEnd(QDateTime(c.day, QTime(0, 0)), c.hour, c.minute);
        } else {
            editor.pickStart(QDateTime(c.day, QTime(0, 0)), c.hour, c.minute);
        }
        ASSERT_TRUE(editor.save());
        const TimeEntry saved = rig.store.entries().first();
        EXPECT_EQ(saved.start, c.start);
        EXPECT_EQ(saved.end, c.stored);
    }
}

TEST(EntryEditorTest, DeleteTakesTheEntryAsGivenAndCancelChangesNothing) {
    const TaskRef a = clientTask(QStringLiteral("a"), QStringLiteral("Acme"));
    const TimeEntry entry = entryOf(a, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0));
    ReportsRig rig({entry});

    EntryEditorPresenter cancelled(rig.context(), entry);
    cancelled.setNote(QStringLiteral("x"));
    cancelled.cancel();
    EXPECT_EQ(rig.store.entries(), QList<TimeEntry>{entry});

    EntryEditorPresenter editor(rig.context(), entry);
    // Leaves the draft different from the stored entry, to show that an unsaved start does not
    // keep remove() from finding what it must delete.
    editor.setStart(QDate(2026, 3, 2), 7, 0);
    QSignalSpy finished(&editor, &EntryEditorPresenter::finished);
    editor.remove();
    EXPECT_TRUE(rig.store.entries().isEmpty());
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
} // namespace tavril::testing
