/*
 * Loads the client, task and daily chart views into a real Quick window, each on a white card, and
 * checks what is laid out and painted. A fixture publishes its presenter to QML as chartPresenter,
 * fills it from a report or slices, loads the card and waits for it to rest before a test measures
 * items, clicks them or reads pixels. Geometry is compared in scene coordinates, colours in
 * grabbed images. Presenter and view stay connected after loading, so a click goes through the
 * presenter and the test then reads the same window again.
 */
#include "ChartsTestData.h"
#include "QuickTestSupport.h"

#include "features/design/Design.h"
#include "features/reports/charts/ClientBreakdownPresenter.h"
#include "features/reports/charts/DailyChartPresenter.h"
#include "features/reports/charts/TaskBreakdownPresenter.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace tavril;
using namespace tavril::testing;

namespace {

// A card-like white panel, as the reports window gives each of these views.
QByteArray cardQml(const QByteArray& view, int width) {
    // The card takes its height from the content, plus 18 of margin above and below, so it grows
    // when a view unfolds. The name chartPresenter is resolved as the QML loads, which is why the
    // fixtures set that context property in SetUp().
    return "import QtQuick\nimport Tavrilon\n"
           "Rectangle {\n"
           "    width: " +
           QByteArray::number(width) +
           "\n"
           "    height: content.implicitHeight + 36\n"
           "    color: \"white\"\n    " +
           view +
           " {\n"
           "        id: content\n"
           "        objectName: \"cardContent\"\n"
           "        x: 18; y: 18; width: parent.width - 36\n"
           "        presenter: chartPresenter\n"
           "    }\n"
           "}\n";
}

QRectF sceneRect(QQuickItem* item) {
    // Scene coordinates let items with different parents be compared directly.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    // Compares channel by channel and ignores alpha: with the default tolerance a red of 100
    // matches 112 but not 113.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of the vertical line at x, between the two heights, has about that colour.
bool columnHasColour(const QImage& image, int x, int fromY, int toY, const QColor& colour,
                     int tolerance = 12) {
    // Callers pass logical coordinates while the image holds device pixels: at a ratio of 2, x =
    // 50 reads column 100.
    const qreal ratio = image.devicePixelRatio();
    // toY is exclusive, and an empty range finds nothing.
    for (int y = fromY; y < toY; ++y) {
        if (near(image.pixelColor(qRound(x * ratio), qRound(y * ratio)), colour, tolerance)) {
            return true;
        }
    }
    return false;
}

// Every text shows whole: as wide as it needs, inside the view, not elided.
void expectTextsWhole(QQuickItem* root, const QStringList& objectNames) {
    const QRectF bounds = sceneRect(root);
    for (const QString& name : objectNames) {
        for (QQuickItem* text : findItems(root, name)) {
            // Hidden texts may have no meaningful size or place, so they are left out.
            if (!text->isVisible()) {
                continue;
            }
            SCOPED_TRACE(name.toStdString() + ": " + text->property("text").toString().toStdString());
            // Half a pixel of slack, as layouts may give fractional widths.
            EXPECT_GE(text->width() + 0.5, text->implicitWidth());
            EXPECT_TRUE(bounds.contains(sceneRect(text)));
            EXPECT_FALSE(text->property("truncated").toBool());
        }
    }
}

// Plays the reports window's part for the client view: the presenter only asks for a selection,
// and the fixture answers by storing the key and updating the presenter. Without that answer a
// legend click would change nothing on the card.
class ClientBreakdownCardTest : public QuickTest {
protected:
    void SetUp() override {
        QObject::connect(&presenter, &ClientBreakdownPresenter::selectionRequested,
                         [this](const std::optional<QString>& key) {
                             // Stored before the update, which passes it on. std::nullopt arrives
                             // when the selected client is clicked again, and clears the
                             // selection.
                             selected = key;
                             presenter.update(report, selected);
                         });
        host().setContextObject(QStringLiteral("chartPresenter"), &presenter);
    }

    // Keeps a copy of the report because a later click updates the presenter from it. The
    // presenter is filled before loading, so the view is created with its data. The return type is
    // void because ASSERT_* can only be used in void functions.
    void show(const Report& shown) {
        report = shown;
        presenter.update(report, selected);
        ASSERT_NE(host().load(cardQml("ClientBreakdown", 380)), nullptr) << host().errors().toStdString();
        ASSERT_TRUE(waitForRest(host().rootItem()));
    }

    ChartsWeek week;
    Report report;
    std::optional<QString> selected;
    ClientBreakdownPresenter presenter;
};

TEST_F(ClientBreakdownCardTest, RingLegendAndHoleShowTheWeekAndFollowALegendClick) {
    show(week.report());
    const QList<QQuickItem*> rows = findItems(host().rootItem(), QStringLiteral("clientLegendRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0)->property("text").toString(), QStringLiteral("Acme"));
    expectTextsWhole(host().rootItem(),
                     {"clientLegendName", "clientLegendDuration", "clientLegendPercent", "ringHoleCaption"});

    // The ring is drawn around the hole: Acme's sector starts at the top, right of the centre.
    QQuickItem* ring = item(QStringLiteral("clientRing"));
    // The same item is read again after the click, so the view has to change its text in place.
    QQuickItem* holeValue = item(QStringLiteral("ringHoleValue"));
    ASSERT_TRUE(ring && holeValue);
    const QRectF ringRect = sceneRect(ring);
    const QImage image = grabWindow(window());
    // Four pixels right of the centre line keeps clear of the edge where the first sector begins.
    // The scan runs from the ring's top down to its centre and so crosses the ring's band.
    EXPECT_TRUE(columnHasColour(image, int(ringRect.center().x()) + 4, int(ringRect.top()),
                                int(ringRect.center().y()), Design::color(ChartsWeek::acme)));
    EXPECT_EQ(holeValue->property("text").toString(), QStringLiteral("11 h 20 min"));
    grabToPng(window(), QStringLiteral("reports_client_breakdown"));

    // Row 1 is Globex, second by time. Its 3 h 30 min of 11 h 20 min are 12600 / 40800 = 0.309,
    // shown as 31%.
    clickItem(rows.at(1));
    ASSERT_EQ(selected, ChartsWeek::globex);
    ASSERT_TRUE(waitForRest(host().rootItem()));
    EXPECT_EQ(holeValue->property("text").toString(), QStringLiteral("3 h 30 min"));
    EXPECT_EQ(item(QStringLiteral("ringHoleCaption"))->property("text").toString(), QStringLiteral("31%"));
    const QList<QQuickItem*> highlights =
        findItems(host().rootItem(), QStringLiteral("clientLegendHighlight"));
    ASSERT_EQ(highlights.size(), 3);
    // The highlight's colour may still be changing after the click, so it is polled for up to two
    // seconds instead of read once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return highlights.at(1)->property("color").value<QColor>().alphaF() > 0.14; }, 2000));
    EXPECT_EQ(highlights.at(0)->property("color").value<QColor>().alpha(), 0);
    // Acme's sector fades to 0.3 of its colour over the white card.
    const QColor acme = Design::color(ChartsWeek::acme);
    // Blending by hand what the window paints: 0.7 of white plus 0.3 of the colour, so a channel
    // of 0.2 becomes 0.7 + 0.06 = 0.76.
    const QColor dimmed =
        QColor::fromRgbF(0.7f + 0.3f * acme.redF(), 0.7f + 0.3f * acme.greenF(), 0.7f + 0.3f * acme.blueF());
    // Each poll grabs a new image, since the fade goes on between them. Both conditions matter:
    // the full colour must be gone and the dimmed one reached. The tolerance is 4 rather than 12
    // so that a colour still well short of the end of the fade does not pass.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = grabWindow(window());
            return !columnHasColour(shown, int(ringRect.center().x()) + 4, int(ringRect.top()),
                                    int(ringRect.center().y()), acme, 4) &&
                   columnHasColour(shown, int(ringRect.center().x()) + 4, int(ringRect.top()),
                                   int(ringRect.center().y()), dimmed, 4);
        },
        3000));
    grabToPng(window(), QStringLiteral("reports_client_breakdown_selected"));

    // A second click on the selected row clears the selection, and the caption goes back from the
    // share to "total".
    clickItem(rows.at(1));
    EXPECT_EQ(selected, std::nullopt);
    EXPECT_EQ(item(QStringLiteral("ringHoleCaption"))->property("text").toString(), QStringLiteral("total"));
}

TEST_F(ClientBreakdownCardTest, HoleTextStaysInsideTheHole) {
    Report big;
    // 1234 hours and 300 seconds, which reads as 1234 h 05 min: a long text with the minutes
    // padded to two digits.
    big.total = 1234.0 * 3600 + 300;
    // Built by hand with one client holding the whole total, as only the length of the text in the
    // hole matters here.
    big.byClient = {{ChartsWeek::acme, QStringLiteral("Acme"), std::nullopt, big.total, 1.0}};
    show(big);
    QQuickItem* holeValue = item(QStringLiteral("ringHoleValue"));
    ASSERT_TRUE(holeValue);
    EXPECT_EQ(holeValue->property("text").toString(), QStringLiteral("1234 h 05 min"));
    // 0.64 of a ring at most 200 high.
    EXPECT_LT(holeValue->width(), 0.64 * 200);
    // contentWidth is the width of the text as laid out, which can exceed the item's own width, so
    // bounding the item alone would not prove that the text fits.
    EXPECT_LE(holeValue->property("contentWidth").toReal(), holeValue->width() + 0.5);
    grabToPng(window(), QStringLiteral("reports_client_breakdown_long_total"));
}

TEST_F(ClientBreakdownCardTest, EmptyPeriodShowsAZeroTotalAndNoLegend) {
    // With no entries the report's total is zero, yet the hole still shows a figure.
    week.entries.clear();
    show(week.report());
    EXPECT_TRUE(findItems(host().rootItem(), QStringLiteral("clientLegendRow")).isEmpty());
    EXPECT_EQ(item(QStringLiteral("ringHoleValue"))->property("text").toString(), QStringLiteral("0 s"));
    grabToPng(window(), QStringLiteral("reports_client_breakdown_empty"));
}

// Needs no answering code like the client fixture's: the presenter itself folds and unfolds the
// list when the toggle is clicked.
class TaskBreakdownCardTest : public QuickTest {
protected:
    void SetUp() override { host().setContextObject(QStringLiteral("chartPresenter"), &presenter); }
    void show() {
        ASSERT_NE(host().load(cardQml("TaskBreakdown", 420)), nullptr) << host().errors().toStdString();
        ASSERT_TRUE(waitForRest(host().rootItem()));
    }
    TaskBreakdownPresenter presenter;
};

TEST_F(TaskBreakdownCardTest, TwelveRowsWithBarsThenAllAfterTheToggle) {
    const ChartsWeek week;
    // The week brings 4 tasks, the loop 8 and the last append 1: 13 in all, one more than the
    // folded list shows, so the toggle appears.
    QList<ReportSlice> slices = week.report().byTask;
    // 600 s down to 180 s, all below the week's shortest task of 1 h, so the list stays sorted
    // from longest to shortest.
    for (int i = 0; i < 8; ++i) {
        slices.append({QStringLiteral("local-%1").arg(i),
                       QStringLiteral("Tarea local con un nombre bastante largo %1").arg(i), std::nullopt,
                       600.0 - i * 60, 0.01});
    }
    // 5 s against the longest task's 19800 s would be under a tenth of a pixel even across the
    // card's full 384, so this row shows the bar's minimum width once the list is unfolded.
    slices.append({"tiny", "Un momento", QStringLiteral("Globex"), 5, 0.0001});
    presenter.setSlices(slices);
    show();

    QList<QQuickItem*> rows = findItems(host().rootItem(), QStringLiteral("taskBreakdownRow"));
    EXPECT_EQ(rows.size(), 12);
    QQuickItem* toggle = item(QStringLiteral("taskBreakdownToggle"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Mostrar las 13 tareas"));
    expectTextsWhole(host().rootItem(), {"taskBreakdownDuration", "taskBreakdownPercent"});
    // Long names are cut at the row's edge rather than pushing the figures out.
    for (QQuickItem* name : findItems(host().rootItem(), QStringLiteral("taskBreakdownName"))) {
        EXPECT_LE(sceneRect(name).right(), sceneRect(host().rootItem()).right());
    }
    const QList<QQuickItem*> bars = findItems(host().rootItem(), QStringLiteral("taskBreakdownBar"));
    ASSERT_EQ(bars.size(), 12);
    // The first task is the longest and sets the scale, so its bar fills its parent.
    EXPECT_DOUBLE_EQ(bars.at(0)->width(), bars.at(0)->parentItem()->width());
    grabToPng(window(), QStringLiteral("reports_task_breakdown"));

    clickItem(toggle);
    ASSERT_TRUE(waitForRest(host().rootItem()));
    // Looked up again because unfolding adds a row that the earlier list does not hold.
    rows = findItems(host().rootItem(), QStringLiteral("taskBreakdownRow"));
    EXPECT_EQ(rows.size(), 13);
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Mostrar menos"));
    // The shortest task still shows a sliver of bar.
    EXPECT_DOUBLE_EQ(findItems(host().rootItem(), QStringLiteral("taskBreakdownBar")).last()->width(), 4.0);
    // The card must have grown with the list, or the toggle would end up below its edge.
    EXPECT_LE(sceneRect(toggle).bottom(), sceneRect(host().rootItem()).bottom());
}

TEST_F(TaskBreakdownCardTest, NoTasksShowNoRowsAndNoToggle) {
    // setSlices() is not called, so this is the presenter as constructed. The toggle item still
    // exists and is only hidden, which is why it can be looked up.
    show();
    EXPECT_TRUE(findItems(host().rootItem(), QStringLiteral("taskBreakdownRow")).isEmpty());
    EXPECT_FALSE(item(QStringLiteral("taskBreakdownToggle"))->isVisible());
}

class DailyChartCardTest : public QuickTest {
protected:
    void SetUp() override { host().setContextObject(QStringLiteral("chartPresenter"), &presenter); }
    void show(const Report& report, const Calendar& calendar, int width = 760) {
        // Updated before loading, like the client fixture. One test calls show() repeatedly, which
        // loads a new card over the same presenter.
        presenter.update(report, calendar);
        ASSERT_NE(host().load(cardQml("DailyChart", width)), nullptr) << host().errors().toStdString();
        ASSERT_TRUE(waitForRest(host().rootItem()));
    }

    // The day labels that show text, left to right.
    QList<QQuickItem*> shownLabels() {
        QList<QQuickItem*> shown;
        for (QQuickItem* label : findItems(host().rootItem(), QStringLiteral("dailyChartDayLabel"))) {
            // Days whose label is left out to save room may still have an item with empty text, so
            // visibility alone is not enough.
            if (label->isVisible() && !label->property("text").toString().isEmpty()) {
                shown.append(label);
            }
        }
        return shown;
    }
    DailyChartPresenter presenter;
};

TEST_F(DailyChartCardTest, WeekShowsEveryDayAndALegendUnderTheChart) {
    const ChartsWeek week;
    show(week.report(), week.calendar);
    QQuickItem* content = item(QStringLiteral("cardContent"));
    ASSERT_TRUE(content);
    // The height covers the chart and the legend below it, so the legend takes its room from the
    // chart rather than making the card taller.
    EXPECT_EQ(content->height(), 240);
    const QList<QQuickItem*> labels = shownLabels();
    ASSERT_EQ(labels.size(), 7);
    // Neighbours are compared in pairs: centres must run from left to right and the boxes must not
    // overlap.
    for (qsizetype i = 1; i < labels.size(); ++i) {
        EXPECT_LT(sceneRect(labels.at(i - 1)).center().x(), sceneRect(labels.at(i)).center().x());
        EXPECT_FALSE(sceneRect(labels.at(i - 1)).intersects(sceneRect(labels.at(i))));
    }
    const QList<QQuickItem*> legend = findItems(host().rootItem(), QStringLiteral("dailyChartLegendEntry"));
    ASSERT_EQ(legend.size(), 3);
    QQuickItem* chart = item(QStringLiteral("dailyChart"));
    EXPECT_GE(sceneRect(legend.at(0)).top(), sceneRect(chart).bottom());
    EXPECT_LE(sceneRect(legend.at(0)).bottom(), sceneRect(content).bottom() + 0.5);
    EXPECT_LE(sceneRect(labels.at(0)).bottom(), sceneRect(chart).bottom() + 0.5);
    // Monday's bar carries Acme's colour at its foot.
    const QImage image = grabWindow(window());
    // The label's centre gives the x of Monday's bar, and its top ends the scan, so only the plot
    // above the label is searched. Acme's 3 h lie at the foot, under Globex's 2 h.
    const QRectF monday = sceneRect(labels.at(0));
    EXPECT_TRUE(columnHasColour(image, int(monday.center().x()), int(sceneRect(chart).top()),
                                int(monday.top()), Design::color(ChartsWeek::acme)));
    grabToPng(window(), QStringLiteral("reports_daily_chart"));
}

TEST_F(DailyChartCardTest, AMonthLabelsEveryDayAndAYearNeverPrintsLabelsOverEachOther) {
    struct Case {
        const char* name;
        DateInterval interval;
        int width;
        int days;
        int labelled; // days with a label; 0: some, not all
    };
    // Intervals end at the first moment after the period, so 1 March to 1 April is 31 days, one of
    // them only 23 hours long as Madrid's clocks go forward. After the margins the small card
    // leaves 640 / 31, about 20 pixels a day, while the year has 724 / 365, about 2, too few to
    // label each day.
    const QList<Case> cases{
        // The reports window's smallest card and a wide one.
        {"month", {local(madrid, 2025, 3, 1, 0), local(madrid, 2025, 4, 1, 0)}, 676, 31, 31},
        {"month_wide", {local(madrid, 2025, 3, 1, 0), local(madrid, 2025, 4, 1, 0)}, 1500, 31, 31},
        {"year", {local(madrid, 2025, 1, 1, 0), local(madrid, 2026, 1, 1, 0)}, 760, 365, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartsWeek week;
        // Only the interval changes: the entries stay those of the one week, so most days are
        // empty and must still count.
        week.week = c.interval;
        show(week.report(), week.calendar, c.width);
        ASSERT_EQ(presenter.days().size(), c.days);
        const QList<QQuickItem*> labels = shownLabels();
        if (c.labelled > 0) {
            ASSERT_EQ(labels.size(), c.labelled);
            // Comparing by index works only here, where no day is skipped and label i belongs to
            // day i.
            for (qsizetype i = 0; i < labels.size(); ++i) {
                EXPECT_EQ(labels.at(i)->property("text").toString(), presenter.dayLabels().at(i));
            }
        } else {
            // The exact number depends on how wide the labels turn out, so it is only bounded:
            // some must show, but not all 365.
            EXPECT_GT(labels.size(), 3);
            EXPECT_LT(labels.size(), c.days);
        }
        QQuickItem* chart = item(QStringLiteral("dailyChart"));
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const QRectF box = sceneRect(labels.at(i));
            // Whole, inside the chart, and clear of the next label.
            EXPECT_FALSE(labels.at(i)->property("truncated").toBool());
            EXPECT_TRUE(sceneRect(chart).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box)) << i;
            // The first label has no neighbour to its left.
            if (i > 0) {
                EXPECT_FALSE(sceneRect(labels.at(i - 1)).intersects(box)) << i;
            }
        }
        // The case name keeps the three images apart.
        grabToPng(window(), QStringLiteral("reports_daily_chart_%1").arg(QLatin1String(c.name)));
    }
}

TEST_F(DailyChartCardTest, EmptyWeekDrawsAnEmptyChartAndLegend) {
    ChartsWeek week;
    // The days come from the report's interval and not from its entries, so seven labels remain
    // while the legend, built from clients with time, is empty.
    week.entries.clear();
    show(week.report(), week.calendar);
    EXPECT_TRUE(findItems(host().rootItem(), QStringLiteral("dailyChartLegendEntry")).isEmpty());
    EXPECT_EQ(shownLabels().size(), 7);
    grabToPng(window(), QStringLiteral("reports_daily_chart_empty"));
}

} // namespace
