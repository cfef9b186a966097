/*
 * Exercises the reports screen's presenter: the period and client level it reports on, the tiles,
 * slices and rows it derives, and the export and row actions it offers. A ReportsRig holds the
 * entries, tracker, settings and clock; the presenter computes a first report when it is built,
 * and afterwards follows ticks and store changes only while active. Choosing a period, level or
 * client changes what the same entries yield, and the tests read that back as the Spanish texts
 * the user sees. Unless a test gives another time, the clock stands at 10:00 on Wednesday 4 March
 * 2026, and the expected intervals and totals rest on it.
 */
#include "FileSizeLimit.h"
#include "NonFilesAtPath.h"
#include "ReportsRig.h"
#include "features/design/Design.h"
#include "reports/CSVExporter.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavril::testing {
namespace {

// Reads one role down the whole model as text, header rows included. A row without a value for the
// role gives an empty string, and a boolean gives "true" or "false", so the expected lists need an
// item for every row.
QStringList column(const EntryRowsModel& model, int role) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values.append(model.data(model.index(row), role).toString());
    }
    return values;
}

TEST(ReportsPresenterTest, CustomRangeTakesWholeDaysInEitherOrder) {
    ReportsRig rig;
    ReportsPresenter presenter(rig.context());
    // The custom dates count only under this period; under the initial one the interval would
    // remain the current week.
    presenter.setPeriod(ReportPeriod::custom);
    struct Case {
        QDateTime from;
        QDateTime to;
        QDateTime start;
        QDateTime end;
    };
    // The last case tells calendar days from fixed lengths: 24 hours added to midnight on 29 March
    // would end at 1:00 on the 30th, while the interval has to end at 0:00.
    const Case cases[] = {
        // Times of day are ignored, both days are whole and the end is the next day's start.
        {madrid(2026, 3, 1, 15, 30), madrid(2026, 3, 3, 9, 0), madrid(2026, 3, 1, 0, 0),
         madrid(2026, 3, 4, 0, 0)},
        {madrid(2026, 3, 3, 9, 0), madrid(2026, 3, 1, 15, 30), madrid(2026, 3, 1, 0, 0),
         madrid(2026, 3, 4, 0, 0)},
        {madrid(2026, 3, 2, 23, 0), madrid(2026, 3, 2, 1, 0), madrid(2026, 3, 2, 0, 0),
         madrid(2026, 3, 3, 0, 0)},
        // The change to summer time: a day of 23 hours.
        {madrid(2026, 3, 29, 12, 0), madrid(2026, 3, 29, 12, 0), madrid(2026, 3, 29, 0, 0),
         madrid(2026, 3, 30, 0, 0)},
    };
    for (const Case& c : cases) {
        presenter.setCustomRange(c.from, c.to);
        EXPECT_EQ(presenter.interval().start, c.start) << c.from.toString().toStdString();
        EXPECT_EQ(presenter.interval().end, c.end) << c.from.toString().toStdString();
    }
}

TEST(ReportsPresenterTest, StartsOnThisWeekWithTheLastSevenDaysAsCustomRange) {
    ReportsRig rig;
    ReportsPresenter presenter(rig.context());
    EXPECT_EQ(presenter.period(), ReportPeriod::thisWeek);
    EXPECT_EQ(presenter.interval().start, madrid(2026, 3, 2, 0, 0));
    // The end is exclusive: the week runs from Monday the 2nd up to, but not into, Monday the 9th.
    EXPECT_EQ(presenter.interval().end, madrid(2026, 3, 9, 0, 0));
    presenter.setPeriod(ReportPeriod::custom);
    // Seven days counted with today: 26, 27 and 28 February and 1 to 4 March. The interval ends at
    // the start of the 5th, whereas customEndDate() gives the last day included, the 4th.
    EXPECT_EQ(presenter.interval().start, madrid(2026, 2, 26, 0, 0));
    EXPECT_EQ(presenter.interval().end, madrid(2026, 3, 5, 0, 0));
    EXPECT_EQ(presenter.customStartDate(), QDate(2026, 2, 26));
    EXPECT_EQ(presenter.customEndDate(), QDate(2026, 3, 4));
}

TEST(ReportsPresenterTest, TilesAndTitlesFollowTheLevel) {
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    const TaskRef beta = clientTask(QStringLiteral("2"), QStringLiteral("Beta"));
    ReportsRig rig({entryOf(acme, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 11, 0)),
                    entryOf(beta, madrid(2026, 3, 3, 9, 0), madrid(2026, 3, 3, 10, 5))});
    ReportsPresenter presenter(rig.context());
    EXPECT_EQ(presenter.totalText(), QStringLiteral("3 h 05 min"));
    // The average is taken over the two days that have entries, not over the seven of the week:
    // 185 minutes over 2 is 92 min 30 s, and the text drops the seconds.
    EXPECT_EQ(presenter.averageText(), QStringLiteral("1 h 32 min"));
    EXPECT_EQ(presenter.clientsText(), QStringLiteral("2"));
    EXPECT_EQ(presenter.tasksText(), QStringLiteral("2"));
    EXPECT_FALSE(presenter.isEmpty());

    struct Case {
        ClientLevel level;
        int index;
        const char* tile;
        const char* card;
    };
    const Case cases[] = {{ClientLevel::space, 0, "Espacios", "Por espacio"},
                          {ClientLevel::folder, 1, "Clientes", "Por cliente"},
                          {ClientLevel::list, 2, "Listas", "Por lista"}};
    QSignalSpy levelSpy(&presenter, &ReportsPresenter::levelChanged);
    for (const Case& c : cases) {
        presenter.setLevelIndex(c.index);
        // The chosen level is written to the settings, so it is held there and not just in the
        // presenter.
        EXPECT_EQ(rig.settings.clientLevel(), c.level);
        EXPECT_EQ(presenter.levelIndex(), c.index);
        EXPECT_EQ(presenter.clientsTitle(), QString::fromUtf8(c.tile));
        EXPECT_EQ(presenter.clientCardTitle(), QString::fromUtf8(c.card));
    }
    // Each of the three calls moves to another level and announces it once.
    EXPECT_EQ(levelSpy.count(), 3);
}

TEST(ReportsPresenterTest, EmptyPeriodsAndTheDailyCard) {
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    ReportsRig rig({entryOf(acme, madrid(2026, 3, 4, 8, 0), madrid(2026, 3, 4, 9, 0))});
    ReportsPresenter presenter(rig.context());
    struct Case {
        ReportPeriod period;
        bool empty;
        bool daily;
    };
    // The daily card depends on the length of the period and not on its content: last month has no
    // entries and still shows it, while today has one and does not.
    const Case cases[] = {{ReportPeriod::today, false, false},
                          {ReportPeriod::yesterday, true, false},
                          {ReportPeriod::thisWeek, false, true},
                          {ReportPeriod::lastMonth, true, true}};
    for (const Case& c : cases) {
        presenter.setPeriod(c.period);
        EXPECT_EQ(presenter.isEmpty(), c.empty) << label(c.period).toStdString();
        EXPECT_EQ(presenter.showsDailyChart(), c.daily) << label(c.period).toStdString();
    }
    // The loop ends on last month, so these lines describe a period without entries. The average
    // has no days to divide by there and must still read 0 s.
    EXPECT_EQ(presenter.totalText(), QStringLiteral("0 s"));
    EXPECT_EQ(presenter.averageText(), QStringLiteral("0 s"));
    EXPECT_EQ(presenter.clientsText(), QStringLiteral("0"));
    EXPECT_EQ(presenter.entries()->rowCount(), 0);

    presenter.setPeriod(ReportPeriod::custom);
    presenter.setCustomRange(madrid(2026, 3, 4, 0, 0), madrid(2026, 3, 4, 23, 0));
    EXPECT_FALSE(presenter.showsDailyChart());
    // The second date is the day before the first. Put in order they cover the 3rd and the 4th,
    // and two days are enough for the daily card.
    presenter.setCustomRange(madrid(2026, 3, 4, 0, 0), madrid(2026, 3, 3, 23, 0));
    EXPECT_TRUE(presenter.showsDailyChart());
}

TEST(ReportsPresenterTest, SelectedClientNarrowsTasksAndEntriesButNotTheTiles) {
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    const TaskRef acme2 = clientTask(QStringLiteral("3"), QStringLiteral("Acme"));
    const TaskRef beta = clientTask(QStringLiteral("2"), QStringLiteral("Beta"));
    ReportsRig rig({entryOf(acme, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0)),
                    entryOf(acme2, madrid(2026, 3, 2, 11, 0), madrid(2026, 3, 2, 12, 0)),
                    entryOf(beta, madrid(2026, 3, 3, 9, 0), madrid(2026, 3, 3, 11, 0))});
    ReportsPresenter presenter(rig.context());
    presenter.setActive(true);
    // The key belongs to the folder level, the one in force here; that is why the space level
    // further down finds no client for it.
    presenter.toggleClient(QStringLiteral("f-Acme"));

    EXPECT_EQ(presenter.taskCardTitle(), QStringLiteral("Tareas · Acme"));
    // The tiles still count both clients: two hours of Acme and two of Beta.
    EXPECT_EQ(presenter.totalText(), QStringLiteral("4 h"));
    EXPECT_EQ(presenter.clientsText(), QStringLiteral("2"));
    const QList<ReportSlice> tasks = presenter.taskSlices();
    ASSERT_EQ(tasks.size(), 2);
    // Shares of the whole period: one client's add up to its own share.
    EXPECT_DOUBLE_EQ(tasks.at(0).fraction + tasks.at(1).fraction, 0.5);
    // The first item is the day's header, which has no task name. Within the day the latest entry
    // comes first, so the one from 11:00 precedes the one from 9:00.
    EXPECT_EQ(column(*presenter.entries(), EntryRowsModel::TaskNameRole),
              (QStringList{QString(), QStringLiteral("Tarea 3"), QStringLiteral("Tarea 1")}));
    // Counts entries alone, without the header row that the model adds.
    EXPECT_EQ(presenter.filteredEntries().size(), 2);

    // The level keeps the selection even where it names no client; the period clears it.
    presenter.setLevelIndex(0);
    EXPECT_EQ(presenter.selectedClient(), QStringLiteral("f-Acme"));
    EXPECT_EQ(presenter.taskCardTitle(), QStringLiteral("Tareas"));
    EXPECT_TRUE(presenter.taskSlices().isEmpty());
    EXPECT_EQ(presenter.entries()->rowCount(), 0);
    // Back at the folder level the kept key would name Acme again, so the empty selection checked
    // below can only come from the change of period.
    presenter.setLevelIndex(1);
    presenter.setPeriod(ReportPeriod::thisMonth);
    EXPECT_EQ(presenter.selectedClient(), std::nullopt);
    EXPECT_EQ(presenter.taskCardTitle(), QStringLiteral("Tareas"));

    // The legend's second click on the same client clears it.
    presenter.toggleClient(QStringLiteral("f-Beta"));
    presenter.toggleClient(QStringLiteral("f-Beta"));
    EXPECT_EQ(presenter.selectedClient(), std::nullopt);
}

TEST(ReportsPresenterTest, EntriesGroupUnderTheirStartDay) {
    // A task with no place in any space, folder or list, so its row has to fall back to the text
    // and colour for a missing client.
    TaskRef none;
    none.id = QStringLiteral("n");
    none.name = QStringLiteral("Sin sitio");
    none.source = TaskSource::local;
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    TimeEntry clickUp = entryOf(acme, madrid(2026, 3, 3, 12, 0), madrid(2026, 3, 3, 12, 30));
    clickUp.origin = EntryOrigin::clickup;
    // Starts on Monday at 23:00 and ends on Tuesday at 1:00. Its full two hours belong to Monday,
    // the day it starts, and Tuesday's total stays at 30 plus 10 minutes.
    ReportsRig rig({entryOf(acme, madrid(2026, 3, 2, 23, 0), madrid(2026, 3, 3, 1, 0),
                            QStringLiteral("noche\ny madrugada")),
                    clickUp, entryOf(none, madrid(2026, 3, 3, 13, 0), madrid(2026, 3, 3, 13, 10))});
    // Runs from 9:15 until the clock's 10:00, which gives the 45 minutes expected for Wednesday.
    rig.tracker.start(acme, EntryOrigin::menuBar, ChangeCause::local, madrid(2026, 3, 4, 9, 15));
    ReportsPresenter presenter(rig.context());
    const EntryRowsModel& rows = *presenter.entries();

    // Each entry carries its day too, for a screen reader that reaches it without its header.
    const QString wednesday = QStringLiteral("Miércoles, 4 de Marzo");
    const QString tuesday = QStringLiteral("Martes, 3 de Marzo");
    const QString monday = QStringLiteral("Lunes, 2 de Marzo");
    // The rows are, from 0 to 6: Wednesday's header and its running entry, Tuesday's header and
    // two entries, Monday's header and one entry. Days and the entries inside them both go from
    // latest to earliest, and the lists below follow this order.
    EXPECT_EQ(column(rows, EntryRowsModel::DayTitleRole),
              (QStringList{wednesday, wednesday, tuesday, tuesday, tuesday, monday, monday}));
    // Whole entries, not cut at midnight nor at the period; an end before the start counts nothing.
    EXPECT_EQ(
        column(rows, EntryRowsModel::DayTotalRole),
        (QStringList{
            QStringLiteral("45 min"), {}, QStringLiteral("40 min"), {}, {}, QStringLiteral("2 h"), {}}));
    EXPECT_EQ(column(rows, EntryRowsModel::TimesRole), (QStringList{{},
                                                                    QStringLiteral("9:15 – ahora"),
                                                                    {},
                                                                    QStringLiteral("13:00 – 13:10"),
                                                                    QStringLiteral("12:00 – 12:30"),
                                                                    {},
                                                                    QStringLiteral("23:00 – 1:00")}));
    EXPECT_EQ(column(rows, EntryRowsModel::DurationRole), (QStringList{{},
                                                                       QStringLiteral("0:45"),
                                                                       {},
                                                                       QStringLiteral("0:10"),
                                                                       QStringLiteral("0:30"),
                                                                       {},
                                                                       QStringLiteral("2:00")}));
    // The note follows the client after a dot, with its line break turned into a blank; an entry
    // without a note shows the client alone.
    EXPECT_EQ(column(rows, EntryRowsModel::SubtitleRole),
              (QStringList{{},
                           QStringLiteral("Acme"),
                           {},
                           QStringLiteral("Sin cliente"),
                           QStringLiteral("Acme"),
                           {},
                           QStringLiteral("Acme · noche y madrugada")}));
    // Header rows answer false here instead of giving no value, and among the entries only the one
    // whose origin is clickup answers true.
    EXPECT_EQ(column(rows, EntryRowsModel::FromClickUpRole),
              (QStringList{QStringLiteral("false"), QStringLiteral("false"), QStringLiteral("false"),
                           QStringLiteral("false"), QStringLiteral("true"), QStringLiteral("false"),
                           QStringLiteral("false")}));
    // Row 3 is the entry of the task without a client, and row 4 the one that came from ClickUp.
    EXPECT_EQ(rows.rows().at(3).color, Design::color(QStringLiteral("_none")));
    EXPECT_FALSE(rows.rows().at(3).canOpenTask);
    EXPECT_TRUE(rows.rows().at(4).canOpenTask);

    // The report leaves out an entry that ends before it starts; the rows would show it as nothing.
    const TimeEntry backwards = entryOf(acme, madrid(2026, 3, 3, 15, 0), madrid(2026, 3, 3, 14, 0));
    // Calls the row builder directly, because the presenter's report would never hand it such an
    // entry. The times stay as stored, 15:00 to 14:00, but the duration and the day's total stop
    // at zero instead of going an hour below it.
    const QList<EntryRow> alone =
        entryRows({&backwards}, ClientLevel::folder, rig.tracker.now(), madridCalendar());
    ASSERT_EQ(alone.size(), 2);
    EXPECT_EQ(alone.at(0).dayTotal, QStringLiteral("0 s"));
    EXPECT_EQ(alone.at(1).duration, QStringLiteral("0:00"));
    EXPECT_EQ(alone.at(1).times, QStringLiteral("15:00 – 14:00"));
}

TEST(ReportsPresenterTest, ATickMovesOnlyTheRunningRowAndItsDay) {
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    ReportsRig rig({entryOf(acme, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0)),
                    entryOf(acme, madrid(2026, 3, 4, 8, 0), madrid(2026, 3, 4, 9, 0))});
    rig.tracker.start(clientTask(QStringLiteral("2"), QStringLiteral("Beta")), EntryOrigin::menuBar,
                      ChangeCause::local, madrid(2026, 3, 4, 9, 30));
    ReportsPresenter presenter(rig.context());
    presenter.setActive(true);
    // Checks the model's consistency at every signal it sends and aborts on the first breach, so a
    // wrong row index fails here and not later in a view.
    QAbstractItemModelTester tester(presenter.entries(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spies are set up after setActive(), so whatever that call refreshes is not counted as
    // the work of the tick.
    QSignalSpy resets(presenter.entries(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(presenter.entries(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(presenter.entries(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(presenter.entries(), &QAbstractItemModel::dataChanged);
    QSignalSpy legendResets(presenter.clients()->legend(), &QAbstractItemModel::modelReset);
    QSignalSpy taskResets(presenter.tasks()->rows(), &QAbstractItemModel::modelReset);
    const QString before = presenter.totalText();

    rig.tick(60);

    // Proves that the tick reached the presenter; without it, the zero counts below would also
    // hold if nothing had happened at all.
    EXPECT_NE(presenter.totalText(), before);
    EXPECT_EQ(resets.count() + legendResets.count() + taskResets.count(), 0);
    EXPECT_EQ(inserts.count() + removals.count(), 0);
    QList<int> changedRows;
    for (const QList<QVariant>& signal : changes) {
        const auto from = signal.at(0).value<QModelIndex>().row();
        const auto to = signal.at(1).value<QModelIndex>().row();
        // One dataChanged signal can span several rows and two signals can overlap, so the ranges
        // are opened into single rows, each noted once.
        for (int row = from; row <= to; ++row) {
            if (!changedRows.contains(row)) {
                changedRows.append(row);
            }
        }
    }
    // The order in which the signals arrive does not matter, only which rows they name.
    std::sort(changedRows.begin(), changedRows.end());
    // Today's header and the running row; the other rows stay as they were.
    EXPECT_EQ(changedRows, (QList<int>{0, 1}));
}

TEST(ReportsPresenterTest, AHiddenWindowDoesNoWork) {
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    ReportsRig rig;
    rig.tracker.start(acme, EntryOrigin::menuBar, ChangeCause::local, madrid(2026, 3, 4, 9, 0));
    ReportsPresenter presenter(rig.context());
    QSignalSpy refreshes(&presenter, &ReportsPresenter::refreshed);
    rig.tick(30);
    rig.add(entryOf(acme, madrid(2026, 3, 3, 9, 0), madrid(2026, 3, 3, 10, 0)));
    EXPECT_EQ(refreshes.count(), 0);
    // The report computed on construction is still shown: 9:00 to 10:00 for the running entry,
    // without the 30 seconds passed or the entry added since.
    EXPECT_EQ(presenter.totalText(), QStringLiteral("1 h"));

    presenter.setActive(true);
    // Becoming active makes up for everything missed with a single refresh. The total is now 1 h
    // and 30 s running plus the added hour, shown as 2 h because the seconds are dropped.
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(presenter.totalText(), QStringLiteral("2 h"));
    presenter.setActive(false);
    rig.tick(5);
    EXPECT_EQ(refreshes.count(), 1);
}

TEST(ReportsPresenterTest, IdleTicksRebuildNothingUntilTheDayTurns) {
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    // Ten seconds before midnight and with no timer running, so the turn of the day is the only
    // thing that can change the report.
    ReportsRig rig({entryOf(acme, madrid(2026, 3, 4, 8, 0), madrid(2026, 3, 4, 9, 0))},
                   madrid(2026, 3, 4, 23, 59, 50));
    ReportsPresenter presenter(rig.context());
    presenter.setPeriod(ReportPeriod::today);
    presenter.setActive(true);
    QSignalSpy refreshes(&presenter, &ReportsPresenter::refreshed);
    rig.tick(5);
    EXPECT_EQ(refreshes.count(), 0);
    // From 23:59:55 to 0:00:05 on 5 March. "Today" now means another day, which has no entries, so
    // the report is rebuilt and comes out empty.
    rig.tick(10);
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_TRUE(presenter.isEmpty());
}

TEST(ReportsPresenterTest, ExportWritesTheSelectedClientsRowsAfterAByteOrderMark) {
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    const TaskRef beta = clientTask(QStringLiteral("2"), QStringLiteral("Beta"));
    const QList<TimeEntry> entries{entryOf(acme, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0)),
                                   entryOf(beta, madrid(2026, 3, 3, 9, 0), madrid(2026, 3, 3, 11, 0))};
    ReportsRig rig(entries);
    ReportsPresenter presenter(rig.context());
    // The name carries the last day included, the 8th, and not the interval's exclusive end on the
    // 9th. A single day therefore appears twice, as today does at the end of this test.
    EXPECT_EQ(presenter.proposedFileName(), QStringLiteral("Tavrilon 2026-03-02 a 2026-03-08.csv"));
    presenter.toggleClient(QStringLiteral("f-Beta"));

    const QString path = rig.folder.filePath(presenter.proposedFileName());
    ASSERT_TRUE(presenter.exportToPath(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The rows are built with the exporter itself, so this checks which entries are written, at
    // which level, and the three bytes before them, but not the format of the CSV.
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF") +
        CSVExporter::csv({entries.at(1)}, ClientLevel::folder, rig.tracker.now(), madridCalendar().timeZone)
            .toUtf8();
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_EQ(presenter.exportError(), QString());

    presenter.setPeriod(ReportPeriod::today);
    EXPECT_EQ(presenter.proposedFileName(), QStringLiteral("Tavrilon 2026-03-04 a 2026-03-04.csv"));
}

TEST(ReportsPresenterTest, AFailedExportSaysWhyAndLeavesNoFile) {
    ReportsRig rig;
    ReportsPresenter presenter(rig.context());
    // A folder that cannot exist: its parent is a file (the tests run as root, so rights stop nothing).
    QFile blocker(rig.folder.filePath(QStringLiteral("archivo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Closed before exporting, leaving an ordinary file where the path needs a folder.
    blocker.close();
    const QString path = rig.folder.filePath(QStringLiteral("archivo/informe.csv"));

    QSignalSpy errors(&presenter, &ReportsPresenter::exportErrorChanged);
    EXPECT_FALSE(presenter.exportToPath(path));
    EXPECT_TRUE(presenter.exportError().startsWith(QStringLiteral("No se pudo exportar el CSV: ")));
    // A text longer than the prefix means that a reason follows it, without tying the test to the
    // system's wording.
    EXPECT_GT(presenter.exportError().size(), QStringLiteral("No se pudo exportar el CSV: ").size());
    EXPECT_EQ(errors.count(), 1);
    EXPECT_FALSE(QFile::exists(path));

    // A later export that works takes the message away.
    EXPECT_TRUE(presenter.exportToPath(rig.folder.filePath(QStringLiteral("bien.csv"))));
    EXPECT_EQ(presenter.exportError(), QString());
}

TEST(ReportsPresenterTest, AnExportOnAFullDiskSaysWhyAndKeepsTheFileItWasToReplace) {
    ReportsRig rig;
    ReportsPresenter presenter(rig.context());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("informe.csv"));
    {
        // The block closes the file, which puts its content on disk before the export tries to
        // replace it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("el informe de ayer");
    }
    // Declared outside the block so that the result can be checked once the limit object is gone.
    // It starts as true, so only a refused export can make the check pass.
    bool exported = true;
    {
        // The header line alone is longer than the cap; past it a write fails as on a full disk.
        FileSizeLimit limit(32);
        exported = presenter.exportToPath(path);
    }
    EXPECT_FALSE(exported);
    EXPECT_EQ(presenter.exportError(),
              QStringLiteral("No se pudo exportar el CSV: el archivo supera el tamaño máximo permitido"));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "el informe de ayer");
    // Hidden files are listed too, so a half-written temporary file left beside the report would
    // show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("informe.csv")});
}

TEST(ReportsPresenterTest, AnExportNeverWritesThroughNorReplacesWhatIsNotARegularFile) {
    ReportsRig rig;
    ReportsPresenter presenter(rig.context());
    for (const NonFileAtPath& kind : nonFilesAtPath()) {
        SCOPED_TRACE(kind.what);
        // A new folder for each kind, so that nothing made for one is in the way of the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("informe.csv"));
        if (!kind.make(path)) {
            continue; // a device where this machine cannot make one
        }
        EXPECT_FALSE(presenter.exportToPath(path));
        EXPECT_EQ(presenter.exportError(),
                  QStringLiteral("No se pudo exportar el CSV: no se puede escribir ahí: ") +
                      kind.description);
        EXPECT_TRUE(kind.untouched(path));
        // QDir::System is needed because special files such as pipes, sockets and devices are left
        // out of a listing without it. The single name shows that the item is still there and that
        // no temporary file stayed behind.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("informe.csv")});
    }
}

TEST(ReportsPresenterTest, RowActionsReachTheTrackerAndTheLinks) {
    const TaskRef acme = clientTask(QStringLiteral("1"), QStringLiteral("Acme"));
    const TimeEntry first = entryOf(acme, madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 10, 0));
    ReportsRig rig({first});
    rig.tracker.start(acme, EntryOrigin::menuBar, ChangeCause::local, madrid(2026, 3, 4, 9, 0));
    ReportsPresenter presenter(rig.context());
    // Connects the rig to the presenter's requests, which is how an opened task ends up in
    // rig.opened.
    rig.follow(presenter);
    presenter.setActive(true);
    // Taken now because the tracker has no current entry to ask once this one is deleted.
    const QString runningId = rig.tracker.current()->id.toString(QUuid::WithoutBraces);

    // Row actions take the entry's id as text without braces; what arrives at the links is the id
    // of its task, "1".
    presenter.openTask(first.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(rig.opened, QStringList{QStringLiteral("1")});
    // The running entry goes at once, without asking; nothing runs afterwards.
    presenter.deleteEntry(runningId);
    EXPECT_FALSE(rig.tracker.isRunning());
    // The finished entry is the one that stays, and its hour is the whole total once the running
    // one is gone.
    EXPECT_EQ(rig.store.entries().size(), 1);
    EXPECT_EQ(presenter.totalText(), QStringLiteral("1 h"));

    presenter.editEntry(first.id.toString(QUuid::WithoutBraces));
    ASSERT_NE(presenter.editor(), nullptr);
    EXPECT_FALSE(presenter.editor()->isNew());
    presenter.editor()->cancel();
    // Closing the editor makes the presenter drop it, so a pointer kept from editor() must not be
    // used after cancel().
    EXPECT_EQ(presenter.editor(), nullptr);
    presenter.addEntry();
    ASSERT_NE(presenter.editor(), nullptr);
    EXPECT_TRUE(presenter.editor()->isNew());
}

} // namespace
} // namespace tavril::testing
