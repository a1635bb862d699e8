// The laufzeit of a bond from its settlement and maturity dates (spreadsheet serials).
// Serials of the dates below: days since 30 December 1899, as Python's
// (date(y, m, d) - date(1899, 12, 30)).days counts them; each expected value is the rule
// worked by hand: whole years from the next coupon to maturity, plus days to the next
// coupon over the days of the current period.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bonds/remaining_life.hpp"

namespace {

using talpiren::bonds::remaining_life;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct LifeCase {
    double settlement, maturity, expected;
    const char* why;
};

TEST(RemainingLife, FollowsTheCouponCalendar) {
    const LifeCase cases[] = {
        {46373, 48033, 4.0 + 199.0 / 365.0,
         "2026-12-17 to 2031-07-04: 199 of 365 days to 2027-07-04, then 4 years"},
        {46372, 47557, 3.0 + 89.0 / 365.0,
         "2026-12-16 to 2030-03-15: 89 of 365 days to 2027-03-15, then 3 years"},
        {46402, 46446, 44.0 / 365.0,
         "2027-01-15 to 2027-02-28: the last coupon, 44 of the 365 days from 2026-02-28"},
        {46539, 47177, 1.0 + 273.0 / 366.0,
         "2027-06-01 to 2029-02-28, end of month: next coupon 2028-02-29, period from "
         "2027-02-28 of 366 days"},
        {46174, 46812, 1.0 + 272.0 / 365.0,
         "2026-06-01 to 2028-02-29: next coupon 2027-02-28, 272 of the 365 days from "
         "2026-02-28"},
        {46447, 46811, 364.0 / 365.0,
         "2027-03-01 to 2028-02-28, not the month's end in a leap year: coupons on the "
         "28th, 364 of 365 days"},
        {61, 425, 364.0 / 365.0,
         "1900-03-01, the first date, to 1901-02-28: period from 1900-02-28, 1900 no "
         "leap year"},
        {46207, 48033, 5.0, "2026-07-04, a coupon date: five whole years"},
        {46812, 48273, 4.0, "2028-02-29 to 2032-02-29: on a coupon date"},
        {46446, 46811, 1.0, "2027-02-28 to 2028-02-28: on a coupon date"},
        {45351, 45716, 1.0, "2024-02-29 to 2025-02-28, end of month: on a coupon date"},
        {44985, 45351, 1.0, "2023-02-28 to 2024-02-29, end of month: on a coupon date"},
        {2958100, 2958465, 1.0, "9998-12-31 to 9999-12-31, the last date: one year"},
        {46373.9, 48033.5, 4.0 + 199.0 / 365.0, "a time of day is ignored"},
        {48033, 48033, 0.0, "settlement on maturity: nothing left to run"},
        {48033.2, 48033.7, 0.0, "the same day at different times"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.why << ": settlement " << c.settlement
                                        << ", maturity " << c.maturity);
        EXPECT_EQ(remaining_life(c.settlement, c.maturity), c.expected);
    }
    // The example of the README: a price needs exactly this double.
    EXPECT_EQ(remaining_life(46373, 48033), 4.545205479452055);
}

TEST(RemainingLife, AnswersNaNWithoutTwoDatesInOrder) {
    const LifeCase cases[] = {
        {48034, 48033, 0, "settlement a day after maturity"},
        {60, 48033, 0, "1900-02-28, before 1900-03-01"},
        {60.999, 48033, 0, "a time of day on 1900-02-28"},
        {46373, 2958466, 0, "after 9999-12-31"},
        {-1, 48033, 0, "a negative serial"},
        {nan, 48033, 0, "settlement not a number"},
        {46373, nan, 0, "maturity not a number"},
        {46373, inf, 0, "maturity infinite"},
        {-inf, 48033, 0, "settlement minus infinity"},
        {1e300, 1e300, 0, "far beyond the last date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.why << ": settlement " << c.settlement
                                        << ", maturity " << c.maturity);
        EXPECT_TRUE(std::isnan(remaining_life(c.settlement, c.maturity)));
    }
    EXPECT_EQ(remaining_life(61, 61), 0.0) << "the first date is in range";
    EXPECT_EQ(remaining_life(2958465, 2958465), 0.0) << "the last date is in range";
}

// Walking settlement towards maturity one day at a time: the life shrinks at every step
// by one day of a period (1/365 or 1/366 of a year), and passes every whole number down
// to 0 exactly once, on the coupon dates.
TEST(RemainingLife, ShrinksDayByDayAndIsWholeOnceAYear) {
    const double maturities[] = {
        48033,  // 2031-07-04
        47177,  // 2029-02-28, end of month
        48273,  // 2032-02-29
        48579,  // 2032-12-31
        47938,  // 2031-03-31
    };
    for (double maturity : maturities) {
        double before = remaining_life(maturity - 3653, maturity);
        double next_whole = std::ceil(before) - 1.0;  // the first whole number below
        for (double s = maturity - 3652; s <= maturity; ++s) {
            const double life = remaining_life(s, maturity);
            SCOPED_TRACE(testing::Message() << "maturity " << maturity << ", settlement " << s
                                            << ": life " << life << " after " << before);
            // Rounding of lives near 10 is a few 1e-15.
            ASSERT_GE(before - life, 1.0 / 366.0 - 1e-12);
            ASSERT_LE(before - life, 1.0 / 365.0 + 1e-12);
            if (life <= next_whole) {
                ASSERT_EQ(life, next_whole) << "a whole number of years skipped";
                next_whole -= 1.0;
            }
            before = life;
        }
        EXPECT_EQ(next_whole, -1.0) << "maturity " << maturity << ": the walk ends at 0";
    }
}

}  // namespace
