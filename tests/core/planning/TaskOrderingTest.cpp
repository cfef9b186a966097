/*
 * Checks how tasks are sorted by due date, how a limited selection from that order behaves, and
 * when a task drops out of the recent ones. Tasks are built by task() and results are reduced to
 * ids by idsOf(), so an expected order reads as a plain list of ids. The limited selection is
 * compared with the full sort, so its test is only as strong as the one that pins the full order
 * by hand.
 */
#include "models/TaskOrdering.h"
#include "EntryFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

TaskRef task(const char* id, const char* name, std::optional<QDateTime> due,
             std::optional<QDateTime> updated) {
    TaskRef result = makeTask(QString::fromUtf8(id), QString::fromUtf8(name));
    result.dueDate = std::move(due);
    result.updatedAt = std::move(updated);
    return result;
}

QStringList idsOf(const QList<TaskRef>& tasks) {
    QStringList ids;
    for (const TaskRef& t : tasks) {
        ids.append(t.id);
    }
    return ids;
}

} // namespace

TEST(TaskOrderingTest, DatedFirstByDueThenNameThenUndatedByLatestChange) {
    const QDateTime d1 = utc(2026, 3, 4, 10);
    const QDateTime d2 = utc(2026, 3, 5, 10);
    // Beta sorts before alfa because upper case comes first by code point. d1-upper and d1-same-a
    // tie on due date and name and keep their list order, although only one of them has a change
    // time. Among the undated, u-new changed after u-old, and those without a change time go last
    // in list order.
    const QList<TaskRef> tasks{
        task("u-none-1", "Sin fecha", std::nullopt, std::nullopt),
        task("u-old", "Vieja", std::nullopt, utc(2026, 1, 1, 0)),
        task("d2", "Zeta", d2, std::nullopt),
        task("d1-lower", "alfa", d1, std::nullopt),
        task("u-new", "Nueva", std::nullopt, utc(2026, 3, 1, 0)),
        task("d1-upper", "Beta", d1, std::nullopt),
        task("u-none-2", "Otra sin fecha", std::nullopt, std::nullopt),
        task("d1-same-a", "Beta", d1, utc(2026, 1, 1, 0)),
        task("d1-accent-decomposed", "Bete\u0301", d1, std::nullopt),
        task("d1-accent-precomposed", "Bet\u00e9", d1, std::nullopt),
    };
    EXPECT_EQ(idsOf(TaskOrdering::byDueDate(tasks)),
              (QStringList{"d1-upper", "d1-same-a", "d1-accent-decomposed", "d1-accent-precomposed",
                           "d1-lower", "d2", "u-new", "u-old", "u-none-1", "u-none-2"}));
    EXPECT_TRUE(TaskOrdering::byDueDate({}).isEmpty());
}

TEST(TaskOrderingTest, FirstByDueDateIsThePrefixOfTheFullOrderAmongKeptTasks) {
    // Many ties (equal due dates and names, equal or missing change times) so that an unstable partial sort
    // would show.
    QList<TaskRef> tasks;
    // Tasks 1 and 13, for example, are both Beta, due on 2 March and changed on 2 January, so only
    // their list order separates them.
    for (int i = 0; i < 60; ++i) {
        const std::optional<QDateTime> due =
            i % 3 == 0 ? std::nullopt : std::optional<QDateTime>(utc(2026, 3, 1 + i % 4, 10));
        const std::optional<QDateTime> updated =
            i % 5 == 0 ? std::nullopt : std::optional<QDateTime>(utc(2026, 1, 1 + i % 2, 0));
        // The temporary byte array lives until the end of this statement, and task() copies the
        // text before then.
        tasks.append(task(QByteArray::number(i).constData(), i % 2 ? "Beta" : "alfa", due, updated));
    }
    // Drops ids 3, 10, 17 and so on up to 59, nine in all, which leaves 51 tasks for the limits to
    // cut.
    const auto keep = [](const TaskRef& t) { return t.id.toInt() % 7 != 3; };
    QList<TaskRef> kept;
    for (const TaskRef& t : tasks) {
        if (keep(t)) {
            kept.append(t);
        }
    }
    const QStringList full = idsOf(TaskOrdering::byDueDate(kept));
    // Limits cover negative, zero, inside, exactly all 51 and ten beyond.
    for (const qsizetype limit : {qsizetype(-1), qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(40),
                                  kept.size(), kept.size() + 10}) {
        SCOPED_TRACE(limit);
        // The limit is raised to zero first because mid() with a length of -1 would return the
        // whole list, while a negative limit must give nothing.
        EXPECT_EQ(idsOf(TaskOrdering::firstByDueDate(tasks, limit, keep)),
                  full.mid(0, std::max<qsizetype>(limit, 0)));
    }
    EXPECT_EQ(idsOf(TaskOrdering::firstByDueDate(tasks, 5)), idsOf(TaskOrdering::byDueDate(tasks)).mid(0, 5));
}

TEST(TaskOrderingTest, StaysInRecentsUntilFinishedCompletedOrMovedLater) {
    const QDateTime lastWorked = utc(2026, 3, 4, 12);
    const TaskRef snapshot = task("t", "T", utc(2026, 3, 5, 0), std::nullopt);
    TaskRef done = snapshot;
    done.statusType = "done";
    TaskRef closed = snapshot;
    closed.statusType = "closed";
    TaskRef openCustom = snapshot;
    openCustom.statusType = "Done";
    TaskRef movedLater = snapshot;
    movedLater.dueDate = utc(2026, 3, 12, 0);
    TaskRef movedEarlier = snapshot;
    movedEarlier.dueDate = utc(2026, 3, 1, 0);
    TaskRef noDue = snapshot;
    noDue.dueDate.reset();
    const TaskRef undatedSnapshot = noDue;

    // Completion is compared with lastWorked inclusively: the same instant removes the task, one
    // second earlier does not. A due date removes it only when both sides have one and the fresh
    // one is later. Status types match by exact case, so "Done" does not count as "done".
    const struct {
        const char* what;
        TaskRef snapshot;
        TaskRef fresh;
        std::optional<QDateTime> completedAt;
        bool stays;
    } cases[] = {
        {"unchanged", snapshot, snapshot, std::nullopt, true},
        {"done", snapshot, done, std::nullopt, false},
        {"closed", snapshot, closed, std::nullopt, false},
        {"status type differing in case", snapshot, openCustom, std::nullopt, true},
        {"completed at the last work", snapshot, snapshot, lastWorked, false},
        {"completed after the last work", snapshot, snapshot, lastWorked.addSecs(60), false},
        {"completed a second before", snapshot, snapshot, lastWorked.addSecs(-1), true},
        {"due moved later", snapshot, movedLater, std::nullopt, false},
        {"due moved earlier", snapshot, movedEarlier, std::nullopt, true},
        {"due removed", snapshot, noDue, std::nullopt, true},
        {"due appeared", undatedSnapshot, movedLater, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TaskOrdering::staysInRecents(c.snapshot, c.fresh, c.completedAt, lastWorked), c.stays);
    }
}
