#include "Appearance.h"
#include "QtPrinters.h"
#include "QuickTestSupport.h"
#include "features/design/Design.h"
#include "features/design/QmlSetup.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavril;
using namespace tavril::testing;

namespace {

// Every visible item under root whose objectName starts with the prefix, in reading order (row by row,
// left to right).
QList<QQuickItem*> inReadingOrder(QQuickItem* root, const QString& prefix) {
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->isVisible() && item->objectName().startsWith(prefix)) {
            found.append(item);
        }
        pending.append(item->childItems());
    }
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        const QPointF pa = a->mapToScene({0, 0});
        const QPointF pb = b->mapToScene({0, 0});
        return qRound(pa.y()) != qRound(pb.y()) ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

// The texts of the weekday row's labels, left to right.
QStringList weekdayNames(QQuickItem* row) {
    QList<QQuickItem*> labels;
    QList<QQuickItem*> pending{row};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item != row && item->isVisible() && !item->property("text").toString().isEmpty()) {
            labels.append(item);
        }
        pending.append(item->childItems());
    }
    std::sort(labels.begin(), labels.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene({0, 0}).x() < b->mapToScene({0, 0}).x();
    });
    QStringList names;
    for (QQuickItem* label : labels) {
        names.append(label->property("text").toString());
    }
    return names;
}

struct DateFieldTest : QuickTest {};

// The date pickers' month calendar starts its weeks on the locale's first day and names months and days in
// its language: Monday in Spanish, Sunday in American English.
TEST_F(DateFieldTest, TheCalendarsWeeksStartOnTheLocalesFirstDay) {
    struct Case {
        const char* locale;
        const char* firstCell; // of March 2026, which begins on a Sunday
        const char* firstName; // of the weekday row
        const char* lastName;
        const char* month;
    };
    const Case cases[] = {
        {"es_ES", "day-2026-2-23", "lun", "dom", "marzo 2026"},
        {"en_US", "day-2026-2-22", "Sun", "Sat", "March 2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QByteArray qml =
            QByteArray("import QtQuick\nimport Tavrilon\nItem {\n  width: 420; height: 420\n"
                       "  DateField { objectName: \"field\"; localeName: \"") +
            c.locale + "\"; date: new Date(2026, 2, 10) }\n}\n";
        QQuickItem* root = host().load(qml);
        ASSERT_NE(root, nullptr) << host().errors().toStdString();
        QQuickItem* field = findItem(root, QStringLiteral("field"));
        ASSERT_NE(field, nullptr);
        clickItem(field);
        QQuickWindow* window = host().window();
        waitForFrame(window);
        waitForRest(window->contentItem());

        QQuickItem* grid = findItem(window, QStringLiteral("monthGrid"));
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible()) << "the calendar did not open";
        const QList<QQuickItem*> cells = inReadingOrder(grid, QStringLiteral("day-"));
        ASSERT_EQ(cells.size(), 42);
        EXPECT_EQ(cells.first()->objectName(), QString::fromLatin1(c.firstCell));
        QQuickItem* row = findItem(window, QStringLiteral("weekdayRow"));
        ASSERT_NE(row, nullptr);
        const QStringList names = weekdayNames(row);
        ASSERT_EQ(names.size(), 7);
        EXPECT_EQ(names.first(), QString::fromUtf8(c.firstName));
        EXPECT_EQ(names.last(), QString::fromUtf8(c.lastName));
        QQuickItem* month = findItem(window, QStringLiteral("monthTitle"));
        ASSERT_NE(month, nullptr);
        EXPECT_EQ(month->property("text").toString(), QString::fromUtf8(c.month));
        grabToPng(window, QStringLiteral("date-field-") + QString::fromLatin1(c.locale));
    }
}

// The keyboard's day in the open calendar: the cell that draws the focus ring, if exactly one does.
QString ringedDay(QQuickItem* grid) {
    QString ringed;
    int rings = 0;
    for (QQuickItem* cell : inReadingOrder(grid, QStringLiteral("day-"))) {
        QQuickItem* ring = findItem(cell, QStringLiteral("focusRing"));
        if (ring && ring->isVisible()) {
            ringed = cell->objectName();
            ++rings;
        }
    }
    return rings == 1 ? ringed : QStringLiteral("%1 rings").arg(rings);
}

// A date is picked by keyboard alone: Return on the field opens the calendar on its day, arrows move a day
// or a week, Page Up/Down a month (to the month's last day when it is shorter), Home/End to the month's ends,
// Return or Space picks and closes, Escape closes without picking; the field has the keyboard back after.
TEST_F(DateFieldTest, ADateIsPickedByKeyboard) {
    struct Case {
        const char* keys;
        QDate from;
        std::vector<Qt::Key> presses;
        QDate picked; // invalid: nothing picked
        const char* ringBeforePicking;
    };
    const Case cases[] = {
        {"Return", QDate(2026, 12, 15), {Qt::Key_Return}, QDate(2026, 12, 15), "day-2026-12-15"},
        {"Right, Space",
         QDate(2026, 12, 15),
         {Qt::Key_Right, Qt::Key_Space},
         QDate(2026, 12, 16),
         "day-2026-12-16"},
        {"Left, Left, Down",
         QDate(2026, 12, 15),
         {Qt::Key_Left, Qt::Key_Left, Qt::Key_Down, Qt::Key_Return},
         QDate(2026, 12, 20),
         "day-2026-12-20"},
        {"Up", QDate(2026, 12, 15), {Qt::Key_Up, Qt::Key_Enter}, QDate(2026, 12, 8), "day-2026-12-8"},
        {"Down into the next year",
         QDate(2026, 12, 29),
         {Qt::Key_Down, Qt::Key_Return},
         QDate(2027, 1, 5),
         "day-2027-1-5"},
        {"Page Down",
         QDate(2026, 12, 15),
         {Qt::Key_PageDown, Qt::Key_Return},
         QDate(2027, 1, 15),
         "day-2027-1-15"},
        {"Page Up twice",
         QDate(2026, 12, 15),
         {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Return},
         QDate(2026, 10, 15),
         "day-2026-10-15"},
        {"Page Down to a shorter month",
         QDate(2027, 1, 31),
         {Qt::Key_PageDown, Qt::Key_Return},
         QDate(2027, 2, 28),
         "day-2027-2-28"},
        {"Home", QDate(2026, 12, 15), {Qt::Key_Home, Qt::Key_Return}, QDate(2026, 12, 1), "day-2026-12-1"},
        {"End", QDate(2026, 12, 15), {Qt::Key_End, Qt::Key_Return}, QDate(2026, 12, 31), "day-2026-12-31"},
        {"Escape", QDate(2026, 12, 15), {Qt::Key_Right, Qt::Key_Escape}, QDate(), "day-2026-12-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const QByteArray qml =
            QByteArray("import QtQuick\nimport Tavrilon\nItem {\n  width: 420; height: 420\n"
                       "  property date pickedDay\n  property int picks: 0\n"
                       "  DateField { objectName: \"field\"; date: new Date(") +
            QByteArray::number(c.from.year()) + ", " + QByteArray::number(c.from.month() - 1) + ", " +
            QByteArray::number(c.from.day()) +
            ")\n    onPicked: day => { parent.pickedDay = day; parent.picks++ } }\n}\n";
        QQuickItem* root = host().load(qml);
        ASSERT_NE(root, nullptr) << host().errors().toStdString();
        QQuickWindow* window = host().window();
        QQuickItem* field = findItem(root, QStringLiteral("field"));
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus(Qt::TabFocusReason);
        pressKey(window, Qt::Key_Return);
        waitForFrame(window);
        QQuickItem* grid = findItem(window, QStringLiteral("monthGrid"));
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible()) << "the calendar did not open";
        EXPECT_TRUE(grid->hasActiveFocus()) << "the calendar does not have the keyboard";
        for (size_t i = 0; i + 1 < c.presses.size(); ++i) {
            pressKey(window, c.presses.at(i));
        }
        waitForFrame(window);
        EXPECT_EQ(ringedDay(grid), QString::fromLatin1(c.ringBeforePicking));
        pressKey(window, c.presses.back());
        waitForFrame(window);
        if (c.picked.isValid()) {
            EXPECT_EQ(root->property("picks").toInt(), 1);
            EXPECT_EQ(root->property("pickedDay").toDateTime().date(), c.picked);
        } else {
            EXPECT_EQ(root->property("picks").toInt(), 0);
        }
        EXPECT_FALSE(grid->isVisible()) << "the calendar stayed open";
        EXPECT_EQ(window->activeFocusItem(), field);
        EXPECT_TRUE(field->property("visualFocus").toBool()) << "the field shows no focus";
        host().clear();
    }
}

// The keyboard's day stands out on a light and on a dark desktop, on the chosen day's fill as on a plain day:
// the edge of its cell, where the ring is drawn, differs at 3:1 or more from the same edge without it.
class DateFieldFocusRingTest : public QuickTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        m_previous = QGuiApplication::palette();
        QGuiApplication::setPalette(std::string(GetParam()) == "dark" ? darkPalette() : lightPalette());
        QuickTest::SetUp();
    }
    void TearDown() override {
        QuickTest::TearDown();
        QGuiApplication::setPalette(m_previous);
    }

    QPalette m_previous;
};

// The colour drawn at the left edge of a cell, half way down.
QColor edgeOf(const QImage& picture, QQuickItem* cell) {
    const QPointF at = cell->mapToScene({1, cell->height() / 2});
    const qreal ratio = picture.devicePixelRatio();
    return picture.pixelColor(qRound(at.x() * ratio), qRound(at.y() * ratio));
}

TEST_P(DateFieldFocusRingTest, TheKeyboardsDayIsDrawn) {
    QQuickItem* root =
        host().load("import QtQuick\nimport Tavrilon\nItem {\n  width: 420; height: 420\n"
                    "  DateField { objectName: \"field\"; date: new Date(2026, 11, 15) }\n}\n");
    ASSERT_NE(root, nullptr) << host().errors().toStdString();
    QQuickWindow* window = host().window();
    // As every window of the program does.
    followDesktopPalette(*window);
    window->setColor(QGuiApplication::palette().color(QPalette::Window));
    QQuickItem* field = findItem(root, QStringLiteral("field"));
    field->forceActiveFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Return);
    waitForFrame(window);
    QQuickItem* chosen = findItem(window, QStringLiteral("day-2026-12-15"));
    QQuickItem* next = findItem(window, QStringLiteral("day-2026-12-16"));
    ASSERT_TRUE(chosen && next);
    const QImage onChosen = grabWindow(window);
    pressKey(window, Qt::Key_Right);
    waitForFrame(window);
    const QImage onNext = grabWindow(window);
    grabToPng(window, QStringLiteral("date-field-keyboard-") + QString::fromLatin1(GetParam()));

    EXPECT_GE(Design::contrastRatio(edgeOf(onChosen, chosen), edgeOf(onNext, chosen)), 3.0)
        << "no ring to see on the chosen day";
    EXPECT_GE(Design::contrastRatio(edgeOf(onNext, next), edgeOf(onChosen, next)), 3.0)
        << "no ring to see on a plain day";
}

INSTANTIATE_TEST_SUITE_P(Schemes, DateFieldFocusRingTest, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
