// Clean price and accrued interest.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "support/bond_reference.hpp"
#include "talpiren.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct AccruedCase {
    double kupon, laufzeit, expected;
    const char* why;
};

// The accrued part is the coupon times one less the life's fraction, which keeps its sign: 6 · (1
// − 0.25) = 4.5 for 2.25 years, but 6 · (1 + 0.25) = 7.5 for −0.25. A fraction of zero gives 0,
// not the full 6.
TEST(AccruedInterest, FollowsTheFractionOfTheYearLeft) {
    const AccruedCase cases[] = {
        {6.0, 2.25, 4.5, "a quarter year to the next coupon: three quarters accrued"},
        {6.0, 3.0, 0.0, "whole years: nothing accrued, not a full coupon"},
        {6.0, 0.5, 3.0, "a life under a year"},
        {6.0, -0.25, 7.5, "a negative life keeps a negative fraction: more than a coupon"},
        {6.0, -2.0, 0.0, "a negative whole number of years"},
        {6.0, inf, 0.0, "an infinite life has no fraction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Exact equality is fair because these coupons and fractions have exact binary forms, so
        // nothing is rounded.
        EXPECT_EQ(*STUECKZINS(c.kupon, c.laufzeit), c.expected);
    }
}

TEST(CleanPrice, MatchesFlowByFlowDiscountingOverAGrid) {
    // The fixed seed repeats the same bonds on every run with a given standard library. The yields
    // stay well above −100 %, where the logarithm would fail.
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> yield(-5.0, 40.0), coupon(0.0, 12.0),
        life(0.0, 50.0), redemption(50.0, 150.0);
    for (int i = 0; i < 2000; ++i) {
        const double y = yield(rng), c = coupon(rng), redeem = redemption(rng);
        // Every fourth bond on a coupon date.
        const double l = i % 4 == 0 ? std::floor(life(rng)) : life(rng);
        // Each bond is priced under both conventions, with the same flag choosing the export and
        // the matching reference.
        for (bool aibd : {true, false}) {
            const double price = aibd ? *AIBD_KURS(y, c, l, redeem) : *MOOS_KURS(y, c, l, redeem);
            const double expected =
                static_cast<double>(talpiren::testing::reference_clean_price(aibd, y, c, l, redeem));
            // Each power exp(N·ln q) carries a relative error of about N·|ln q|·eps from the
            // rounding of ln q, a few parts in 1e14 at most here.
            EXPECT_NEAR(price, expected, 2e-13 * std::fabs(expected) + 1e-13)
                << (aibd ? "AIBD" : "MOOS") << " y=" << y << " c=" << c << " l=" << l
                << " r=" << redeem;
        }
    }
}

// One bond with its price under each convention; NaN in a column means that the function must
// answer NaN.
struct PriceCase {
    double rendite, kupon, laufzeit, rueckzahlung, aibd, moos;
    const char* why;
};

TEST(CleanPrice, KnownCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The columns part only where a broken period is discounted at a yield other than zero: for
    // half a year at 5 % the compound factor is exp(0.5 · ln 1.05), about 1.0247, and the simple
    // one 1 + 0.5 · 0.05 = 1.025.
    const PriceCase cases[] = {
        {6.0, 6.0, 5.0, 100.0, 100.0, 100.0, "at a yield equal to the coupon a bond is at par"},
        {0.0, 6.0, 5.0, 100.0, 130.0, 130.0, "at 0 % the flows are undiscounted: 100 + 5 · 6"},
        {0.0, 6.0, 5.25, 100.0, 131.5, 131.5, "at 0 %: 100 + 6 · 6 less 4.5 accrued"},
        {0.0, 0.0, 10.0, 100.0, 100.0, 100.0, "a zero-coupon bond at 0 %"},
        {5.0, 6.0, 0.5, 100.0, 106.0 / std::exp(0.5 * std::log(1.05)) - 3.0, 106.0 / 1.025 - 3.0,
         "under a year: repayment and coupon over the broken period"},
        {-100.0, 6.0, 5.25, 100.0, nan, nan, "a yield of −100 % has no logarithm"},
        {-150.0, 6.0, 5.0, 100.0, nan, nan, "nor has one below −100 %"},
        {400.0, 6.0, -0.25, 100.0, 106.0 / std::exp(-0.25 * std::log(5.0)) - 7.5, nan,
         "simple discount 1 + 4 · (−0.25) is zero: no MOOS price"},
        {5.0, 6.0, inf, 100.0, 120.0, 120.0, "an infinite life is a perpetuity, 6 / 0.05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const double aibd = *AIBD_KURS(c.rendite, c.kupon, c.laufzeit, c.rueckzahlung);
        const double moos = *MOOS_KURS(c.rendite, c.kupon, c.laufzeit, c.rueckzahlung);
        // NaN fails every comparison, EXPECT_NEAR included, so it needs a check of its own.
        if (std::isnan(c.aibd)) {
            EXPECT_TRUE(std::isnan(aibd)) << aibd;
        } else {
            EXPECT_NEAR(aibd, c.aibd, 1e-12 * std::fabs(c.aibd));
        }
        if (std::isnan(c.moos)) {
            EXPECT_TRUE(std::isnan(moos)) << moos;
        } else {
            EXPECT_NEAR(moos, c.moos, 1e-12 * std::fabs(c.moos));
        }
    }
}

// With yield and coupon both 6 %, the bond is worth 106 at its next coupon, half a year away.
// Compound discounting gives 106 / 1.06^0.5 − 3, about 99.956, and simple discounting 106 / 1.03 −
// 3, about 99.913: both just under par, in that order.
TEST(CleanPrice, CompoundBrokenPeriodPricesAboveSimple) {
    const double aibd = *AIBD_KURS(6.0, 6.0, 5.5, 100.0);
    const double moos = *MOOS_KURS(6.0, 6.0, 5.5, 100.0);
    EXPECT_GT(aibd, moos);
    EXPECT_LT(aibd, 100.0);
    EXPECT_GT(moos, 99.8);
    // Whole years leave no broken period, so the prices must be equal to the last bit; the yield
    // of 4.5 % keeps them away from par, where agreement would prove less.
    for (double l : {1.0, 2.0, 7.0, 30.0}) {
        EXPECT_EQ(*AIBD_KURS(4.5, 6.0, l, 100.0), *MOOS_KURS(4.5, 6.0, l, 100.0))
            << "on a coupon date the conventions agree";
    }
}

}  // namespace
