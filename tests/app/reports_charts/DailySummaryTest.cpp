#include "ChartsTestData.h"

#include "features/reports/EntryRowsModel.h"
#include "features/reports/charts/DailyChartPresenter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

// What a screen reader says of the daily chart: the days with work, each with its label and time.
TEST(DailyChartSummary, NamesEachDayWithWorkAndChangesOnlyWithWhatItSays) {
    ChartsWeek week;
    week.entries = {
        makeEntry(week.cover, local(madrid, 2025, 3, 3, 8), local(madrid, 2025, 3, 3, 9)),
        makeEntry(week.weekly, local(madrid, 2025, 3, 3, 10), local(madrid, 2025, 3, 3, 10, 30)),
        makeEntry(week.quarterly, local(madrid, 2025, 3, 6, 9), local(madrid, 2025, 3, 6, 11, 5)),
    };
    DailyChartPresenter presenter;
    QSignalSpy changes(&presenter, &DailyChartPresenter::summaryChanged);
    presenter.update(week.report(), week.calendar);
    ASSERT_EQ(presenter.dayLabels().size(), 7);
    EXPECT_EQ(presenter.summary(), presenter.dayLabels().at(0) + QStringLiteral(": 1 h 30 min; ") +
                                       presenter.dayLabels().at(3) + QStringLiteral(": 2 h 05 min"));
    EXPECT_EQ(changes.count(), 1);

    // The same figures again say nothing new.
    presenter.update(week.report(), week.calendar);
    EXPECT_EQ(changes.count(), 1);

    week.entries.clear();
    presenter.update(week.report(), week.calendar);
    EXPECT_EQ(presenter.summary(), QString());
    EXPECT_EQ(changes.count(), 2);
}

// A day read aloud is its seconds summed and cut once to the minute: the same whatever level stands for the
// client, and the same as the entries card's header of that day. Each case spreads a day over clients whose
// own seconds each cut to fewer minutes than the whole.
TEST(DailyChartSummary, ADayReadsItsSecondsCutOnceAtEveryLevelAsTheEntriesCardDoes) {
    const Calendar calendar = Calendar::fixed("Europe/Madrid");
    const DateInterval week{local(madrid, 2025, 3, 3, 0), local(madrid, 2025, 3, 10, 0)};
    // Three tasks in different spaces, folders and lists, and two sharing a space: each level groups the
    // day's seconds differently.
    const QList<TaskRef> tasks{
        makeTask("t1", "Portada", folderLocation("Clientes", "Acme", "Web")),
        makeTask("t2", "Informe", folderLocation("Clientes", "Globex", "Finanzas")),
        makeTask("t3", "Migración", folderLocation("Interno", "Initech", "Sistemas")),
    };
    struct Case {
        int day;            // of March 2025
        QList<int> seconds; // of consecutive entries from 8:00, one per task in turn
        QString said;
    };
    const QList<Case> cases{
        // 9,599 + 9,559 + 9,547 = 28,705 s: 7 h 58 min 25 s, while each share alone cuts 59, 19 and 7 s.
        {3, {9599, 9559, 9547}, QStringLiteral("7 h 58 min")},
        // 19,320 s = 5 h 22 min exactly; the shares cut to 5 h 20 min.
        {4, {6459, 6459, 6402}, QStringLiteral("5 h 22 min")},
        // Under a minute each, a minute and a half together.
        {5, {30, 30, 30}, QStringLiteral("1 min")},
        // Seconds alone.
        {6, {20, 19}, QStringLiteral("39 s")},
        // Two entries of one task and one of another: 3,659 + 59 + 61 = 3,779 s.
        {7, {3659, 61, 59}, QStringLiteral("1 h 02 min")},
    };
    QList<TimeEntry> entries;
    for (const Case& c : cases) {
        QDateTime at = local(madrid, 2025, 3, c.day, 8);
        for (qsizetype i = 0; i < c.seconds.size(); ++i) {
            const QDateTime end = at.addSecs(c.seconds.at(i));
            entries.append(makeEntry(tasks.at(i % tasks.size()), at, end));
            at = end;
        }
    }

    for (const ClientLevel level : {ClientLevel::space, ClientLevel::folder, ClientLevel::list}) {
        SCOPED_TRACE(static_cast<int>(level));
        const Report report =
            ReportBuilder::build(entries, week, level, local(madrid, 2025, 3, 10, 0), calendar);
        DailyChartPresenter presenter;
        presenter.update(report, calendar);

        // What the entries card heads each day with.
        QList<const TimeEntry*> shown;
        for (const TimeEntry& entry : report.entries) {
            shown.append(&entry);
        }
        QHash<QString, QString> headerTotals;
        for (const EntryRow& row : entryRows(shown, level, local(madrid, 2025, 3, 10, 0), calendar)) {
            if (row.kind == EntryRow::Kind::day) {
                headerTotals.insert(row.key, row.dayTotal);
            }
        }

        QStringList expected;
        for (const Case& c : cases) {
            const qsizetype index = presenter.days().indexOf(QDate(2025, 3, c.day));
            ASSERT_GE(index, 0);
            expected.append(presenter.dayLabels().at(index) + QStringLiteral(": ") + c.said);
            bool headed = false;
            for (auto it = headerTotals.cbegin(); it != headerTotals.cend(); ++it) {
                if (it.key().contains(QDate(2025, 3, c.day).toString(Qt::ISODate))) {
                    EXPECT_EQ(it.value(), c.said) << it.key().toStdString();
                    headed = true;
                }
            }
            EXPECT_TRUE(headed) << c.day;
        }
        EXPECT_EQ(presenter.summary(), expected.join(QStringLiteral("; ")));
    }
}
