#include "QtPrinters.h"
#include "QuickTestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
