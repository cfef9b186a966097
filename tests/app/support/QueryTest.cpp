#include "support/Query.h"

#include "core/QtPrinters.h"

#include <QRectF>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace tavril {
namespace {

TEST(QueryTest, AnswersWhileWhatItAsksLivesAndAsNeverSetOnceItIsGone) {
    // Unset: the value of nothing.
    EXPECT_FALSE(Query<bool>()());
    EXPECT_EQ(Query<QRectF>()(), QRectF());

    // Without an object behind it: asked for as long as it is held.
    int asked = 0;
    const Query<int> free([&asked] { return ++asked; });
    EXPECT_EQ(free(), 1);
    EXPECT_EQ(free(), 2);

    // With one: asked while it lives, in either form, and copies keep to the same object.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(250);
    const QRectF place(700, 0, 40, 24);
    const Query<QRectF> anchor(timer.get(), [place] { return place; });
    const Query<int> interval(timer.get(), &QTimer::interval);
    const Query<QRectF> copied = anchor;
    EXPECT_EQ(anchor(), place);
    EXPECT_EQ(copied(), place);
    EXPECT_EQ(interval(), 250);

    // Gone: nothing is asked any more, and every answer is that of an unset question.
    timer.reset();
    EXPECT_EQ(anchor(), QRectF());
    EXPECT_EQ(copied(), QRectF());
    EXPECT_EQ(interval(), 0);
}

} // namespace
} // namespace tavril
