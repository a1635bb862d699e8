// The yield from a clean price: the false-position iteration where it meets its
// tolerance, the bracketed search to machine precision where it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>

#include "bonds/yield_iteration.hpp"
#include "numeric/elementary.hpp"
#include "talpiren.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

double price(bool aibd, double y, double c, double l, double r) {
    return aibd ? *AIBD_KURS(y, c, l, r) : *MOOS_KURS(y, c, l, r);
}
double yield(bool aibd, double p, double c, double l, double r) {
    return aibd ? *AIBD_RENDITE(p, c, l, r) : *MOOS_RENDITE(p, c, l, r);
}

// The false-position iteration written out on its own, pass by pass, to tell the cases
// it settles (whose answer must be its accepted trial, bit for bit) from those it gives
// up on. Its powers are the library's, exp(x·ln q) with the library's own correctly
// rounded exp and ln, as the iteration's are.
struct Specified {
    double rendite;
    bool converged;
};
Specified false_position(bool aibd, double kurs, double kupon, double laufzeit, double rueck) {
    const double n = std::trunc(laufzeit), f = laufzeit - n;
    const bool broken = f < 0.0 || f > 0.0;
    const double dirty = kurs + (broken ? kupon - f * kupon : 0.0);
    auto gap = [&](double r) {
        const double q = r / 100.0 + 1.0;
        const double lq = q > 0.0 ? talpiren::numeric::log_correctly_rounded(q) : nan;
        auto exp = talpiren::numeric::exp_correctly_rounded;
        const double annuity = q - 1.0 == 0.0 ? n : (1.0 - exp(-n * lq)) / (q - 1.0);
        const double value = rueck / exp(n * lq) + kupon * annuity;
        if (!broken) return kurs - value;
        const double discount = aibd ? exp(f * lq) : (r / 100.0) * f + 1.0;
        return dirty - (value + kupon) / discount;
    };
    const double g1 = gap(1.0);
    double r = 110.0;
    for (int steps = 1;; ++steps) {
        const double g = gap(r);
        if (std::fabs(g) < 0.00001) return {r, true};
        r = (-g1 / (g - g1)) * (r - 1.0) + 1.0;
        if (r > 100.0 || steps > 50) return {r, false};
    }
}

TEST(Yield, ParBondOnACouponDateYieldsItsCoupon) {
    for (bool aibd : {true, false}) {
        const double y = yield(aibd, 100.0, 6.0, 5.0, 100.0);
        EXPECT_NEAR(y, 6.0, 1e-5);
        EXPECT_NEAR(price(aibd, y, 6.0, 5.0, 100.0), 100.0, 0.00001);
    }
    EXPECT_EQ(*AIBD_RENDITE(100.0, 6.0, 5.0, 100.0), *MOOS_RENDITE(100.0, 6.0, 5.0, 100.0));
}

TEST(Yield, ConventionsDifferOnABrokenPeriodAndEachPricesBack) {
    const double a = *AIBD_RENDITE(98.5, 7.0, 3.25, 100.0);
    const double m = *MOOS_RENDITE(98.5, 7.0, 3.25, 100.0);
    EXPECT_NE(a, m);
    EXPECT_NEAR(*AIBD_KURS(a, 7.0, 3.25, 100.0), 98.5, 0.00001);
    EXPECT_NEAR(*MOOS_KURS(m, 7.0, 3.25, 100.0), 98.5, 0.00001);
}

struct SolvedCase {
    bool aibd;
    double kurs, kupon, laufzeit, rueckzahlung, expected, tolerance;
    const char* why;
};

TEST(Yield, KnownYields) {
    const SolvedCase cases[] = {
        {true, 50.0, 0.0, 10.0, 100.0, 100.0 * (std::pow(2.0, 0.1) - 1.0), 1e-4,
         "zero-coupon: (1 + r)^10 = 2"},
        {true, 15.0, 5.0, 5.0, 100.0, 66.0, 0.5,
         "the first chord step lands above 100 %: the true yield, about 66 %, not 102"},
        {true, 100.0 / std::pow(1.132, 30.0), 0.0, 30.0, 100.0, 13.2, 1e-9,
         "30-year zero-coupon at 13.2 %: not a moved trial above 100 %"},
        {true, 130.0, 6.0, 5.0, 100.0, 0.0, 1e-6, "undiscounted flows: a yield of 0 %"},
        {true, 120.0, 6.0, inf, 100.0, 5.0, 1e-6, "a perpetuity: coupon over price"},
        {true, 1000.0, 6.0, 0.5, 100.0, 100.0 * (std::pow(106.0 / 1003.0, 2.0) - 1.0), 1e-9,
         "compounding makes any price reachable close enough to −100 %"},
        {false, 1000.0, 6.0, 0.5, 100.0, nan, 0.0,
         "simple discounting caps the MOOS price at 106 / 0.5 − 3: no yield"},
        {true, -5.0, 6.0, 5.0, 100.0, nan, 0.0, "positive flows have no negative price"},
        {true, nan, 6.0, 5.0, 100.0, nan, 0.0, "a price that is not a number"},
        {false, 98.5, nan, 3.25, 100.0, nan, 0.0, "a coupon that is not a number"},
        {true, 100.0, 6.0, 0.0, 100.0, nan, 0.0,
         "maturing today: worth 100 at every yield, so no yield (not the first trial, 110)"},
        {false, 100.0, 6.0, 0.0, 100.0, nan, 0.0, "the same under MOOS"},
        {true, 98.5, 6.0, -0.0, 100.0, nan, 0.0, "minus zero is a life of 0 as well"},
        {true, 99.99, 6.0, 0.01, 100.0, 100.0 * (std::pow(106.0 / 105.93, 100.0) - 1.0), 2e-3,
         "3.65 days left: (100 + 6) / q^0.01 = 105.93, the price within 0.00001"},
        {false, 99.99, 6.0, 0.01, 100.0, (106.0 / 105.93 - 1.0) * 100.0 / 0.01, 2e-3,
         "the same under MOOS: (100 + 6) / (1 + r·0.01) = 105.93"},
        {false, 50.0, 6.0, -0.5, 100.0, nan, 0.0,
         "the gap changes sign across the pole of the simple discount 1 − 0.5·r at 200 %: "
         "no root, although a search closes in on 199.99999999999989"},
        {true, 1e-200, 0.0, 1.0, 100.0, 1e204, 1e204 * 1e-12,
         "100 in a year for 1e-200: 1 + r = 1e202, found by the upward probes"},
        {true, 1e-220, 0.0, 1.0, 100.0, 1e224, 1e224 * 1e-12,
         "1 + r = 1e222, near the top of the probes' reach (ln q = ln 1.01 + 512)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.why << ": " << (c.aibd ? "AIBD" : "MOOS")
                                          << " kurs " << c.kurs << ", kupon " << c.kupon
                                          << ", laufzeit " << c.laufzeit << ", rueckzahlung "
                                          << c.rueckzahlung);
        const double y = yield(c.aibd, c.kurs, c.kupon, c.laufzeit, c.rueckzahlung);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(y)) << y;
        } else {
            EXPECT_NEAR(y, c.expected, c.tolerance);
        }
    }
}

// Over realistic bonds: where the false-position iteration settles, its accepted trial
// is the answer, bit for bit; where it gives up, the answer reproduces the price to
// machine precision: no neighbouring double prices closer.
TEST(Yield, SettledIterationsAnswerTheirTrialOthersReproduceThePrice) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> yields(0.0, 30.0), coupons(0.0, 12.0), lives(0.05, 40.0);
    int settled = 0, bracketed = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool aibd = i % 2 == 0;
        const double true_yield = yields(rng), c = coupons(rng);
        const double l = i % 5 == 0 ? std::ceil(lives(rng)) : lives(rng);
        const double p = price(aibd, true_yield, c, l, 100.0);
        const Specified s = false_position(aibd, p, c, l, 100.0);
        const double y = yield(aibd, p, c, l, 100.0);
        SCOPED_TRACE(testing::Message() << (aibd ? "AIBD" : "MOOS") << " p=" << p << " c=" << c
                                        << " l=" << l << " y*=" << true_yield);
        if (s.converged) {
            ++settled;
            EXPECT_EQ(y, s.rendite);
        } else {
            ++bracketed;
            ASSERT_FALSE(std::isnan(y));
            const double miss = std::fabs(price(aibd, y, c, l, 100.0) - p);
            const double below = std::fabs(price(aibd, std::nextafter(y, -inf), c, l, 100.0) - p);
            const double above = std::fabs(price(aibd, std::nextafter(y, inf), c, l, 100.0) - p);
            // As close as a neighbouring double, up to the rounding noise of the price
            // formula itself: a few ulp of its largest terms (the repayment, the coupons).
            const double noise = 8.0 * std::numeric_limits<double>::epsilon() * (p + c + 100.0);
            EXPECT_LE(miss, std::fmin(below, above) + noise);
            EXPECT_NEAR(y, true_yield, 1e-9 * (1.0 + true_yield));
        }
    }
    // The sample exercises both paths.
    EXPECT_GT(settled, 100);
    EXPECT_GT(bracketed, 100);
}

// Whether y reprices the bond: within the iteration's tolerance of 0.00001 or a share of
// 1e-9 of the amounts, the promise of the search on ordinary yields; or, where doubles
// cannot write a yield that close, as closely as they allow: the market price lies
// between the model prices at y and at a neighbouring double yield, and y is the closer
// of the two (up to the rounding of the price formula, a few ulp of the amounts). Below
// the lowest double yield lies −100 %, which has no price.
enum class Fit { none, tolerance, neighbours };
Fit fit(bool aibd, double y, double p, double c, double l, double r) {
    if (std::isnan(y)) {
        return Fit::none;
    }
    const double at = price(aibd, y, c, l, r);
    const double amounts = std::fabs(p) + std::fabs(c) + std::fabs(r);
    if (std::fabs(at - p) < std::fmax(0.00001, 1e-9 * amounts)) {
        return Fit::tolerance;
    }
    const double noise = 16.0 * std::numeric_limits<double>::epsilon() * amounts;
    for (const double next : {std::nextafter(y, -inf), std::nextafter(y, inf)}) {
        const double there = price(aibd, next, c, l, r);
        const bool between = p >= std::fmin(at, there) - noise && p <= std::fmax(at, there) + noise;
        if (between && std::fabs(at - p) <= std::fabs(there - p) + noise) {
            return Fit::neighbours;
        }
    }
    return Fit::none;
}

testing::AssertionResult reprices(bool aibd, double y, double p, double c, double l,
                                  double r) {
    if (fit(aibd, y, p, c, l, r) != Fit::none) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << std::setprecision(17) << "yield " << y << " prices " << price(aibd, y, c, l, r)
           << " against " << p << "; its neighbours " << price(aibd, std::nextafter(y, -inf), c, l, r)
           << " and " << price(aibd, std::nextafter(y, inf), c, l, r);
}

// Rich prices for bonds a few days from their last coupon have yields within a hair of
// −100 %: a yield factor q of 3e-12 or less, where neighbouring double yields lie a
// relative 1e-4 or more apart in q and so in price. Where any double yield prices the
// bond above the market price (the model price rises without bound as q falls), the
// answer is the double closest to the root, not NaN. The two named cases were found by
// a random search of this class; the sample is that class: prices 100 to 400,
// redemptions 50 to 110, lives under 0.1 year, coupons up to 15.
TEST(Yield, ReachesYieldsJustAboveMinus100Percent) {
    struct Case {
        double p, c, l, r;
    };
    const Case found[] = {
        {138.32798868174757, 12.918370527271316, 0.012919410593785288, 94.31087281393282},
        {188.0586751464261, 13.930548584808951, 0.033944, 82.64757078253228},
    };
    for (const Case& x : found) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "AIBD p=" << x.p << " c="
                                        << x.c << " l=" << x.l << " r=" << x.r);
        const double y = yield(true, x.p, x.c, x.l, x.r);
        EXPECT_LT(y, -99.9999999);
        EXPECT_TRUE(reprices(true, y, x.p, x.c, x.l, x.r));
    }
    // The pre-tax yield grosses up the same yield: with the running yield cy = c / p · 100,
    // (y − cy) / (1 − s/100) + cy, here about −154 %.
    const Case& t = found[1];
    const double s = 33.526599424264546;
    const double plain = *AIBD_RENDITE(t.p, t.c, t.l, t.r);
    const double cy = t.c / t.p * 100.0;
    EXPECT_NEAR(*AIBD_VOR_STEUERN(t.p, t.c, t.l, t.r, s), (plain - cy) / (1.0 - s / 100.0) + cy,
                1e-9);

    std::mt19937_64 rng(20261217);
    std::uniform_real_distribution<double> prices(100.0, 400.0), redemptions(50.0, 110.0),
        lives(0.0, 0.1), coupons(0.0, 15.0);
    const double lowest_yield = std::nextafter(-100.0, 0.0);
    int resolution_limited = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool aibd = i % 2 == 0;
        const double p = prices(rng), r = redemptions(rng), l = lives(rng), c = coupons(rng);
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << (aibd ? "AIBD" : "MOOS")
                                        << " p=" << p << " c=" << c << " l=" << l << " r=" << r);
        const double y = yield(aibd, p, c, l, r);
        if (!(price(aibd, lowest_yield, c, l, r) > p)) {
            // No double yield prices the bond as high as the market: no yield at all.
            EXPECT_TRUE(std::isnan(y)) << y;
            continue;
        }
        EXPECT_TRUE(reprices(aibd, y, p, c, l, r));
        resolution_limited += fit(aibd, y, p, c, l, r) == Fit::neighbours ? 1 : 0;
    }
    // The sample holds the class it is meant to test: yields no double writes closely
    // enough to meet the tolerance.
    EXPECT_GT(resolution_limited, 20);
}

TEST(YieldIteration, CountsItsPassesAndLeavesTheAnswerInTheRecord) {
    using namespace talpiren::bonds;
    BondWork work{};
    YIELD_ITERATION(work, Convention::aibd, 15.0, 5.0, 5.0, 100.0);
    EXPECT_EQ(work.steps, 1) << "the first chord step leaves 100 % behind";
    EXPECT_NEAR(work.rendite, 66.0, 0.5);
    EXPECT_EQ(work.dirty_price, 15.0);
    YIELD_ITERATION(work, Convention::moos, 98.5, 7.0, 3.25, 100.0);
    EXPECT_EQ(work.whole_years, 3.0);
    EXPECT_EQ(work.fraction, 0.25);
    EXPECT_EQ(work.accrued, 7.0 - 0.25 * 7.0);
    EXPECT_EQ(work.dirty_price, 98.5 + 5.25);
    EXPECT_LT(std::fabs(work.gap), price_gap_tolerance);
    EXPECT_EQ(work.rendite, *MOOS_RENDITE(98.5, 7.0, 3.25, 100.0));
}

}  // namespace
