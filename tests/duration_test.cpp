// Macaulay and modified duration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "talpiren.h"
#include "support/warning_recorder.hpp"

namespace {

using talpiren::testing::WarningRecorder;
constexpr double inf = std::numeric_limits<double>::infinity();

// Flow by flow in long double: coupon at each time down to the last in (0, 1], the
// repayment with the coupon at the life.
double reference_duration(double c, double y, double life, double redemption) {
    long double pv = 0, weighted = 0;
    const long double q = 1.0L + y / 100.0L;
    for (long double t = life; t > 0; t -= 1) {
        const long double flow = (t == life ? c + redemption : c) / std::pow(q, t);
        pv += flow;
        weighted += flow * t;
    }
    return static_cast<double>(weighted / pv);
}

struct DurationCase {
    double kupon, rendite, laufzeit, rueckzahlung;
    const char* why;
};

TEST(Duration, MatchesFlowByFlowDiscounting) {
    const DurationCase cases[] = {
        {6.0, 6.0, 2.0, 100.0, "flows at 2 and at 1"},
        {6.0, 6.0, 1.5, 100.0, "flows at 1.5 and 0.5"},
        {7.0, 5.5, 10.25, 100.0, "a broken ten-year bond"},
        {0.0, 5.0, 7.5, 100.0, "zero coupon: the life itself"},
        {12.0, 30.0, 50.0, 100.0, "high coupon, high yield, long life"},
        {3.0, 0.5, 9999.0, 100.0, "just under the flow-by-flow limit"},
        {5.0, 0.001, 30000.25, 100.0, "beyond it: the closed form"},
        {5.0, 3.0, 1e9, 100.0, "a billion years: only the nearest flows count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const double d = *DURATION(c.kupon, c.rendite, c.laufzeit, c.rueckzahlung);
        const double expected = c.laufzeit > 1e6 ? reference_duration(c.kupon, c.rendite, 30000.0, 0.0)
                                                 : reference_duration(c.kupon, c.rendite, c.laufzeit,
                                                                      c.rueckzahlung);
        EXPECT_NEAR(d, expected, 1e-9 * expected);
        EXPECT_DOUBLE_EQ(*MOD_DURATION(c.kupon, c.rendite, c.laufzeit, c.rueckzahlung),
                         d / (1.0 + c.rendite / 100.0));
    }
    EXPECT_DOUBLE_EQ(*DURATION(0.0, 5.0, 7.5, 100.0), 7.5);
}

TEST(Duration, AsLongAsItsFlowsCountItIsAddedFlowByFlow) {
    // The flows beyond exp's range are exactly zero; skipping them must not change a bit.
    // At 50 % a flow vanishes beyond 710 / ln 1.5 ≈ 1751 years, so a life of 3000 years
    // and one of 1750.5 years share their last 1750 coupons.
    const double whole = *DURATION(5.0, 50.0, 3000.5, 100.0);
    long double pv = 0, weighted = 0;
    const double ln_q = std::log(1.5);
    double t = 3000.5;
    double first = (100.0 + 5.0) / std::exp(t * ln_q);
    double pv_sum = first, weighted_sum = first * t;
    t = t - 1.0;
    while (t > 1.0) {
        const double flow = 5.0 / std::exp(t * ln_q);
        pv_sum = pv_sum + flow;
        weighted_sum = flow * t + weighted_sum;
        t = t - 1.0;
    }
    const double last = 5.0 / std::exp(t * ln_q);
    pv_sum = pv_sum + last;
    weighted_sum = last * t + weighted_sum;
    (void)pv;
    (void)weighted;
    EXPECT_EQ(whole, weighted_sum / pv_sum);
}

TEST(Duration, ShortLivesWarningsAndLivesWithoutEnd) {
    WarningRecorder recorder;
    const double nan = std::nan("");
    EXPECT_EQ(*DURATION(6.0, 5.0, 0.75, 100.0), 0.75) << "one flow: its own time";
    EXPECT_EQ(*DURATION(6.0, -5.0, 1.0, 100.0), 1.0) << "no yield check for a short life";
    EXPECT_EQ(*DURATION(6.0, 5.0, -3.0, 100.0), -3.0) << "a negative life is answered as it is";
    EXPECT_DOUBLE_EQ(*MOD_DURATION(6.0, 5.0, 0.75, 100.0), 0.75 / 1.05)
        << "modified duration divides by 1 + y also for a short life";
    EXPECT_TRUE(std::isnan(*MOD_DURATION(6.0, -100.0, 0.75, 100.0)));
    EXPECT_TRUE(std::isnan(*MOD_DURATION(6.0, -250.0, 0.75, 100.0)));
    EXPECT_TRUE(recorder.take().empty());

    EXPECT_EQ(*DURATION(6.0, 0.0, 5.0, 100.0), 0.0);
    EXPECT_EQ(*MOD_DURATION(6.0, nan, 5.0, 100.0), 0.0);
    EXPECT_EQ(recorder.take().size(), 2u);

    // A life that is not finite answers NaN, silently, whatever the yield: it is checked
    // before the short-life rule (NaN and −inf fail "above one year") and before the
    // yield's warning.
    for (const double life : {inf, -inf, nan}) {
        for (const double y : {5.0, 0.0, -5.0, nan}) {
            SCOPED_TRACE(testing::Message() << "laufzeit " << life << ", rendite " << y);
            EXPECT_TRUE(std::isnan(*DURATION(6.0, y, life, 100.0)));
            EXPECT_TRUE(std::isnan(*MOD_DURATION(6.0, y, life, 100.0)));
            EXPECT_TRUE(recorder.take().empty());
        }
    }
    // Lives beyond 2^53 years, where counting down by one year no longer moves: the
    // nearest flows dominate and the duration tends to that of a perpetuity, 1 + 1/y.
    EXPECT_NEAR(*DURATION(6.0, 5.0, 1e300, 100.0), 21.0, 1e-9);
    {
        // A trillion years at a yield so small that no flow vanishes: a trillion flows at
        // 1 … n years. Reference: a million blocks of a million flows, each block's sums
        // Σ e^(−a·j) and Σ j·e^(−a·j) by their power series in a (a·B = 1e-8, so two
        // terms reach long double precision), in long double.
        const double q = 1e-12 / 100.0 + 1.0;
        const long double a = std::log(static_cast<long double>(q));
        const long double b = 1e6L, n = 1e12L;
        const long double sj = b * (b - 1) / 2, sj2 = (b - 1) * b * (2 * b - 1) / 6;
        const long double g0 = b - a * sj + a * a / 2 * sj2;
        const long double g1 = sj - a * sj2 + a * a / 2 * sj * sj;
        long double pv = 0, weighted = 0;
        for (long double t0 = 1; t0 < n; t0 += b) {
            const long double v0 = std::exp(-a * t0);
            pv += 6.0L * v0 * g0;
            weighted += 6.0L * v0 * (t0 * g0 + g1);
        }
        const long double repaid = 100.0L * std::exp(-a * n);
        const double expected = static_cast<double>((weighted + repaid * n) / (pv + repaid));
        EXPECT_NEAR(*DURATION(6.0, 1e-12, 1e12, 100.0), expected, 1e-9 * expected);
    }
    EXPECT_TRUE(recorder.take().empty());
}

}  // namespace
