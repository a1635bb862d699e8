// The option kernel: which inputs it rejects, how it reads units, and what it leaves in
// the work record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/option_reference.hpp"
#include "options/option_kernel.hpp"

namespace {

using talpiren::options::option_kernel;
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
        option_kernel(w, c.spot, c.strike, expiry, rate, volatility, 2.0, dividend_time);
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
        option_kernel(w, 100.0, 100.0, expiry, rate, volatility, 2.0, dividend_time);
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
        option_kernel(w, 100.0, 100.0, expiry, rate, volatility, c.dividend, dividend_time);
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
        option_kernel(w, c.spot, c.strike, expiry, rate, volatility, c.dividend, dividend_time);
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
    }
}

// The distribution values against the normal distribution function as published:
// Abramowitz & Stegun, Handbook of Mathematical Functions, Table 26.1 (pp. 966-972),
// P(x) to 15 decimals, with P(-x) = 1 - P(x). The polynomial of 26.2.17 is within 7.5e-8
// of it (A&S 26.2.17); the density constant 0.39894228 for 1/sqrt(2 pi) adds under 1e-9.
// Each option is built so that d1 is x: no dividend, half a year, 5 %, 20 %, and the
// strike whose present value is spot · exp(-(x - v/2)·v), v = 0.2·sqrt(0.5); an option far
// out of the money has d1 below zero, where N is the tail itself, one in the money above.
TEST(OptionKernel, DistributionValuesMatchThePublishedTable) {
    struct TableCase {
        double x, p;
    };
    const TableCase table[] = {
        {-2.5, 1.0 - 0.993790334674224}, {-1.0, 1.0 - 0.841344746068543},
        {0.5, 0.691462461274013},        {1.0, 0.841344746068543},
        {2.0, 0.977249868051821},        {2.5, 0.993790334674224},
    };
    const double expiry_years = 0.5, rate = 0.05, volatility = 0.2, spot = 100.0;
    const double v = volatility * std::sqrt(expiry_years);
    for (const auto& c : table) {
        const double strike =
            spot * std::exp(-(c.x - v / 2.0) * v) * std::pow(1.0 + rate, expiry_years);
        SCOPED_TRACE(::testing::Message() << "x " << c.x << ", strike " << strike);
        OptionWork w{};
        double expiry = expiry_years, r = rate, sigma = volatility, dividend_time = 0.0;
        option_kernel(w, spot, strike, expiry, r, sigma, 0.0, dividend_time);
        ASSERT_NEAR(w.d1, c.x, 1e-12);
        EXPECT_NEAR(w.n_d1, c.p, 7.6e-8);
    }
}

}  // namespace
