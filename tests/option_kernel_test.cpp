// The option kernel: which inputs it rejects, how it reads units, and what it leaves in
// the work record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/option_reference.hpp"
#include "options/option_kernel.hpp"

namespace {

using talpiren::options::OPTION_KERNEL;
using talpiren::options::OptionWork;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct RejectCase {
    double spot, strike, expiry, rate, volatility;
    const char* why;
};

TEST(OptionKernel, RejectsInputsThatAreNotAllPositiveAndTouchesNothingElse) {
    const RejectCase cases[] = {
        {0.0, 100.0, 90.0, 5.0, 20.0, "spot 0"},
        {100.0, 0.0, 90.0, 5.0, 20.0, "strike 0"},
        {100.0, 100.0, 0.0, 5.0, 20.0, "expiry 0"},
        {100.0, 100.0, 90.0, 0.0, 20.0, "a rate of 0 is rejected, not priced undiscounted"},
        {100.0, 100.0, 90.0, 5.0, 0.0, "volatility 0"},
        {-100.0, 100.0, 90.0, 5.0, 20.0, "negative spot"},
        {100.0, 100.0, 90.0, -5.0, 20.0, "negative rate"},
        {100.0, 100.0, -90.0, 5.0, 20.0, "negative expiry"},
        {nan, 100.0, 90.0, 5.0, 20.0, "NaN spot fails the positivity test"},
        {100.0, nan, 90.0, 5.0, 20.0, "NaN strike"},
        {100.0, 100.0, nan, 5.0, 20.0, "NaN expiry"},
        {100.0, 100.0, 90.0, nan, 20.0, "NaN rate"},
        {100.0, 100.0, 90.0, 5.0, nan, "NaN volatility"},
        {100.0, 100.0, 90.0, 5.0, -inf, "volatility −inf"},
    };
    for (const auto& c : cases) {
        const talpiren::testing::OptionInputs inputs{c.spot, c.strike, c.expiry, c.rate,
                                                     c.volatility, 2.0, 30.0};
        SCOPED_TRACE(::testing::Message() << c.why << ": " << inputs);
        OptionWork w;
        std::memset(&w, 0x5A, sizeof w);  // a sentinel in every field
        OptionWork before;
        std::memcpy(&before, &w, sizeof w);
        double expiry = c.expiry, rate = c.rate, volatility = c.volatility, dividend_time = 30.0;
        OPTION_KERNEL(w, c.spot, c.strike, expiry, rate, volatility, 2.0, dividend_time);
        EXPECT_TRUE(w.error_flag);
        before.error_flag = true;
        EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0) << "no other field is written";
        // Nothing is normalized: the copies keep the host's units.
        EXPECT_TRUE(std::memcmp(&expiry, &c.expiry, sizeof expiry) == 0);
        EXPECT_TRUE(std::memcmp(&rate, &c.rate, sizeof rate) == 0);
        EXPECT_TRUE(std::memcmp(&volatility, &c.volatility, sizeof volatility) == 0);
        EXPECT_EQ(dividend_time, 30.0);
    }
}

struct NormalizeCase {
    double expiry, rate, volatility, dividend_time;
    double years, fraction_rate, fraction_volatility, dividend_years;
    const char* why;
};

TEST(OptionKernel, NormalizesDaysAndPercentAtTheirThresholds) {
    const NormalizeCase cases[] = {
        {90.0, 5.0, 20.0, 30.0, 90.0 / 365.0, 0.05, 0.2, 30.0 / 365.0, "days and percent"},
        {0.5, 0.05, 0.2, 0.25, 0.5, 0.05, 0.2, 0.25, "years and fractions stay"},
        {1.0, 1.0, 1.0, 1.0, 1.0 / 365.0, 1.0, 1.0, 1.0 / 365.0,
         "a time of exactly 1 is one day; a rate or volatility of exactly 1 is 100 %"},
        {0.9999, 1.0000001, 1.0000001, 0.9999, 0.9999, 1.0000001 / 100.0, 1.0000001 / 100.0,
         0.9999, "just below 1 is years; just above 1 is percent"},
        {365.0, 100.0, 100.0, -10.0, 1.0, 1.0, 1.0, -10.0,
         "365 days is a year; 100 percent is 1; a negative dividend time is kept"},
    };
    for (const auto& c : cases) {
        const talpiren::testing::OptionInputs inputs{100.0, 100.0, c.expiry, c.rate, c.volatility,
                                                     2.0, c.dividend_time};
        SCOPED_TRACE(::testing::Message() << c.why << ": " << inputs);
        OptionWork w{};
        double expiry = c.expiry, rate = c.rate, volatility = c.volatility,
               dividend_time = c.dividend_time;
        OPTION_KERNEL(w, 100.0, 100.0, expiry, rate, volatility, 2.0, dividend_time);
        EXPECT_FALSE(w.error_flag);
        EXPECT_EQ(expiry, c.years);
        EXPECT_EQ(rate, c.fraction_rate);
        EXPECT_EQ(volatility, c.fraction_volatility);
        EXPECT_EQ(dividend_time, c.dividend_years);
        EXPECT_EQ(w.sqrt_expiry, std::sqrt(c.years));
        EXPECT_EQ(w.pv_strike, std::exp(-c.years * std::log(1.0 + c.fraction_rate)) * 100.0);
    }
}

struct DividendCase {
    double dividend, dividend_time;
    bool counts;
    const char* why;
};

TEST(OptionKernel, ADividendCountsOnlyWithAnAmountAndATime) {
    const DividendCase cases[] = {
        {2.0, 30.0, true, "2 due in 30 days"},
        {2.0, 0.0, false, "a dividend with time 0 is ignored"},
        {0.0, 30.0, false, "a time with dividend 0 is ignored"},
        {nan, 30.0, false, "a NaN dividend counts as zero"},
        {2.0, nan, false, "a NaN dividend time counts as zero"},
        {2.0, -0.5, true, "a negative time compounds the dividend forward"},
    };
    for (const auto& c : cases) {
        const talpiren::testing::OptionInputs inputs{100.0, 100.0, 90.0, 5.0, 20.0,
                                                     c.dividend, c.dividend_time};
        SCOPED_TRACE(::testing::Message() << c.why << ": " << inputs);
        OptionWork w{};
        double expiry = 90.0, rate = 5.0, volatility = 20.0, dividend_time = c.dividend_time;
        w.pv_dividend = 123.0;  // whatever an earlier call left
        OPTION_KERNEL(w, 100.0, 100.0, expiry, rate, volatility, c.dividend, dividend_time);
        if (c.counts) {
            const double t = c.dividend_time >= 1.0 ? c.dividend_time / 365.0 : c.dividend_time;
            EXPECT_EQ(w.pv_dividend, std::exp(-t * std::log(1.05)) * c.dividend);
        } else {
            EXPECT_EQ(w.pv_dividend, 0.0);
        }
    }
}

// The record against the same model in long double over a spread of options: d1 and d2
// lose about eps·|ln m| / (σ√T) to the rounding of the logarithm's argument, and the
// distribution values move by at most φ·δd ≤ 0.4·δd around the polynomial's own
// rounding, a few eps.
TEST(OptionKernel, FillsTheRecordAsTheReferenceModel) {
    using talpiren::testing::OptionInputs;
    const OptionInputs cases[] = {
        {100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0},  {100.0, 80.0, 0.5, 0.03, 0.35, 2.0, 30.0},
        {50.0, 120.0, 400.0, 8.0, 60.0, 0.0, 0.0},  {100.0, 60.0, 10.0, 2.0, 15.0, 1.0, 0.02},
        {100.0, 140.0, 0.1, 0.99, 0.99, 3.0, 0.05}, {10.0, 9.0, 1000.0, 1.0, 1.0, 0.5, 200.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c);
        OptionWork w{};
        double expiry = c.expiry, rate = c.rate, volatility = c.volatility,
               dividend_time = c.dividend_time;
        OPTION_KERNEL(w, c.spot, c.strike, expiry, rate, volatility, c.dividend, dividend_time);
        const auto ref = talpiren::testing::reference_option(c);
        const double eps = std::numeric_limits<double>::epsilon();
        const double d_tol = 8.0 * eps * (1.0 + std::fabs(static_cast<double>(ref.d1))) /
                             static_cast<double>(ref.sigma * std::sqrt(ref.t));
        EXPECT_NEAR(w.pv_strike, static_cast<double>(ref.pv_strike), 4.0 * eps * c.strike);
        EXPECT_NEAR(w.pv_dividend, static_cast<double>(ref.pv_dividend), 4.0 * eps * 3.0);
        EXPECT_NEAR(w.d1, static_cast<double>(ref.d1), d_tol);
        EXPECT_NEAR(w.d2, static_cast<double>(ref.d2), d_tol);
        EXPECT_NEAR(w.n_d1, static_cast<double>(ref.n_d1), 0.4 * d_tol + 16.0 * eps);
        EXPECT_NEAR(w.n_d2, static_cast<double>(ref.n_d2), 0.4 * d_tol + 16.0 * eps);
        EXPECT_EQ(w.k1, 1.0 / (1.0 + 0.2316419 * std::fabs(w.d1)));
        // The logarithms within one unit in the last place of the platform's own.
        EXPECT_NEAR(w.ln_k1, std::log(w.k1), 2.0 * eps * std::fabs(std::log(w.k1)));
        EXPECT_NEAR(w.ln_k2, std::log(w.k2), 2.0 * eps * std::fabs(std::log(w.k2)));
        EXPECT_NEAR(w.poly2, static_cast<double>(0.31938153L * w.k2 - 0.356563782L * w.k2 * w.k2 +
                                                 1.781477937L * std::pow(w.k2, 3.0L) -
                                                 1.821255978L * std::pow(w.k2, 4.0L) +
                                                 1.330274429L * std::pow(w.k2, 5.0L)),
                    16.0 * eps);
    }
}

TEST(OptionKernel, AtOrBelowZeroTheTailItselfIsTheValue) {
    // d1 < 0 < d2 cannot happen, but an option far out of the money has both negative,
    // one far in the money both positive.
    OptionWork w{};
    double expiry = 30.0, rate = 5.0, volatility = 20.0, dividend_time = 0.0;
    OPTION_KERNEL(w, 100.0, 150.0, expiry, rate, volatility, 0.0, dividend_time);
    ASSERT_LT(w.d1, 0.0);
    EXPECT_EQ(w.n_d1, std::exp(-(w.d1 * w.d1) / 2.0) * 0.39894228 * w.poly1);
    expiry = 30.0, rate = 5.0, volatility = 20.0;
    OPTION_KERNEL(w, 150.0, 100.0, expiry, rate, volatility, 0.0, dividend_time);
    ASSERT_GT(w.d2, 0.0);
    EXPECT_EQ(w.n_d2, 1.0 - std::exp(-(w.d2 * w.d2) / 2.0) * 0.39894228 * w.poly2);
}

}  // namespace
