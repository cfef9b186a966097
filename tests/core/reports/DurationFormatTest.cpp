/*
 * Checks the texts made from a number of seconds and from a fraction of a whole. Clock and short
 * texts cut fractions off, while percentages round. Negative, not-a-number and infinite inputs are
 * covered because a careless conversion from double to integer is undefined for some of them.
 */
#include "reports/DurationFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace DurationFormat = tavril::DurationFormat;

namespace {

struct DurationCase {
    double seconds;
    const char* clockWithSeconds;
    const char* clockWithoutSeconds;
    const char* shortText;
};

} // namespace

TEST(DurationFormatTest, ClockAndShortTextsDropFractionsAndNeverGoNegative) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Cutting instead of rounding keeps 59.99 s at "59 s". The short text drops seconds from one
    // minute on and leaves out zero minutes, so 3659 s is "1 h" while 3660 s is "1 h 01 min", with
    // minutes padded to two digits.
    const DurationCase cases[] = {
        {0, "0:00:00", "0:00", "0 s"},
        {-5, "0:00:00", "0:00", "0 s"},
        {nan, "0:00:00", "0:00", "0 s"},
        {29.9, "0:00:29", "0:00", "29 s"},
        {59.9, "0:00:59", "0:00", "59 s"},
        {59.99, "0:00:59", "0:00", "59 s"},
        {60, "0:01:00", "0:01", "1 min"},
        {307, "0:05:07", "0:05", "5 min"},
        {3599, "0:59:59", "0:59", "59 min"},
        {3600, "1:00:00", "1:00", "1 h"},
        {3659, "1:00:59", "1:00", "1 h"},
        {3660, "1:01:00", "1:01", "1 h 01 min"},
        {5400, "1:30:00", "1:30", "1 h 30 min"},
        {7325, "2:02:05", "2:02", "2 h 02 min"},
        {90000, "25:00:00", "25:00", "25 h"},
        {97200, "27:00:00", "27:00", "27 h"},
        {360000 + 125, "100:02:05", "100:02", "100 h 02 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(DurationFormat::clock(c.seconds, true), QString::fromUtf8(c.clockWithSeconds));
        EXPECT_EQ(DurationFormat::clock(c.seconds, false), QString::fromUtf8(c.clockWithoutSeconds));
        EXPECT_EQ(DurationFormat::shortText(c.seconds), QString::fromUtf8(c.shortText));
    }
}

TEST(DurationFormatTest, InfiniteDurationsGiveATextInsteadOfUndefinedBehaviour) {
    EXPECT_EQ(DurationFormat::clock(-std::numeric_limits<double>::infinity(), true), "0:00:00");
    // The exact text for positive infinity is left open; it just has to exist.
    EXPECT_FALSE(DurationFormat::clock(std::numeric_limits<double>::infinity(), true).isEmpty());
}

TEST(DurationFormatTest, PercentRoundsHalvesAwayFromZeroAndMarksTinySharesAsBelowOne) {
    // 12.5 becomes 13 and -12.5 becomes -13. Shares above zero and below 0.01 read "<1%", even
    // 0.005, which would otherwise round to 1. A tiny negative share gives "0%" with no minus
    // sign.
    const std::pair<double, const char*> cases[] = {
        {0, "0%"},      {0.004, "<1%"}, {0.005, "<1%"},   {0.0099, "<1%"}, {0.01, "1%"},
        {0.125, "13%"}, {0.335, "34%"}, {0.994, "99%"},   {0.995, "100%"}, {1, "100%"},
        {1.5, "150%"},  {-0.004, "0%"}, {-0.125, "-13%"},
    };
    for (const auto& [fraction, text] : cases) {
        SCOPED_TRACE(fraction);
        EXPECT_EQ(DurationFormat::percent(fraction), QString::fromUtf8(text));
    }
    EXPECT_EQ(DurationFormat::percent(std::numeric_limits<double>::quiet_NaN()), "0%");
}
