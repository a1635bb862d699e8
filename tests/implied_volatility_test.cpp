// Implied volatility: the bisection, what it finds again, and what it rejects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "support/option_reference.hpp"
#include "options/implied_volatility.hpp"
#include "options/normal_tail.hpp"
#include "support/reference_bisection.hpp"
#include "talpiren.h"

namespace {

using talpiren::testing::OptionInputs;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Export = double* (*)(double, double, double, double, double, double, double);

struct Kind {
    const char* name;
    Export value;
    Export implied;
};
const Kind call_kind{"call", CALLVALUE, IMPLVOLACALL};
const Kind put_kind{"put", PUTVALUE, IMPLVOLAPUT};

double value(const Kind& k, const OptionInputs& x, double volatility) {
    return *k.value(x.spot, x.strike, x.expiry, x.rate, volatility, x.dividend, x.dividend_time);
}

double implied(const Kind& k, const OptionInputs& x, double price) {
    return *k.implied(x.spot, x.strike, x.expiry, x.rate, price, x.dividend, x.dividend_time);
}

// The search written out step by step from the value exports: bounds 0.000001 and
// 0.999999, midpoints, a trial priced at or above the market lowers the upper bound,
// stop within 0.0001 of the price or after 20 steps, answer the last trial in percent.
// Returns the answer before any check of the interval's ends, and whether it met the
// tolerance.
double bisection(const Kind& k, const OptionInputs& x, double price, bool& met) {
    std::uint8_t counter = 1;
    double low = 0.000001, high = 0.999999, mid = 0.0, difference = 0.0;
    do {
        counter = static_cast<std::uint8_t>(counter + 1);
        mid = (low + high) / 2.0;
        difference = value(k, x, mid) - price;
        (difference >= 0.0 ? high : low) = mid;
    } while (!(std::fabs(difference) < 0.0001) && counter <= 20);
    met = std::fabs(difference) < 0.0001;
    return mid * 100.0;
}

struct RecoverCase {
    OptionInputs x;  // volatility is the one that makes the price
    const char* why;
};

TEST(ImpliedVolatility, FindsTheVolatilityThatMadeThePrice) {
    const RecoverCase cases[] = {
        {{100.0, 100.0, 90.0, 5.0, 20.0, 0.0, 0.0}, "at the money, days and percent"},
        {{100.0, 100.0, 90.0 / 365.0, 0.05, 0.2, 0.0, 0.0}, "the same in years and fractions"},
        {{100.0, 110.0, 400.0, 4.0, 35.0, 0.0, 0.0}, "400 days: priced at 400/365 years in every step"},
        {{100.0, 95.0, 180.0, 3.0, 25.0, 2.0, 60.0}, "with a dividend of 2 in 60 days"},
        {{100.0, 95.0, 0.5, 0.03, 0.25, 2.0, 0.2}, "the same dividend case in years"},
        {{50.0, 40.0, 30.0, 6.0, 70.0, 0.5, 10.0}, "short, volatile, in the money"},
        {{100.0, 100.0, 1.0, 2.0, 80.0, 0.0, 0.0}, "one day"},
    };
    for (const auto& c : cases) {
        for (const Kind* k : {&call_kind, &put_kind}) {
            SCOPED_TRACE(::testing::Message() << c.why << ", " << k->name << ": " << c.x);
            const double price = value(*k, c.x, c.x.volatility);
            const double found = implied(*k, c.x, price);
            const double sigma = c.x.volatility > 1.0 ? c.x.volatility : 100.0 * c.x.volatility;
            // The search stops within 0.0001 of the price, so within 0.0001 / vega volatility
            // points of the volatility (vega per point), or after 20 halvings of an interval
            // of 100 points, 1e-4 points.
            const double vega = *VEGA(c.x.spot, c.x.strike, c.x.expiry, c.x.rate, c.x.volatility,
                                      c.x.dividend, c.x.dividend_time);
            EXPECT_NEAR(found, sigma, 1.2e-4 / vega + 1e-4);
            EXPECT_NEAR(value(*k, c.x, found), price, 1.2e-4);
        }
    }
}

TEST(ImpliedVolatility, RunsTheBisectionStepByStep) {
    // Cases that meet the tolerance early, late, and not at all while some volatility in
    // the interval still reproduces the price (a large underlying whose value moves by
    // more than 0.0001 within the last interval): the answer is the last trial.
    const OptionInputs cases[] = {
        {100.0, 100.0, 90.0, 5.0, 4.5, 0.0, 0.0},    {100.0, 120.0, 300.0, 2.0, 3.0, 1.0, 20.0},
        {1e6, 1e6, 90.0, 5.0, 41234.5, 0.0, 0.0},    {100.0, 50.0, 30.0, 5.0, 50.2, 0.0, 0.0},
        {100.0, 100.0, 90.0, 5.0, 19.0, 0.0, 0.0},
    };
    for (const auto& x : cases) {
        for (const Kind* k : {&call_kind, &put_kind}) {
            SCOPED_TRACE(::testing::Message() << k->name << " at the price in fifth place: " << x);
            bool met = false;
            const double expected = bisection(*k, x, x.volatility, met);
            const double got = implied(*k, x, x.volatility);
            const bool reachable = x.volatility - value(*k, x, 0.999999) < 0.0001 &&
                                   value(*k, x, 0.000001) - x.volatility < 0.0001;
            if (met || reachable) {
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << ' ' << expected;
            } else {
                EXPECT_TRUE(std::isnan(got)) << got;
            }
        }
    }
    bool met = true;
    const OptionInputs large{1e6, 1e6, 90.0, 5.0, 0.0, 0.0, 0.0};
    const double price = value(call_kind, large, 0.3);
    const double got = implied(call_kind, large, price);
    EXPECT_EQ(got, bisection(call_kind, large, price, met));
    EXPECT_FALSE(met) << "a case where the step limit ends the search";
    EXPECT_NEAR(got, 30.0, 1e-4);
}

struct RejectCase {
    OptionInputs x;  // volatility holds the option price
    const char* why;
};

TEST(ImpliedVolatility, RejectedInputsAnswerZero) {
    const RejectCase cases[] = {
        {{100.0, 100.0, 90.0, 5.0, 0.0, 0.0, 0.0}, "a price of 0"},
        {{100.0, 100.0, 90.0, 5.0, -3.0, 0.0, 0.0}, "a negative price"},
        {{100.0, 100.0, 90.0, 5.0, nan, 0.0, 0.0}, "a price that is not a number is not above 0"},
        {{0.0, 100.0, 90.0, 5.0, 4.5, 0.0, 0.0}, "spot 0"},
        {{100.0, 100.0, 90.0, 0.0, 4.5, 0.0, 0.0}, "rate 0"},
        {{100.0, 0.0, 90.0, 5.0, 4.5, 0.0, 0.0}, "strike 0"},
        {{100.0, 100.0, 0.0, 5.0, 4.5, 0.0, 0.0}, "expiry 0"},
    };
    const double* cell = STUECKZINS(6.0, 2.25);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.why << ": " << c.x);
        for (const Kind* k : {&call_kind, &put_kind}) {
            *STUECKZINS(6.0, 2.25) = 123.0;
            EXPECT_EQ(k->implied(c.x.spot, c.x.strike, c.x.expiry, c.x.rate, c.x.volatility,
                                 c.x.dividend, c.x.dividend_time),
                      cell);
            EXPECT_EQ(*cell, 0.0);
        }
    }
}

struct UnreachableCase {
    const Kind* kind;
    OptionInputs x;
    double price_offset;  // added to the model value at the nearer end of the interval
    bool at_top;
    const char* why;
};

// A price that no volatility from 0.000001 to 0.999999 reproduces has no implied
// volatility there: NaN, not a pinned trial near 100 or near 0. Within 0.0001 of an end
// the price counts as reproduced and the search's answer stands.
TEST(ImpliedVolatility, NoVolatilityInTheIntervalAnswersNaN) {
    const OptionInputs atm{100.0, 100.0, 90.0, 5.0, 0.0, 0.0, 0.0};
    const OptionInputs deep{100.0, 50.0, 30.0, 5.0, 0.0, 0.0, 0.0};
    const OptionInputs deep_put{50.0, 100.0, 30.0, 5.0, 0.0, 1.0, 10.0};
    const UnreachableCase cases[] = {
        {&call_kind, atm, 0.000101, true, "a call priced just over 0.0001 above its value at 99.9999 %"},
        {&call_kind, atm, 30.0, true, "a call priced far above"},
        {&put_kind, atm, 0.0002, true, "a put priced above its value at 99.9999 %"},
        {&call_kind, deep, -0.000101, false, "deep in the money, just over 0.0001 below its lowest value"},
        {&put_kind, deep_put, -0.5, false, "a deep put below its lowest value, with a dividend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.why << ": " << c.x);
        const double end = value(*c.kind, c.x, c.at_top ? 0.999999 : 0.000001);
        const double price = end + c.price_offset;
        ASSERT_GT(price, 0.0);
        EXPECT_TRUE(std::isnan(implied(*c.kind, c.x, price))) << implied(*c.kind, c.x, price);
        // Just inside the tolerance the search's own answer stands, near the end it
        // closed in on.
        const double inside = end + (c.at_top ? 0.00009 : -0.00009);
        const double answer = implied(*c.kind, c.x, inside);
        bool met = false;
        EXPECT_EQ(answer, bisection(*c.kind, c.x, inside, met));
        EXPECT_FALSE(std::isnan(answer));
    }
}

// A seeded sample of 120,000 searches, each answered by the library's search (replayed
// from the model's roots where that can be proved, screened step by step otherwise) and
// by the plain bisection that prices every trial with the exact kernel. The answers must
// be the same bits (or both NaN). Besides prices made at random volatilities (inside and
// outside the interval) and random prices, the sample holds prices made at the very trials
// the search visits, exactly and 0.0001 away (plus or minus a hair), where a trial lies
// on a root or on the edge of the tolerance and neither the replay nor the screening can
// decide; options with extreme sizes, times and dividends; prices of 0 or less
// (rejected: 0) and prices no volatility in the interval reproduces (NaN).
TEST(ImpliedVolatility, ScreenedSearchAnswersExactlyThePlainBisection) {
    namespace options = talpiren::options;
    std::mt19937_64 bits(20261216);
    const auto unit = [&bits] { return static_cast<double>(bits() >> 11) * 0x1p-53; };
    const auto between = [&unit](double a, double b) { return a + (b - a) * unit(); };
    const auto log_between = [&unit](double a, double b) {
        return std::exp(std::log(a) + (std::log(b) - std::log(a)) * unit());
    };
    const double offsets[] = {0.0, 1e-4, -1e-4, 1e-4 * (1.0 + 1e-12), -1e-4 * (1.0 + 1e-12),
                              1e-4 * (1.0 - 1e-12), -1e-4 * (1.0 - 1e-12), 1e-13, -1e-13,
                              0x1p-40, -0x1p-40};
    int compared = 0, mismatches = 0, met_at_a_trial = 0, rejected = 0, no_root = 0;
    int near_the_money = 0;
    for (int i = 0; i < 60000; ++i) {
        OptionInputs x{};
        const bool extreme = unit() < 0.1;
        x.spot = extreme ? log_between(1e-6, 1e9) : between(10.0, 200.0);
        x.strike = x.spot / log_between(0.5, 2.0);
        x.expiry = unit() < 0.5 ? std::floor(between(1.0, 1826.0)) : between(0.003, 0.999);
        if (extreme && unit() < 0.3) {
            x.expiry = log_between(1e-9, 1e-3);
        }
        x.rate = unit() < 0.5 ? between(0.05, 15.0) : between(0.0005, 0.15);
        x.dividend = 0.0;
        x.dividend_time = 0.0;
        if (unit() < 0.3) {
            x.dividend = x.spot * (extreme ? between(0.0, 1.2) : between(0.0, 0.05));
            x.dividend_time = unit() < 0.5 ? std::floor(between(1.0, 400.0)) : between(0.01, 0.99);
        }
        for (const Kind* k : {&call_kind, &put_kind}) {
            const options::OptionKind kind =
                k == &call_kind ? options::OptionKind::call : options::OptionKind::put;
            const double mode = unit();
            double price;
            if (mode < 0.4) {
                price = value(*k, x, between(0.005, 1.3));
            } else if (mode < 0.75) {
                // Replay a random path of the search to one of its trials.
                double low = 0.000001, high = 0.999999, mid = 0.5;
                const int steps = 1 + static_cast<int>(between(0.0, 20.0));
                for (int s = 0; s < steps; ++s) {
                    mid = (low + high) / 2.0;
                    (unit() < 0.5 ? low : high) = mid;
                }
                price = value(*k, x, mid) + offsets[static_cast<int>(between(0.0, 11.0))];
                ++met_at_a_trial;
            } else {
                price = between(-0.01, 1.1) * x.spot;
            }
            options::OptionWork fast{};
            const double got = options::implied_volatility(fast, kind, x.spot, x.strike, x.expiry,
                                                           x.rate, price, x.dividend, x.dividend_time);
            const double expected = talpiren::testing::reference_bisection(
                kind, x.spot, x.strike, x.expiry, x.rate, price, x.dividend, x.dividend_time);
            ++compared;
            near_the_money += !extreme && std::fabs(std::log(x.spot / x.strike)) <= 0.25 ? 1 : 0;
            rejected += expected == 0.0 ? 1 : 0;
            no_root += std::isnan(expected) ? 1 : 0;
            const bool same = (std::isnan(got) && std::isnan(expected)) ||
                              std::memcmp(&got, &expected, sizeof got) == 0;
            if (!same && ++mismatches <= 5) {
                ADD_FAILURE() << k->name << " spot " << x.spot << " strike " << x.strike
                              << " expiry " << x.expiry << " rate " << x.rate << " price "
                              << price << " dividend " << x.dividend << " at "
                              << x.dividend_time << ": " << got << " vs " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << compared;
    EXPECT_GT(met_at_a_trial, 30000);
    EXPECT_GT(rejected, 200) << "the sample holds rejected prices";
    EXPECT_GT(no_root, 2000) << "and prices without an implied volatility";
    EXPECT_GT(near_the_money, 30000) << "and options near the money, |ln(S/K)| <= 0.25";
}

// The search replays its decisions from two roots because the model value rises with the
// volatility. For the polynomial distribution N that rests on G(t) = t·P(k) + p·k²·P'(k)
// (N'(d) = 0.39894228·e^(−d²/2)·G(|d|), k = 1/(1 + p·t)) being positive with G(t)/t
// falling for t > 0, that is G − t·G' = G + k·(1 − k)·dG/dk > 0 for k in (0, 1]; and on
// the step of N at d = 0 being upwards. Checked here on a fine grid of k, with the
// published constants (the bound used in the proof is 0.955).
TEST(ImpliedVolatility, ThePolynomialModelRisesWithTheVolatility) {
    namespace o = talpiren::options;
    const auto poly = [](double k) {
        return k * (o::b1 + k * (o::b2 + k * (o::b3 + k * (o::b4 + k * o::b5))));
    };
    const auto poly_slope = [](double k) {
        return o::b1 + k * (2 * o::b2 + k * (3 * o::b3 + k * (4 * o::b4 + k * 5 * o::b5)));
    };
    const auto g = [&](double k) {
        const double t = (1.0 - k) / (o::tail_p * k);
        return t * poly(k) + o::tail_p * k * k * poly_slope(k);
    };
    double least_g = 1e300, least_h = 1e300;
    for (int i = 1; i <= 1000000; ++i) {
        const double k = i * 1e-6;
        const double step = 1e-7;
        const double dg = (g(k + step < 1.0 ? k + step : k) - g(k - step)) /
                          ((k + step < 1.0 ? k + step : k) - (k - step));
        least_g = std::min(least_g, g(k));
        least_h = std::min(least_h, g(k) + k * (1.0 - k) * dg);
    }
    EXPECT_GT(least_g, 0.9999);
    EXPECT_GT(least_h, 0.95);
    EXPECT_GT(1.0 - 2.0 * o::inv_sqrt_two_pi * poly(1.0), 0.0) << "N steps up at d = 0";
}

}  // namespace
