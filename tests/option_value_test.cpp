// Call and put values, and what every option export shares at the C boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "frame/function_table.hpp"
#include "options/option_kernel.hpp"
#include "support/option_reference.hpp"
#include "talpiren.h"

namespace {

using talpiren::testing::OptionInputs;
using talpiren::testing::reference_option;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double eps = std::numeric_limits<double>::epsilon();

using Export = double* (*)(double, double, double, double, double, double, double);
using talpiren::frame::FunctionRow;

// The option functions of the library's list: those that take the spot first.
std::vector<FunctionRow> option_functions() {
    std::vector<FunctionRow> out;
    for (const FunctionRow& f : talpiren::frame::function_table) {
        if (std::strcmp(f.info.parameters[0], "spot") == 0) {
            out.push_back(f);
        }
    }
    return out;
}
const std::vector<FunctionRow> all_functions = option_functions();

double call(Export f, const OptionInputs& x) {
    return *f(x.spot, x.strike, x.expiry, x.rate, x.volatility, x.dividend, x.dividend_time);
}

// The export of f, or its reentrant twin, on x; the export answers its cell's address.
double* call_export(const FunctionRow& f, const OptionInputs& x) {
    const double row[] = {x.spot, x.strike, x.expiry, x.rate, x.volatility, x.dividend,
                          x.dividend_time};
    return f.call_export(row);
}
double call(const FunctionRow& f, const OptionInputs& x) { return *call_export(f, x); }
double call_twin(const FunctionRow& f, const OptionInputs& x) {
    const double row[] = {x.spot, x.strike, x.expiry, x.rate, x.volatility, x.dividend,
                          x.dividend_time};
    return f.call_twin(row);
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A spread of options in the units a host mixes: days or years, percent or fractions,
// with and without a dividend.
std::vector<OptionInputs> sample(unsigned seed, int count) {
    std::mt19937_64 rng(seed);
    std::vector<OptionInputs> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(talpiren::testing::draw_option(rng, i));
    }
    return out;
}

TEST(OptionValues, KnownAtTheMoneyOption) {
    // 100/100, 90 days, 5 % annually compounded, 20 % volatility: about 4.56 and 3.37 by
    // any Black–Scholes calculator with r = ln 1.05.
    EXPECT_NEAR(*CALLVALUE(100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0), 4.5634, 5e-4);
    EXPECT_NEAR(*PUTVALUE(100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0), 3.3676, 5e-4);
}

// Against the same model in long double. A value loses about eps·(S + K) to rounding,
// plus S·φ·δd from the rounding of d1 and d2, δd ≈ eps·(1 + |d1|) / (σ√T); the bound
// below allows 16 times that.
TEST(OptionValues, MatchTheReferenceModel) {
    for (const auto& x : sample(20261216, 3000)) {
        SCOPED_TRACE(::testing::Message() << x);
        const auto ref = reference_option(x);
        const double vol_t = static_cast<double>(ref.sigma * std::sqrt(ref.t));
        const double tol = 16.0 * eps * (x.spot + x.strike) *
                           (1.0 + (1.0 + std::fabs(static_cast<double>(ref.d1))) / vol_t);
        EXPECT_NEAR(call(CALLVALUE, x), static_cast<double>(ref.call), tol);
        EXPECT_NEAR(call(PUTVALUE, x), static_cast<double>(ref.put), tol);
    }
}

// Against the exact lognormal model: each distribution value may be off by the
// polynomial's error bound 7.5e-8, plus at most 0.5 · 4.0e-10 from the density constant
// 0.39894228 in place of 1/√(2π); the value weighs them by S − PV(D) and PV(K).
TEST(OptionValues, StayWithinThePolynomialsErrorOfTheExactModel) {
    const double bound = 7.5e-8 + 2.0e-10;
    for (const auto& x : sample(7, 2000)) {
        SCOPED_TRACE(::testing::Message() << x);
        const auto exact = reference_option(x, true);
        const double tol = bound * static_cast<double>(x.spot + exact.pv_strike) + 1e-12;
        EXPECT_NEAR(call(CALLVALUE, x), static_cast<double>(exact.call), tol);
        EXPECT_NEAR(call(PUTVALUE, x), static_cast<double>(exact.put), tol);
    }
}

TEST(OptionValues, PutIsCallLessSpotPlusDiscountedStrikeAndDividend) {
    for (const auto& x : sample(11, 300)) {
        SCOPED_TRACE(::testing::Message() << x);
        talpiren::options::OptionWork w{};
        double expiry = x.expiry, rate = x.rate, volatility = x.volatility, t = x.dividend_time;
        talpiren::options::option_kernel(w, x.spot, x.strike, expiry, rate, volatility,
                                         x.dividend, t);
        // Parity on the call as the formula forms it; a put that rounds below zero is +0.
        const double c = talpiren::options::call_value_of(w, x.spot);
        const double parity = c - x.spot + w.pv_strike + w.pv_dividend;
        EXPECT_TRUE(same(call(PUTVALUE, x), parity > 0.0 ? parity : 0.0)) << parity;
    }
}

// An option's value is never below zero. Where cancellation leaves a value at rounding
// level, the formula may round either side of zero; those values answer +0, and every
// other value is left exactly as formed. The two named cases are the first found by a
// search of ordinary inputs: the formulas give −1.4210854715202004e-14 for the put and
// −4.9406564584124654e-322 for the call. Over the sample about one put in five (a deep
// in-the-money call less the spot plus the discounted strike) rounds below zero.
TEST(OptionValues, NeverBelowZeroAndOnlyThoseRowsChange) {
    struct Case {
        OptionInputs x;
        Export f;
        const char* name;
    };
    std::vector<Case> cases = {
        {{100.0, 80.0, 30.0, 3.0, 10.0, 0.0, 0.0}, PUTVALUE, "PUTVALUE, a worthless put"},
        {{100.0, 500.0, 1.0, 0.01, 80.0, 0.0, 0.0}, CALLVALUE, "CALLVALUE, a worthless call"},
    };
    for (const auto& x : sample(20261217, 12000)) {
        cases.push_back({x, CALLVALUE, "CALLVALUE"});
        cases.push_back({x, PUTVALUE, "PUTVALUE"});
    }
    int rounded_below = 0;
    for (const auto& c : cases) {
        talpiren::options::OptionWork w{};
        double expiry = c.x.expiry, rate = c.x.rate, volatility = c.x.volatility,
               t = c.x.dividend_time;
        talpiren::options::option_kernel(w, c.x.spot, c.x.strike, expiry, rate, volatility,
                                         c.x.dividend, t);
        const double formed = c.f == PUTVALUE ? talpiren::options::put_value_of(w, c.x.spot)
                                              : talpiren::options::call_value_of(w, c.x.spot);
        const double answer = call(c.f, c.x);
        const double row[] = {c.x.spot,       c.x.strike,   c.x.expiry,       c.x.rate,
                              c.x.volatility, c.x.dividend, c.x.dividend_time};
        double batched = nan;
        ASSERT_EQ(BATCH_CALL(c.f == PUTVALUE ? "PUTVALUE" : "CALLVALUE", 1, 7, row, &batched), 0);
        const bool below = formed < 0.0;
        rounded_below += below ? 1 : 0;
        const double expected = formed <= 0.0 ? 0.0 : formed;
        EXPECT_TRUE(same(answer, expected) && same(batched, expected))
            << c.name << ' ' << c.x << "\nformed " << formed << ", answered " << answer
            << ", batch " << batched;
        EXPECT_FALSE(std::signbit(answer)) << c.name << ' ' << c.x;
    }
    // The sample must hold the faulty rows it is meant to test: well over a hundred.
    EXPECT_GT(rounded_below, 100);
}

struct UnitCase {
    OptionInputs a, b;
    const char* why;
};

TEST(OptionValues, UnitsGiveIdenticalResults) {
    const UnitCase cases[] = {
        {{100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0},
         {100.0, 100.0, 90.0 / 365.0, 0.05, 0.2, 0.0, 0.0}, "days and percent against years and fractions"},
        {{100.0, 95.0, 200.0, 3.0, 35.0, 2.0, 30.0},
         {100.0, 95.0, 200.0 / 365.0, 0.03, 0.35, 2.0, 30.0 / 365.0}, "with a dividend"},
        {{100.0, 100.0, 1.0, 100.0, 100.0, 0.0, 0.0},
         {100.0, 100.0, 1.0 / 365.0, 1.0, 1.0, 0.0, 0.0}, "1 is a day, 100 % a year"},
        {{100.0, 100.0, 90.0, 5.0, 20.0, 2.0, 0.0},
         {100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0}, "a dividend with time 0 is ignored"},
        {{100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 30.0},
         {100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0}, "a dividend time with dividend 0 is ignored"},
        {{100.0, 100.0, 90.0, 5.0, 20.0, nan, 30.0},
         {100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0}, "a NaN dividend is no dividend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (const auto& f : all_functions) {
            SCOPED_TRACE(f.info.name);
            OptionInputs a = c.a, b = c.b;
            if (f.info.name[0] == 'I') {  // the implied volatilities take a price in fifth place
                a.volatility = b.volatility = *CALLVALUE(c.a.spot, c.a.strike, c.a.expiry, c.a.rate,
                                                         c.a.volatility, c.a.dividend, c.a.dividend_time);
            }
            EXPECT_TRUE(same(call(f, a), call(f, b))) << "a: " << a << "\nb: " << b;
        }
    }
}

TEST(OptionValues, ThresholdsAreNotNeighbours) {
    // Each answer is copied out of the cell before the next call overwrites it.
    const double rate_one = *CALLVALUE(100.0, 100.0, 90.0, 1.0, 20.0, 0.0, 0.0);
    const double rate_hundredth = *CALLVALUE(100.0, 100.0, 90.0, 0.01, 20.0, 0.0, 0.0);
    const double one_day = *CALLVALUE(100.0, 100.0, 1.0, 5.0, 20.0, 0.0, 0.0);
    const double almost_a_year = *CALLVALUE(100.0, 100.0, 0.999, 5.0, 20.0, 0.0, 0.0);
    const double volatility_one = *CALLVALUE(100.0, 100.0, 90.0, 5.0, 1.0, 0.0, 0.0);
    const double volatility_20 = *CALLVALUE(100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0);
    // A rate of 1 is 100 % a year: the discounted strike is about 100 / 2^(90/365).
    EXPECT_GT(rate_one, rate_hundredth + 10.0);
    // An expiry of 1 is one day, 0.999 almost a year.
    EXPECT_GT(almost_a_year, 10.0 * one_day);
    // A volatility of 1 is 100 %, five times 20 %.
    EXPECT_GT(volatility_one, 4.0 * volatility_20);
}

TEST(OptionValues, ADividendLowersTheCallAndRaisesThePut) {
    const double call_plain = *CALLVALUE(100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0);
    const double put_plain = *PUTVALUE(100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0);
    const double call_div = *CALLVALUE(100.0, 100.0, 90.0, 5.0, 20.0, 2.0, 30.0);
    const double put_div = *PUTVALUE(100.0, 100.0, 90.0, 5.0, 20.0, 2.0, 30.0);
    EXPECT_LT(call_div, call_plain);
    EXPECT_GT(put_div, put_plain);
    // About delta times the dividend's present value, 0.55 · 1.99.
    EXPECT_NEAR(call_plain - call_div, 1.1, 0.1);
}

// Every export, on every path: the one cell, 0 for rejected inputs.
TEST(OptionExports, ARejectedCallWritesZeroAndReturnsTheCell) {
    const double* cell = STUECKZINS(6.0, 2.25);
    const OptionInputs rejected[] = {
        {0.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0},  {100.0, 0.0, 90.0, 5.0, 20.0, 0.0, 0.0},
        {100.0, 100.0, 0.0, 5.0, 20.0, 0.0, 0.0}, {100.0, 100.0, 90.0, 0.0, 20.0, 0.0, 0.0},
        {nan, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0},
    };
    for (const auto& x : rejected) {
        SCOPED_TRACE(::testing::Message() << x);
        for (const auto& f : all_functions) {
            SCOPED_TRACE(f.info.name);
            *STUECKZINS(6.0, 2.25) = 123.0;  // something the rejected call must overwrite
            EXPECT_EQ(call_export(f, x), cell);
            EXPECT_EQ(*cell, 0.0);
            EXPECT_EQ(call_twin(f, x), 0.0);
        }
    }
    // A volatility of 0 is rejected by the values and sensitivities (the implied
    // volatilities read the fifth place as a price, and a price of 0 is rejected too).
    for (const auto& f : all_functions) {
        SCOPED_TRACE(f.info.name);
        EXPECT_EQ(call(f, {100.0, 100.0, 90.0, 5.0, 0.0, 0.0, 0.0}), 0.0);
    }
}

TEST(OptionExports, LeaveTheHostsVariablesAlone) {
    // The functions normalize their own copies; a host's days and percent stay as given.
    double spot = 100.0, strike = 100.0, expiry = 90.0, rate = 5.0, volatility = 20.0,
           dividend = 2.0, dividend_time = 30.0;
    for (const auto& f : all_functions) {
        const OptionInputs x{spot, strike, expiry, rate, volatility, dividend, dividend_time};
        call(f, x);
        call_twin(f, x);
    }
    EXPECT_EQ(expiry, 90.0);
    EXPECT_EQ(rate, 5.0);
    EXPECT_EQ(volatility, 20.0);
    EXPECT_EQ(dividend_time, 30.0);
    EXPECT_EQ(spot + strike + dividend, 202.0);
}

// Where the underlying is worth no more than its dividend's present value, the lognormal
// model has no value: every option function answers NaN, the implied volatilities too.
TEST(OptionExports, NoValueWhereTheDividendSwallowsTheUnderlying) {
    const OptionInputs cases[] = {
        {10.0, 100.0, 90.0, 5.0, 20.0, 20.0, 30.0},   // dividend worth about twice the spot
        {100.0, 100.0, 90.0, 5.0, 20.0, 100.0, -0.5},  // the spot compounded forward: more than the spot
        {1.0, 1.0, 0.5, 0.05, 0.2, 1e300, 0.25},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(::testing::Message() << x);
        for (const auto& f : all_functions) {
            SCOPED_TRACE(f.info.name);
            EXPECT_TRUE(std::isnan(call(f, x)));
            EXPECT_TRUE(std::isnan(call_twin(f, x)));
        }
    }
    // A price of 0 or less is still a rejection of the implied volatilities: 0.
    EXPECT_EQ(*IMPLVOLACALL(10.0, 100.0, 90.0, 5.0, 0.0, 20.0, 30.0), 0.0);
    EXPECT_EQ(*IMPLVOLAPUT(10.0, 100.0, 90.0, 5.0, -1.0, 20.0, 30.0), 0.0);
}

TEST(OptionExports, ReentrantFunctionsAnswerBitForBitAsTheExports) {
    std::vector<OptionInputs> inputs = sample(5, 200);
    inputs.push_back({10.0, 100.0, 90.0, 5.0, 20.0, 20.0, 30.0});
    inputs.push_back({0.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0});
    for (auto& x : inputs) {
        const double price = call(CALLVALUE, x);
        for (const auto& f : all_functions) {
            OptionInputs y = x;
            if (f.info.name[0] == 'I') {
                y.volatility = price;
            }
            const double exported = call(f, y);
            const double reentrant = call_twin(f, y);
            EXPECT_TRUE(same(exported, reentrant))
                << f.info.name << ' ' << exported << ' ' << reentrant << "\n" << y;
        }
    }
}

}  // namespace
