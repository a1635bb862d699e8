// Delta, gamma, vega and theta.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "support/option_reference.hpp"
#include "talpiren.h"

namespace {

using talpiren::testing::OptionInputs;
using talpiren::testing::reference_option;

constexpr double eps = std::numeric_limits<double>::epsilon();

using Export = double* (*)(double, double, double, double, double, double, double);

double call(Export f, const OptionInputs& x) {
    return *f(x.spot, x.strike, x.expiry, x.rate, x.volatility, x.dividend, x.dividend_time);
}

OptionInputs draw(std::mt19937_64& rng, int i) { return talpiren::testing::draw_option(rng, i); }

TEST(Greeks, PutDeltaIsCallDeltaLessOneAndBothLieWithinOne) {
    std::mt19937_64 rng(3);
    for (int i = 0; i < 500; ++i) {
        const OptionInputs x = draw(rng, i);
        SCOPED_TRACE(::testing::Message() << x);
        const double call_delta = call(CALLDELTA, x);
        const double put_delta = call(PUTDELTA, x);
        EXPECT_EQ(put_delta, call_delta - 1.0);
        EXPECT_TRUE(call_delta >= 0.0 && call_delta <= 1.0) << call_delta;
        EXPECT_TRUE(put_delta >= -1.0 && put_delta <= 0.0) << put_delta;
    }
}

// Against the same formulas in long double. Gamma, vega and the time-decay term carry
// φ(d1)'s sensitivity |d1|·δd1 to the rounding of d1 (δd1 ≈ eps·(1 + |d1|) / (σ√T)) on
// top of a few eps of their own; the delta and the rate term of theta carry 0.4·δd.
TEST(Greeks, MatchTheReferenceFormulas) {
    std::mt19937_64 rng(4);
    for (int i = 0; i < 2000; ++i) {
        const OptionInputs x = draw(rng, i);
        SCOPED_TRACE(::testing::Message() << x);
        const auto ref = reference_option(x);
        const double d1 = static_cast<double>(ref.d1);
        const double dd = 4.0 * eps * (1.0 + std::fabs(d1)) / static_cast<double>(ref.sigma * std::sqrt(ref.t));
        const double rel = 16.0 * eps + (1.0 + std::fabs(d1)) * dd;
        auto near = [&](double got, long double want, double abs_extra) {
            const double w = static_cast<double>(want);
            EXPECT_NEAR(got, w, rel * std::fabs(w) + abs_extra);
        };
        near(call(CALLDELTA, x), ref.call_delta, 0.4 * dd);
        near(call(GAMMA, x), ref.gamma, 0.0);
        near(call(VEGA, x), ref.vega, 0.0);
        const double time_decay = static_cast<double>(x.spot * ref.sigma * 0.4L / std::sqrt(ref.t));
        const double rate_term = static_cast<double>(std::log1p(ref.r) * ref.pv_strike);
        near(call(CALLTHETA, x), ref.call_theta, rel * time_decay + rate_term * (0.4 * dd + 8.0 * eps));
        near(call(PUTTHETA, x), ref.put_theta, rel * time_decay + rate_term * (0.4 * dd + 8.0 * eps));
    }
}

// Against the exact lognormal model with r = ln(1 + rate): delta and the rate terms of
// theta inherit the polynomial's error (7.5e-8, plus 2e-10 from the density constant);
// gamma and vega only the constant 0.39894228 against 1/√(2π), 1.0e-9 relative.
TEST(Greeks, StayWithinThePolynomialsErrorOfTheExactModel) {
    std::mt19937_64 rng(5);
    const double bound = 7.5e-8 + 2.0e-10;
    for (int i = 0; i < 1000; ++i) {
        const OptionInputs x = draw(rng, i);
        SCOPED_TRACE(::testing::Message() << x);
        const auto exact = reference_option(x, true);
        const double rate_term = static_cast<double>(std::log1p(exact.r) * exact.pv_strike);
        EXPECT_NEAR(call(CALLDELTA, x), static_cast<double>(exact.call_delta), bound);
        EXPECT_NEAR(call(GAMMA, x), static_cast<double>(exact.gamma), 1.1e-9 * static_cast<double>(exact.gamma));
        EXPECT_NEAR(call(VEGA, x), static_cast<double>(exact.vega), 1.1e-9 * static_cast<double>(exact.vega));
        const double theta_tol = 1.1e-9 * std::fabs(static_cast<double>(exact.call_theta)) + bound * rate_term;
        EXPECT_NEAR(call(CALLTHETA, x), static_cast<double>(exact.call_theta), theta_tol + 1.1e-9 * rate_term);
        EXPECT_NEAR(call(PUTTHETA, x), static_cast<double>(exact.put_theta),
                    1.1e-9 * std::fabs(static_cast<double>(exact.put_theta)) + bound * rate_term + 1.1e-9 * rate_term);
    }
}

struct DerivativeCase {
    OptionInputs x;
    double factor;  // (S − PV(D)) / S
    const char* why;
};

// The value's second derivative in the spot and first in the volatility, by central
// differences, give gamma and vega. The polynomial's derivative differs from the true
// density by a few parts in 1e6 near the money, so 1e-4 relative leaves room for that
// and for the differencing. Gamma and vega are formed with the undiminished spot S where
// the value moves with S − PV(D): with a dividend the value's gamma is φ / ((S − PV(D))σ√T),
// the formula's divided by (S − PV(D)) / S, and its vega the formula's times that ratio.
TEST(Greeks, GammaAndVegaAreThoseOfTheValue) {
    const double pv_dividend = 1.5 * std::exp(-45.0 / 365.0 * std::log(1.04));
    const DerivativeCase cases[] = {
        {{100.0, 105.0, 120.0, 4.0, 25.0, 0.0, 0.0}, 1.0, "no dividend"},
        {{100.0, 105.0, 120.0, 4.0, 25.0, 1.5, 45.0}, (100.0 - pv_dividend) / 100.0,
         "a dividend of 1.5 in 45 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.why << ": " << c.x);
        const OptionInputs& x = c.x;
        for (Export value : {CALLVALUE, PUTVALUE}) {
            const double h = 0.01;
            OptionInputs up = x, down = x;
            up.spot += h;
            down.spot -= h;
            const double fd_gamma = (call(value, up) - 2.0 * call(value, x) + call(value, down)) / (h * h);
            EXPECT_NEAR(call(GAMMA, x) / c.factor, fd_gamma, 1e-4 * fd_gamma);
            up = x;
            down = x;
            up.volatility += 0.5;  // percentage points
            down.volatility -= 0.5;
            const double fd_vega = (call(value, up) - call(value, down)) / 1.0;
            EXPECT_NEAR(call(VEGA, x) * c.factor, fd_vega, 1e-4 * fd_vega);
        }
    }
}

struct SameCase {
    OptionInputs a, b;
    const char* why;
};

TEST(Greeks, UseTheNormalizedVolatilityAndRate) {
    const SameCase cases[] = {
        {{100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0}, {100.0, 100.0, 90.0, 5.0, 0.2, 0.0, 0.0},
         "volatility 20 and 0.2"},
        {{100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0}, {100.0, 100.0, 90.0, 0.05, 20.0, 0.0, 0.0},
         "rate 5 and 0.05"},
        {{100.0, 90.0, 200.0, 3.0, 30.0, 2.0, 20.0},
         {100.0, 90.0, 200.0 / 365.0, 0.03, 0.3, 2.0, 20.0 / 365.0}, "days and years"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (Export f : {CALLDELTA, PUTDELTA, GAMMA, VEGA, CALLTHETA, PUTTHETA}) {
            const double a = call(f, c.a), b = call(f, c.b);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
                << a << ' ' << b << "\na: " << c.a << "\nb: " << c.b;
        }
    }
}

TEST(Greeks, CallThetaIsNegativeAndRateZeroIsRejected) {
    const double call_theta = *CALLTHETA(100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0);
    const double put_theta = *PUTTHETA(100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0);
    EXPECT_LT(call_theta, 0.0);
    // The two differ by ln(1 + r)·PV(K), the accrual of the discounted strike.
    EXPECT_NEAR(put_theta - call_theta, std::log(1.05) * 100.0 * std::exp(-90.0 / 365.0 * std::log(1.05)),
                1e-12);
    for (Export f : {CALLDELTA, PUTDELTA, GAMMA, VEGA, CALLTHETA, PUTTHETA}) {
        EXPECT_EQ(*f(100.0, 100.0, 90.0, 0.0, 20.0, 0.0, 0.0), 0.0);
    }
}

}  // namespace
