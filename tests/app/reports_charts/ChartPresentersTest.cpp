#include "ChartsTestData.h"

#include "features/design/Design.h"
#include "features/reports/charts/ClientBreakdownPresenter.h"
#include "features/reports/charts/ClientFilter.h"
#include "features/reports/charts/DailyChartPresenter.h"
#include "features/reports/charts/TaskBreakdownPresenter.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace tavril;
using namespace tavril::testing;

namespace {

QStringList legendNames(const ClientBreakdownPresenter& presenter) {
    QStringList names;
    for (const ClientLegendRow& row : const_cast<ClientBreakdownPresenter&>(presenter).legend()->rows()) {
        names.append(row.name + QStringLiteral(" ") + row.durationText + QStringLiteral(" ") +
                     row.percentText);
    }
    return names;
}

// Which rows a model said changed, and whether it ever reset, inserted or removed rows.
class ModelWatch {
public:
    explicit ModelWatch(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 changed.insert(row);
                             }
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [this] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [this] { ++structural; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [this] { ++structural; });
    }

    std::set<int> changed;
    int structural = 0;
};

// --- Client breakdown ---

TEST(ClientBreakdownPresenter, LegendFollowsTheReportsClientOrderWithTotalInTheHole) {
    const ChartsWeek week;
    ClientBreakdownPresenter presenter;
    presenter.update(week.report(), std::nullopt);

    EXPECT_EQ(legendNames(presenter),
              (QStringList{"Acme 6 h 30 min 57%", "Globex 3 h 30 min 31%", "Initech 1 h 20 min 12%"}));
    const auto& rows = presenter.legend()->rows();
    EXPECT_EQ(rows.at(0).key, ChartsWeek::acme);
    EXPECT_EQ(rows.at(2).color, Design::color(ChartsWeek::initech));
    EXPECT_EQ(presenter.holeValue(), QStringLiteral("11 h 20 min"));
    EXPECT_EQ(presenter.holeCaption(), QStringLiteral("total"));
}

TEST(ClientBreakdownPresenter, SelectionHighlightsOneRowAndDimsTheOthers) {
    struct Case {
        const char* name;
        std::optional<QString> key;
        QString holeValue;
        QString holeCaption;
        QList<bool> selected;
        QList<double> opacity;
    };
    const QList<Case> cases{
        {"nothing selected", std::nullopt, "11 h 20 min", "total", {false, false, false}, {1, 1, 1}},
        {"second client", ChartsWeek::globex, "3 h 30 min", "31%", {false, true, false}, {0.3, 1, 0.3}},
        // A key of another client level names no slice: all dimmed, nothing highlighted, the total shown.
        {"unknown key",
         QStringLiteral("s-Clientes"),
         "11 h 20 min",
         "total",
         {false, false, false},
         {0.3, 0.3, 0.3}},
    };
    const ChartsWeek week;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientBreakdownPresenter presenter;
        presenter.update(week.report(), c.key);
        EXPECT_EQ(presenter.holeValue(), c.holeValue);
        EXPECT_EQ(presenter.holeCaption(), c.holeCaption);
        QList<bool> selected;
        QList<double> opacity;
        for (const ClientLegendRow& row : presenter.legend()->rows()) {
            selected.append(row.selected);
            opacity.append(row.opacity);
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(opacity, c.opacity);
    }
}

TEST(ClientBreakdownPresenter, LegendClickAsksToSelectOrToClear) {
    const ChartsWeek week;
    ClientBreakdownPresenter presenter;
    presenter.update(week.report(), ChartsWeek::globex);
    QList<std::optional<QString>> requests;
    QObject::connect(&presenter, &ClientBreakdownPresenter::selectionRequested,
                     [&](const std::optional<QString>& key) { requests.append(key); });

    presenter.toggle(0);  // another client: select it
    presenter.toggle(1);  // the selected one: clear
    presenter.toggle(3);  // no such row
    presenter.toggle(-1); // no such row

    EXPECT_EQ(requests, (QList<std::optional<QString>>{ChartsWeek::acme, std::nullopt}));
    // Asking does not select: the window answers with the next update.
    EXPECT_EQ(presenter.selectedKey(), ChartsWeek::globex);
}

TEST(ClientBreakdownPresenter, SingleClientFillsTheRingAndShowsAHundredPercentWhenSelected) {
    ChartsWeek week;
    week.entries = {week.entries.at(0)};
    ClientBreakdownPresenter presenter;
    presenter.update(week.report(), ChartsWeek::acme);

    EXPECT_EQ(legendNames(presenter), QStringList{"Acme 3 h 100%"});
    EXPECT_EQ(presenter.holeCaption(), QStringLiteral("100%"));
    const QList<ClientSectorRow>& sectors = presenter.sectors()->rows();
    ASSERT_EQ(sectors.size(), 1);
    EXPECT_DOUBLE_EQ(sectors.at(0).start, 0.0);
    EXPECT_DOUBLE_EQ(sectors.at(0).sweep, 1.0);
    // No gap cuts a lone client's ring.
    EXPECT_EQ(sectors.at(0).gap, 0);
}

TEST(ClientBreakdownPresenter, RingSectorsFollowTheSlicesWithDimmedColours) {
    const ChartsWeek week;
    ClientBreakdownPresenter presenter;
    presenter.update(week.report(), std::nullopt);
    const QList<ClientSectorRow>& sectors = presenter.sectors()->rows();
    ASSERT_EQ(sectors.size(), 3);
    // Each sector's turn is its client's share, one after the other from the top.
    const double total = week.report().total;
    EXPECT_NEAR(sectors.at(0).sweep, 6.5 * 3600 / total, 1e-9);
    EXPECT_NEAR(sectors.at(1).start, sectors.at(0).sweep, 1e-9);
    EXPECT_NEAR(sectors.at(2).start + sectors.at(2).sweep, 1.0, 1e-9);
    EXPECT_EQ(sectors.at(1).color, Design::color(ChartsWeek::globex));
    EXPECT_GT(sectors.at(1).gap, 0);
    EXPECT_EQ(sectors.at(2).key, ChartsWeek::initech);

    presenter.setSelectedKey(ChartsWeek::globex);
    EXPECT_NEAR(sectors.at(0).color.alphaF(), 0.3, 0.01);
    EXPECT_EQ(sectors.at(1).color.alphaF(), 1.0);

    // Fewer clients: surplus sectors go, the rest change in place.
    ModelWatch watch(presenter.sectors());
    ChartsWeek oneClient = week;
    oneClient.entries = {week.entries.at(3)};
    presenter.update(oneClient.report(), std::nullopt);
    ASSERT_EQ(sectors.size(), 1);
    EXPECT_EQ(watch.structural, 1);
    EXPECT_EQ(sectors.at(0).color, Design::color(ChartsWeek::globex));
}

TEST(ClientBreakdownPresenter, SectorsFadeToANewSelectionWhenTheViewAsks) {
    const ChartsWeek week;
    ClientBreakdownPresenter presenter;
    presenter.setAnimatesSelection(true);
    presenter.update(week.report(), std::nullopt);
    presenter.update(week.report(), ChartsWeek::globex);
    const QList<ClientSectorRow>& sectors = presenter.sectors()->rows();
    // The legend moves at once; the sectors start from where they were.
    EXPECT_EQ(presenter.legend()->rows().at(0).opacity, 0.3);
    EXPECT_EQ(sectors.at(0).color.alphaF(), 1.0);
    // A tick during the fade keeps fading rather than jumping.
    presenter.update(week.report(week.now.addSecs(1)), ChartsWeek::globex);
    EXPECT_GT(sectors.at(0).color.alphaF(), 0.3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sectors.at(0).color.alphaF() < 0.31; }, 3000));
    EXPECT_EQ(sectors.at(1).color.alphaF(), 1.0);
}

// --- Task breakdown ---

QStringList taskTexts(TaskBreakdownPresenter& presenter) {
    QStringList texts;
    for (const TaskBreakdownRow& row : presenter.rows()->rows()) {
        texts.append(
            QStringLiteral("%1 (%2) %3 %4").arg(row.name, row.subtitle, row.durationText, row.percentText));
    }
    return texts;
}

TEST(TaskBreakdownPresenter, SelectedClientNarrowsTasksWithSharesOfTheWholePeriod) {
    struct Case {
        const char* name;
        std::optional<QString> key;
        QStringList rows;
    };
    const QList<Case> cases{
        {"every task",
         std::nullopt,
         {"Diseño de la portada (Acme) 5 h 30 min 49%", "Informe trimestral (Globex) 3 h 30 min 31%",
          "Migración de datos (Initech) 1 h 20 min 12%", "Reunión semanal (Acme) 1 h 9%"}},
        // 49 % and 9 % add up to Acme's 57 %, not to 100 %.
        {"one client",
         ChartsWeek::acme,
         {"Diseño de la portada (Acme) 5 h 30 min 49%", "Reunión semanal (Acme) 1 h 9%"}},
        {"the running client", ChartsWeek::initech, {"Migración de datos (Initech) 1 h 20 min 12%"}},
        {"a key of another level", QStringLiteral("s-Clientes"), {}},
    };
    const ChartsWeek week;
    const Report report = week.report();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskBreakdownPresenter presenter;
        presenter.update(report, 1, c.key, week.level, week.now, week.calendar);
        EXPECT_EQ(taskTexts(presenter), c.rows);
    }
    EXPECT_EQ(ClientFilter::clientName(report, ChartsWeek::globex), QStringLiteral("Globex"));
    EXPECT_EQ(ClientFilter::clientName(report, QStringLiteral("s-Clientes")), std::nullopt);
    EXPECT_EQ(ClientFilter::entriesOfClient(report, ChartsWeek::acme, week.level).size(), 3);
}

// The definition the client's task rows follow: the task slices of a report over the client's entries
// alone, each share taken of the whole period.
QList<ReportSlice> clientReportTasks(const ChartsWeek& week, const Report& whole, const QString& key) {
    const QList<TimeEntry> entries = ClientFilter::entriesOfClient(whole, key, week.level);
    QList<ReportSlice> slices =
        ReportBuilder::build(entries, whole.interval, week.level, week.now, week.calendar).byTask;
    for (ReportSlice& slice : slices) {
        slice.fraction = slice.seconds / whole.total;
    }
    return slices;
}

TEST(ClientFilter, ClientTasksMatchAReportOverTheClientsEntriesAlone) {
    ChartsWeek renamed;
    // The cover task was renamed between its two entries: the client's rows name it by its latest entry.
    TaskRef newName = renamed.cover;
    newName.name = QStringLiteral("Portada definitiva");
    renamed.entries[1].task = newName;

    ChartsWeek moved;
    // The weekly meeting moved from Acme to Globex in mid-week: each client counts only its own part.
    TaskRef movedTask = moved.weekly;
    movedTask.location = folderLocation("Clientes", "Globex", "Gestión");
    moved.entries.append(makeEntry(movedTask, local(madrid, 2025, 3, 7, 10), local(madrid, 2025, 3, 7, 12)));

    const QList<std::pair<const char*, ChartsWeek>> weeks{
        {"plain", ChartsWeek{}}, {"renamed", renamed}, {"moved", moved}};
    for (const auto& [name, week] : weeks) {
        const Report whole = week.report();
        for (const QString& key : {ChartsWeek::acme, ChartsWeek::globex, ChartsWeek::initech}) {
            SCOPED_TRACE(std::string(name) + " " + key.toStdString());
            EXPECT_EQ(ClientFilter::tasksOfClient(whole, key, week.level, week.now, week.calendar),
                      clientReportTasks(week, whole, key));
        }
    }
    const Report renamedReport = renamed.report();
    EXPECT_EQ(ClientFilter::tasksOfClient(renamedReport, ChartsWeek::acme, renamed.level, renamed.now,
                                          renamed.calendar)
                  .first()
                  .name,
              QStringLiteral("Portada definitiva"));
    const Report movedReport = moved.report();
    EXPECT_EQ(
        ClientFilter::tasksOfClient(movedReport, ChartsWeek::globex, moved.level, moved.now, moved.calendar)
            .size(),
        2);
}

TEST(ClientFilter, AnEntryMovedToAnotherClientIsMatchedAgain) {
    ChartsWeek week;
    const auto acmeTasks = [&] {
        QStringList ids;
        for (const ReportSlice& slice : ClientFilter::tasksOfClient(week.report(), ChartsWeek::acme,
                                                                    week.level, week.now, week.calendar)) {
            ids.append(slice.id);
        }
        return ids;
    };
    EXPECT_EQ(acmeTasks(), (QStringList{"a1", "a2"}));
    // Edited in place, list size unchanged: the quarterly report now counts for Acme as well.
    for (TimeEntry& entry : week.entries) {
        if (entry.task.id == QStringLiteral("g1")) {
            entry.task.location = week.cover.location;
        }
    }
    EXPECT_EQ(acmeTasks(), (QStringList{"a1", "g1", "a2"}));
}

// The client filter's cache knows a report's entries by the revision of their list and by which of them the
// report counted: the same revision with another counted set, or a changed or filtered list under a new
// revision, is worked out afresh; the same revision and counted set reuse what was found.
TEST(ClientFilter, TheCacheKnowsTheEntriesByTheirRevisionAndTheCountedOnes) {
    const ChartsWeek week;
    ClientFilter::Cache cache;
    const auto ids = [](const QList<ReportSlice>& slices) {
        QStringList list;
        for (const ReportSlice& slice : slices) {
            list.append(slice.id);
        }
        return list;
    };
    const auto cached = [&](quint64 revision, const Report& report, const QString& key) {
        return ClientFilter::tasksOfClient(cache, revision, report, key, week.level, week.now, week.calendar);
    };
    const auto plain = [&](const Report& report, const QString& key) {
        return ClientFilter::tasksOfClient(report, key, week.level, week.now, week.calendar);
    };

    // Over the same list the running entry counts from its start on.
    const Report before = week.report(local(madrid, 2025, 3, 5, 14));
    const Report after = week.report();
    EXPECT_TRUE(cached(1, before, ChartsWeek::initech).isEmpty());
    EXPECT_EQ(ids(cached(1, after, ChartsWeek::initech)), QStringList{"i1"});
    EXPECT_TRUE(cached(1, before, ChartsWeek::initech).isEmpty());

    // A task that moved to another client in mid-week: the client's own report, kept too, still agrees.
    ChartsWeek moved;
    TaskRef movedTask = moved.weekly;
    movedTask.location = folderLocation("Clientes", "Globex", "Gesti\u00f3n");
    moved.entries.append(makeEntry(movedTask, local(madrid, 2025, 3, 7, 10), local(madrid, 2025, 3, 7, 12)));
    const Report movedReport = moved.report();
    for (int round = 0; round < 2; ++round) {
        for (const QString& key : {ChartsWeek::acme, ChartsWeek::globex, ChartsWeek::initech}) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(cached(2, movedReport, key), plain(movedReport, key));
        }
    }
    EXPECT_EQ(ids(cached(2, movedReport, ChartsWeek::globex)), (QStringList{"g1", "a2"}));

    // A caller's filtered list under its own revision.
    ChartsWeek filtered;
    filtered.entries = {week.entries[0], week.entries[5]};
    const Report filteredReport = filtered.report();
    EXPECT_EQ(ids(cached(3, filteredReport, ChartsWeek::acme)), QStringList{"a1"});

    // Under an unchanged revision, with the same entries counted, what was found is used.
    ChartsWeek changedBehindIt = filtered;
    changedBehindIt.entries[0].task = week.weekly;
    const Report changedReport = changedBehindIt.report();
    EXPECT_TRUE(cached(3, changedReport, ChartsWeek::acme).isEmpty());
    EXPECT_EQ(ids(cached(4, changedReport, ChartsWeek::acme)), QStringList{"a2"});
    EXPECT_EQ(ids(plain(changedReport, ChartsWeek::acme)), QStringList{"a2"});
}

QList<ReportSlice> slices(int count) {
    QList<ReportSlice> list;
    for (int i = 0; i < count; ++i) {
        list.append({QStringLiteral("t%1").arg(i), QStringLiteral("Tarea %1").arg(i), QStringLiteral("Acme"),
                     3600.0 * (count - i), 0.01});
    }
    return list;
}

TEST(TaskBreakdownPresenter, TwelveRowsUntilTheToggleShowsThemAll) {
    struct Case {
        int slices;
        int shownFolded;
        bool toggle;
    };
    for (const Case c : {Case{0, 0, false}, Case{12, 12, false}, Case{13, 12, true}, Case{30, 12, true}}) {
        SCOPED_TRACE(c.slices);
        TaskBreakdownPresenter presenter;
        presenter.setSlices(slices(c.slices));
        EXPECT_EQ(presenter.rows()->rowCount(), c.shownFolded);
        EXPECT_EQ(presenter.toggleVisible(), c.toggle);
        if (c.toggle) {
            EXPECT_EQ(presenter.toggleText(), QStringLiteral("Mostrar las %1 tareas").arg(c.slices));
            presenter.toggleShowAll();
            EXPECT_EQ(presenter.rows()->rowCount(), c.slices);
            EXPECT_EQ(presenter.toggleText(), QStringLiteral("Mostrar menos"));
        }
    }
}

TEST(TaskBreakdownPresenter, UnfoldedListStaysUnfoldedWhenTheFiguresChange) {
    TaskBreakdownPresenter presenter;
    presenter.setSlices(slices(13));
    presenter.setShowAll(true);
    QSignalSpy toggle(&presenter, &TaskBreakdownPresenter::toggleChanged);
    presenter.setSlices(slices(14));
    EXPECT_TRUE(presenter.showAll());
    EXPECT_EQ(presenter.rows()->rowCount(), 14);
    EXPECT_EQ(toggle.count(), 1);
}

TEST(TaskBreakdownPresenter, BarsScaleToTheLargestTaskAndTakeTheClientNamesColour) {
    QList<ReportSlice> list{
        {"t1", "Grande", QStringLiteral("Acme"), 7200, 0.5},
        {"t2", "Mediana", QStringLiteral("Acme"), 3600, 0.25},
        {"t3", "Suelta", std::nullopt, 1, 0.00001},
    };
    TaskBreakdownPresenter presenter;
    presenter.setSlices(list);
    const auto& rows = presenter.rows()->rows();
    EXPECT_EQ(rows.at(0).barFraction, 1.0);
    EXPECT_EQ(rows.at(1).barFraction, 0.5);
    EXPECT_EQ(rows.at(0).color, Design::color(QStringLiteral("Acme")));
    EXPECT_EQ(rows.at(1).color, rows.at(0).color);
    // Without a client the task's own id gives the colour.
    EXPECT_EQ(rows.at(2).color, Design::color(QStringLiteral("t3")));
    EXPECT_EQ(rows.at(2).percentText, QStringLiteral("<1%"));
    EXPECT_EQ(rows.at(2).subtitle, QString());

    // A largest task of no time gives no bar length (the view keeps its minimum).
    presenter.setSlices({{"t0", "Nada", std::nullopt, 0, 0}});
    EXPECT_EQ(presenter.rows()->rows().at(0).barFraction, 0.0);
}

// --- Daily chart ---

TEST(DailyChartPresenter, StacksEachDaysHoursByClientNameOverEveryDayOfTheInterval) {
    const ChartsWeek week;
    DailyChartPresenter presenter;
    presenter.update(week.report(), week.calendar);

    ASSERT_EQ(presenter.days().size(), 7);
    EXPECT_EQ(presenter.days().first(), QDate(2025, 3, 3));
    EXPECT_EQ(presenter.days().last(), QDate(2025, 3, 9));
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    EXPECT_EQ(presenter.dayLabels().first(), spanish.toString(QDate(2025, 3, 3), QStringLiteral("ddd d")));
    EXPECT_TRUE(presenter.dayLabels().first().endsWith(QStringLiteral(" 3")));

    const auto& clients = presenter.clients()->rows();
    ASSERT_EQ(clients.size(), 3);
    EXPECT_EQ(clients.at(0).name, QStringLiteral("Acme"));
    EXPECT_EQ(clients.at(2).name, QStringLiteral("Initech"));
    EXPECT_EQ(clients.at(1).color, Design::color(ChartsWeek::globex));

    // Monday: Acme 3 h under Globex 2 h; Thursday: Globex's 90 minutes are 1.5 units; the running entry
    // counts to now on Wednesday.
    EXPECT_EQ(presenter.hours(0, 0), 3.0);
    EXPECT_EQ(presenter.hours(1, 0), 2.0);
    EXPECT_EQ(presenter.hours(1, 3), 1.5);
    EXPECT_NEAR(presenter.hours(2, 2), 80.0 / 60.0, 1e-9);
    EXPECT_EQ(presenter.hours(0, 6), 0.0);
    // The highest day is Monday's 5 hours: whole-hour marks every 2 h up to 6 h.
    EXPECT_EQ(presenter.axisStep(), 2.0);
    EXPECT_EQ(presenter.axisMax(), 6.0);

    // The same days in another locale read in its words.
    Calendar english = week.calendar;
    english.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    presenter.update(week.report(), english);
    EXPECT_EQ(presenter.dayLabels().first(), QStringLiteral("Mon 3"));
}

TEST(DailyChartPresenter, OneNameUnderTwoKeysIsOneClientColouredByTheFirstKeyMet) {
    ChartsWeek week;
    const TaskRef otherAcme = makeTask("x1", "Otra Acme", folderLocation("Proyectos", "Acme", "Varios"));
    TaskLocation located = otherAcme.location;
    located.folderId = QStringLiteral("f-Acme-2");
    week.entries = {
        makeEntry(makeTask("x1", "Otra Acme", located), local(madrid, 2025, 3, 3, 8),
                  local(madrid, 2025, 3, 3, 9)),
        makeEntry(week.cover, local(madrid, 2025, 3, 4, 9), local(madrid, 2025, 3, 4, 10)),
    };
    DailyChartPresenter presenter;
    presenter.update(week.report(), week.calendar);
    ASSERT_EQ(presenter.clients()->rowCount(), 1);
    EXPECT_EQ(presenter.clients()->rows().at(0).color, Design::color(QStringLiteral("f-Acme-2")));
    EXPECT_EQ(presenter.hours(0, 0), 1.0);
    EXPECT_EQ(presenter.hours(0, 1), 1.0);
}

TEST(DailyChartPresenter, EmptyReportKeepsItsDaysWithNoClients) {
    ChartsWeek week;
    week.entries.clear();
    DailyChartPresenter presenter;
    presenter.update(week.report(), week.calendar);
    EXPECT_EQ(presenter.days().size(), 7);
    EXPECT_EQ(presenter.clients()->rowCount(), 0);
    EXPECT_EQ(presenter.segments()->rowCount(), 0);
    EXPECT_EQ(presenter.axisMax(), 1.0);
}

TEST(DailyChartPresenter, BarsStackTheClientsInNameOrderOverTheShownDays) {
    ChartsWeek week;
    DailyChartPresenter presenter;
    const auto drawn = [&] {
        QStringList pieces;
        for (const DailySegmentRow& row : presenter.segments()->rows()) {
            pieces.append(QStringLiteral("%1:%2+%3").arg(row.day).arg(row.bottom).arg(row.hours, 0, 'g', 3));
        }
        return pieces;
    };

    presenter.update(week.report(), week.calendar);
    // Monday: Acme 3 h at the foot, Globex 2 h on top; Wednesday: Acme then Initech; Thursday: Globex.
    EXPECT_EQ(drawn(), (QStringList{"0:0+3", "0:3+2", "1:0+2.5", "2:0+1", "2:1+1.33", "3:0+1.5"}));
    ASSERT_EQ(presenter.segments()->rowCount(), 6);
    EXPECT_EQ(presenter.segments()->rows().at(1).color, Design::color(ChartsWeek::globex));

    // A month: the same work on the days of March.
    week.week = {local(madrid, 2025, 3, 1, 0), local(madrid, 2025, 4, 1, 0)};
    presenter.update(week.report(), week.calendar);
    EXPECT_EQ(drawn().first(), QStringLiteral("2:0+3"));

    // Globex's work is gone: Initech moves down onto Acme, with its own colour.
    week.entries.removeAt(4);
    week.entries.removeAt(3);
    presenter.update(week.report(), week.calendar);
    EXPECT_EQ(drawn(), (QStringList{"2:0+3", "3:0+2.5", "4:0+1", "4:1+1.33"}));
    EXPECT_EQ(presenter.segments()->rows().at(3).color, Design::color(ChartsWeek::initech));

    week.entries.clear();
    presenter.update(week.report(), week.calendar);
    EXPECT_EQ(presenter.segments()->rowCount(), 0);
}

TEST(DailyChartPresenter, CrowdedDaysLeaveLabelsBlankBetweenShownOnes) {
    ChartsWeek week;
    week.week = {local(madrid, 2025, 3, 1, 0), local(madrid, 2025, 4, 1, 0)};
    DailyChartPresenter presenter;
    presenter.update(week.report(), week.calendar);
    ASSERT_EQ(presenter.dayTicks().size(), 31);
    presenter.setLabelStride(7);
    const QStringList ticks = presenter.dayTicks();
    EXPECT_EQ(ticks.at(0), presenter.dayLabels().at(0));
    EXPECT_EQ(ticks.at(7), presenter.dayLabels().at(7));
    EXPECT_TRUE(ticks.at(1).isEmpty());
    EXPECT_TRUE(ticks.at(30).isEmpty());
}

// --- Refreshing every second ---

TEST(ChartPresenters, RunningClockMovesOnlyTheRunningClientsRowsInPlace) {
    const ChartsWeek week;
    ClientBreakdownPresenter clients;
    TaskBreakdownPresenter tasks;
    DailyChartPresenter daily;
    const auto refresh = [&](const QDateTime& now) {
        const Report report = week.report(now);
        clients.update(report, std::nullopt);
        tasks.update(report, 1, std::nullopt, week.level, now, week.calendar);
        daily.update(report, week.calendar);
    };
    refresh(week.now.addSecs(58));

    ModelWatch legend(clients.legend());
    ModelWatch taskRows(tasks.rows());
    ModelWatch dailyClients(daily.clients());
    QSignalSpy hole(&clients, &ClientBreakdownPresenter::holeChanged);
    QSignalSpy days(&daily, &DailyChartPresenter::daysChanged);
    ModelWatch segments(daily.segments());
    ModelWatch sectors(clients.sectors());

    // A second passes within the minute: nothing shown changes, so no row, sector or bar is touched (the
    // figures read whole minutes, and a second is far below a pixel of any drawing).
    refresh(week.now.addSecs(59));
    EXPECT_TRUE(legend.changed.empty());
    EXPECT_TRUE(taskRows.changed.empty());
    EXPECT_EQ(hole.count(), 0);
    EXPECT_TRUE(sectors.changed.empty());
    EXPECT_TRUE(segments.changed.empty());

    // The next one turns the minute: the running client's and task's rows read differently, nothing else.
    legend.changed.clear();
    taskRows.changed.clear();
    refresh(week.now.addSecs(60));
    EXPECT_EQ(legend.changed, std::set<int>{2});
    EXPECT_EQ(taskRows.changed, std::set<int>{2});
    EXPECT_EQ(hole.count(), 1);
    EXPECT_EQ(clients.holeValue(), QStringLiteral("11 h 21 min"));
    for (const ModelWatch* watch : {&legend, &taskRows, &dailyClients, &sectors, &segments}) {
        EXPECT_EQ(watch->structural, 0);
    }
    EXPECT_TRUE(dailyClients.changed.empty());
    EXPECT_EQ(days.count(), 0);
    // Every sector moved round a little: Initech's grew, the others' shares shrank. In place.
    EXPECT_EQ(sectors.changed, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(sectors.structural, 0);
    // Only Initech's Wednesday piece grew.
    ASSERT_EQ(segments.changed.size(), 1u);
    const DailySegmentRow& grown = daily.segments()->rows().at(*segments.changed.begin());
    EXPECT_EQ(grown.day, 2);
    EXPECT_NEAR(grown.hours, 81.0 / 60.0, 1e-9);
}

TEST(ChartListModel, ReorderedClientsRelabelRowsInsteadOfResetting) {
    ChartsWeek week;
    ClientBreakdownPresenter presenter;
    presenter.update(week.report(), std::nullopt);
    ModelWatch watch(presenter.legend());
    // Initech's timer runs on until Initech has the most time: the rows keep their places and show their
    // new clients.
    const QDateTime later = local(madrid, 2025, 3, 5, 23, 0);
    presenter.update(week.report(later), std::nullopt);
    EXPECT_EQ(watch.structural, 0);
    EXPECT_EQ(presenter.legend()->rows().at(0).key, ChartsWeek::initech);
    EXPECT_EQ(watch.changed, (std::set<int>{0, 1, 2}));

    // Clients that come and go are inserted and removed at the end.
    week.entries.removeLast();
    presenter.update(week.report(), std::nullopt);
    EXPECT_EQ(presenter.legend()->rowCount(), 2);
    EXPECT_EQ(watch.structural, 1);
}

} // namespace
