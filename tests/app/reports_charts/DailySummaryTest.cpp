#include "ChartsTestData.h"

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
