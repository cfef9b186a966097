#include "QuickTestSupport.h"

#include "models/DueLabel.h"

#include <QColor>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace tavril {
namespace {

using testing::QuickTest;

const QByteArray kChip = R"(
import QtQuick
import Tavrilon

DueChip {
    property QtObject design: Design
    text: "HOY"
}
)";

struct ChipCase {
    DueLabel::Urgency urgency;
    const char* tint; // the Design colour the chip takes
    double fill;      // the opacity of its capsule
};

using DueChipTest = QuickTest;

// The chip picks its colour by urgency: red, orange and blue for the three most urgent, the quiet text colour
// for the rest, and a slightly stronger capsule for the urgent ones.
TEST_F(DueChipTest, EachUrgencyHasItsColour) {
    const ChipCase cases[] = {
        {DueLabel::Urgency::Overdue, "red", 0.14},
        {DueLabel::Urgency::Today, "orange", 0.14},
        {DueLabel::Urgency::Tomorrow, "blue", 0.14},
        {DueLabel::Urgency::ThisWeek, "secondaryText", 0.12},
        {DueLabel::Urgency::Later, "secondaryText", 0.12},
    };
    for (const ChipCase& c : cases) {
        QQuickItem* chip = host().load(kChip, {{QStringLiteral("urgency"), static_cast<int>(c.urgency)}});
        ASSERT_TRUE(chip) << host().errors().toStdString();
        const QObject* design = chip->property("design").value<QObject*>();
        ASSERT_TRUE(design);
        const QColor expected = design->property(c.tint).value<QColor>();
        const QColor tint = chip->property("tint").value<QColor>();
        EXPECT_EQ(tint, expected) << "urgency " << static_cast<int>(c.urgency) << ", " << c.tint;
        EXPECT_EQ(item(QStringLiteral("dueChipText"))->property("color").value<QColor>(), tint) << c.tint;
        EXPECT_NEAR(chip->property("color").value<QColor>().alphaF(), expected.alphaF() * c.fill, 0.005)
            << "urgency " << static_cast<int>(c.urgency);
    }

    // A selected row's chip is white whatever its urgency.
    QQuickItem* chip =
        host().load(kChip, {{QStringLiteral("urgency"), static_cast<int>(DueLabel::Urgency::Overdue)},
                            {QStringLiteral("accented"), true}});
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->property("tint").value<QColor>(), QColor(Qt::white));
}

} // namespace
} // namespace tavril
