// The option functions against QuantLib's Black formula, over a seeded grid of
// realistic options.
//
// The library's model is Black's with the forward (spot − PV(dividend)) / discount, the
// discount (1 + rate)^−T from the annually compounded rate, and the standard deviation
// volatility·√T: QuantLib's blackFormula and BlackCalculator with those inputs, where
// QuantLib's "spot" is the spot less the dividend's present value (its forward is that
// amount grown at the rate). The library's N(x) is the Abramowitz & Stegun 26.2.17
// polynomial with 0.39894228 for 1/√(2π); QuantLib's is the exact distribution, so
// every tolerance below is derived from that approximation's error.
#include <gtest/gtest.h>

#include <ql/compounding.hpp>
#include <ql/interestrate.hpp>
#include <ql/option.hpp>
#include <ql/pricingengines/blackcalculator.hpp>
#include <ql/pricingengines/blackformula.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "support/draw.hpp"
#include "talpiren.h"

namespace {

namespace ql = QuantLib;
using talpiren::testing::Draw;

// One option of the grid: the seven arguments as a host passes them (times in days or
// years, rates and volatilities as fractions or in percent) and the same in years and
// fractions.
struct OptionCase {
    double spot, strike, expiry, rate, volatility, dividend, dividend_time;  // as passed
    double years, rate_fraction, sigma, dividend_years;                      // normalized

    std::string describe() const {
        char text[300];
        std::snprintf(text, sizeof text,
                      "spot %.17g, strike %.17g, expiry %.17g, rate %.17g, volatility %.17g, "
                      "dividend %.17g, dividend_time %.17g",
                      spot, strike, expiry, rate, volatility, dividend, dividend_time);
        return text;
    }
};

// Spots from 5 to 500, moneyness spot/strike from 0.5 to 2, expiries from a day to five
// years (mostly in days, some in years), annually compounded rates from 0.05 % to 20 %
// and volatilities from 2 % to 100 % (as fractions or in percent), half of the options
// with one cash dividend of up to 5 % of the spot, due before expiry.
std::vector<OptionCase> option_grid() {
    Draw draw(61216);
    std::vector<OptionCase> grid;
    for (int i = 0; i < 4000; ++i) {
        OptionCase c{};
        c.spot = 5.0 * std::exp(draw.between(0.0, std::log(100.0)));
        c.strike = c.spot / std::exp(draw.between(std::log(0.5), std::log(2.0)));
        const int days = static_cast<int>(std::exp(draw.between(0.0, std::log(1826.0))));
        if (days < 365 && draw.chance(0.3)) {
            c.years = days / 365.0;
            c.expiry = c.years;
        } else {
            c.expiry = days;
            c.years = days / 365.0;
        }
        const double rate_percent = draw.between(0.05, 20.0);
        c.rate_fraction = rate_percent / 100.0;
        c.rate = rate_percent > 1.0 && draw.chance(0.5) ? rate_percent : c.rate_fraction;
        const double vol_percent = draw.between(2.0, 100.0);
        c.sigma = vol_percent / 100.0;
        c.volatility = draw.chance(0.5) ? vol_percent : c.sigma;
        if (draw.chance(0.5)) {
            c.dividend = c.spot * draw.between(0.001, 0.05);
            const int dividend_days = draw.whole(1, days);
            c.dividend_years = dividend_days / 365.0;
            c.dividend_time = c.expiry < 1.0 ? c.dividend_years : dividend_days;
        }
        grid.push_back(c);
    }
    return grid;
}

const std::vector<OptionCase>& grid() {
    static const std::vector<OptionCase> cases = option_grid();
    return cases;
}

// QuantLib's side of one option: discount factors from the annually compounded rate,
// the spot less the dividend's present value, and the Black calculator for each type.
struct Black {
    double discount, spot_ex_dividend, forward, std_dev;
    ql::BlackCalculator call, put;
};

Black black(const OptionCase& c) {
    const ql::InterestRate r(c.rate_fraction, ql::Actual365Fixed(), ql::Compounded, ql::Annual);
    const double discount = r.discountFactor(c.years);
    const double pv_dividend = c.dividend > 0.0 ? c.dividend * r.discountFactor(c.dividend_years) : 0.0;
    const double spot_ex = c.spot - pv_dividend;
    const double forward = spot_ex / discount;
    const double std_dev = c.sigma * std::sqrt(c.years);
    return {discount, spot_ex, forward, std_dev,
            ql::BlackCalculator(ql::Option::Call, c.strike, forward, std_dev, discount),
            ql::BlackCalculator(ql::Option::Put, c.strike, forward, std_dev, discount)};
}

double d1_of(const Black& b, const OptionCase& c) {
    return std::log(b.forward / c.strike) / b.std_dev + 0.5 * b.std_dev;
}

// The error of the library's N(x). Abramowitz & Stegun bound the error of their
// polynomial 26.2.17 by 7.5e-8, for the exact density 1/√(2π)·e^(−x²/2). The library's
// 0.39894228 lies 4.0e-10 below 1/√(2π), a relative 1.006e-9, which scales the tail (at
// most 0.5 + 7.5e-8) by as much; rounding in the polynomial adds a few 1e-16.
constexpr double inv_sqrt_two_pi = 0.398942280401432677939946;
constexpr double density_error = (inv_sqrt_two_pi - 0.39894228) / inv_sqrt_two_pi;
constexpr double published_bound = 7.5e-8;
constexpr double distribution_error = published_bound + (0.5 + published_bound) * density_error + 1e-15;

// Rounding, far below the approximation's error: values and rate terms are sums of a few
// products of amounts up to the spot and strike.
constexpr double rounding = 1e-12;

// The relative rounding of a sensitivity formed from the density at d1. Each density
// e^(−d²/2) carries a relative rounding of about ε·d²: its exponent is rounded to ε of
// itself, and d to ε of itself. QuantLib's calculator forms gamma, vega and the decay
// part of theta from a term in φ(d1)·F and one in φ(d2)·K that are equal in exact
// arithmetic and cancel down to the result, each about |d1|/(σ√T) times as large; their
// mismatch of a few ε·d² is magnified by that much (to several 1e-10 of a gamma of
// 1e-228, one day from expiry far from the money, on this grid). With a = |d1| + σ√T ≥ |d2|, both
// stay below ε·(4 + 2a²)·(2 + a/(σ√T)).
double density_rounding(double d1, double std_dev) {
    const double a = std::fabs(d1) + std_dev;
    return std::numeric_limits<double>::epsilon() * (4.0 + 2.0 * a * a) * (2.0 + a / std_dev);
}

// QuantLib sets the density to zero once its exponent reaches −690; below that the two
// agree only in being negligible.
const double density_floor = inv_sqrt_two_pi * std::exp(-690.0);

// An export's answer for an option of the grid, its arguments as a host passes them.
template <typename Export>
double ask(Export function, const OptionCase& c) {
    return *function(c.spot, c.strike, c.expiry, c.rate, c.volatility, c.dividend, c.dividend_time);
}

TEST(CrossCheckOptions, ValuesMatchTheBlackFormulaWithinTheNormalApproximation) {
    for (const OptionCase& c : grid()) {
        SCOPED_TRACE(c.describe());
        const Black b = black(c);
        // Value = S'·N(d1) − K'·N(d2) (the put through parity): each N within
        // distribution_error, weighted by the spot less the dividend and the discounted strike.
        const double scale = b.spot_ex_dividend + c.strike * b.discount;
        const double tolerance = (distribution_error + rounding) * scale;
        EXPECT_NEAR(ask(CALLVALUE, c),
                    ql::blackFormula(ql::Option::Call, c.strike, b.forward, b.std_dev, b.discount),
                    tolerance);
        EXPECT_NEAR(ask(PUTVALUE, c),
                    ql::blackFormula(ql::Option::Put, c.strike, b.forward, b.std_dev, b.discount),
                    tolerance);
    }
}

TEST(CrossCheckOptions, DeltasMatchTheBlackCalculatorWithinTheNormalApproximation) {
    for (const OptionCase& c : grid()) {
        SCOPED_TRACE(c.describe());
        const Black b = black(c);
        // The call's delta is N(d1) itself, the put's N(d1) − 1: the derivative by the spot
        // with the dividend's present value held, QuantLib's delta at the spot less it.
        const double tolerance = distribution_error + rounding;
        EXPECT_NEAR(ask(CALLDELTA, c), b.call.delta(b.spot_ex_dividend), tolerance);
        EXPECT_NEAR(ask(PUTDELTA, c), b.put.delta(b.spot_ex_dividend), tolerance);
    }
}

// The library defines gamma φ(d1)/(S·σ√T) and vega S·√T·φ(d1) on the undiminished spot
// S, where the derivatives of the value take the spot less the dividend's present value
// S'; so QuantLib's figures are scaled by S/S' (gamma by S'/S) before the comparison.
// Without a dividend S' = S. They need no distribution function, only the density with
// its constant 0.39894228.
TEST(CrossCheckOptions, GammaAndVegaMatchTheBlackCalculatorOnTheUndiminishedSpot) {
    for (const OptionCase& c : grid()) {
        SCOPED_TRACE(c.describe());
        const Black b = black(c);
        const double relative = density_error + density_rounding(d1_of(b, c), b.std_dev);
        const double spot_ratio = c.spot / b.spot_ex_dividend;

        const double gamma = b.call.gamma(b.spot_ex_dividend) / spot_ratio;
        EXPECT_NEAR(ask(GAMMA, c), gamma,
                    relative * gamma + density_floor / (c.spot * b.std_dev));

        const double vega = b.call.vega(c.years) * spot_ratio * 0.01;  // per volatility point
        EXPECT_NEAR(ask(VEGA, c), vega,
                    relative * vega + density_floor * c.spot * std::sqrt(c.years) * 0.01);
    }
}

// Theta per year: the decay −S·σ·φ(d1)/(2√T) and the rate term −ln(1 + r)·K'·N(d2) (put:
// +ln(1 + r)·K'·N(−d2)). QuantLib's theta at the spot less the dividend, S', carries the
// decay with S'; the library's takes the undiminished S, so the decay, which
// is ½σ²S'²·gamma in QuantLib's terms, is moved to ½σ²S'·S·gamma before the comparison.
TEST(CrossCheckOptions, ThetasMatchTheBlackCalculatorOnTheUndiminishedSpot) {
    for (const OptionCase& c : grid()) {
        SCOPED_TRACE(c.describe());
        const Black b = black(c);
        const double spot_ex = b.spot_ex_dividend;
        const double decay_per_spot = 0.5 * c.sigma * c.sigma * spot_ex * b.call.gamma(spot_ex);
        const double shift = -decay_per_spot * (c.spot - spot_ex);
        const double decay = decay_per_spot * c.spot;
        const double rate_term = std::log(1.0 + c.rate_fraction) * c.strike * b.discount;
        const double tolerance =
            (distribution_error + rounding) * rate_term +
            (density_error + density_rounding(d1_of(b, c), b.std_dev)) * decay +
            density_floor * c.spot * c.sigma / (2.0 * std::sqrt(c.years)) + rounding * decay;
        EXPECT_NEAR(ask(CALLTHETA, c), b.call.theta(spot_ex, c.years) + shift, tolerance);
        EXPECT_NEAR(ask(PUTTHETA, c), b.put.theta(spot_ex, c.years) + shift, tolerance);
    }
}

// The volatility at which QuantLib's Black formula gives a price, as a fraction: 0 at or
// below the lowest Black value (the discounted intrinsic value), infinite at or above the
// highest (the spot less the dividend for a call, the discounted strike for a put).
double quantlib_implied_volatility(ql::Option::Type type, const Black& b, const OptionCase& c,
                                   double price) {
    const double lowest = b.discount * std::max(type == ql::Option::Call ? b.forward - c.strike
                                                                          : c.strike - b.forward,
                                                 0.0);
    const double highest = type == ql::Option::Call ? b.spot_ex_dividend : c.strike * b.discount;
    if (!(price > lowest)) {
        return 0.0;
    }
    if (!(price < highest)) {
        return std::numeric_limits<double>::infinity();
    }
    return ql::blackFormulaImpliedStdDev(type, c.strike, b.forward, price, b.discount, 0.0,
                                         ql::Null<ql::Real>(), 1e-14, 1000) /
           std::sqrt(c.years);
}

// The bisection stops at the first trial whose model value lies within 0.0001 of the
// price, and answers that trial. The library's model value lies within distribution_error
// ·(S' + K') of QuantLib's, so its trial lies where QuantLib's value is within 0.0001 +
// that of the price: between QuantLib's implied volatilities of the price less and plus
// that much, as the value rises with the volatility. A search that runs all 20 steps
// instead ends within the last bracket, 0.999998 / 2^20 wide, around the model's root,
// which lies in that interval too.
TEST(CrossCheckOptions, ImpliedVolatilitiesLieWhereThePriceToleranceAllows) {
    constexpr double price_tolerance = 0.0001;
    const double last_bracket = 0.999998 / 1048576.0;
    int decided = 0;
    for (const OptionCase& c : grid()) {
        // Volatilities from 0.000001 to 0.999999 can be found.
        if (!(c.sigma < 0.99)) {
            continue;
        }
        SCOPED_TRACE(c.describe());
        const Black b = black(c);
        const double model_gap = (distribution_error + rounding) * (b.spot_ex_dividend + c.strike * b.discount);
        for (ql::Option::Type type : {ql::Option::Call, ql::Option::Put}) {
            const double price = ql::blackFormula(type, c.strike, b.forward, b.std_dev, b.discount);
            if (!(price > 0.0)) {
                continue;  // a price of 0 is refused
            }
            const double implied =
                (type == ql::Option::Call
                     ? *IMPLVOLACALL(c.spot, c.strike, c.expiry, c.rate, price, c.dividend, c.dividend_time)
                     : *IMPLVOLAPUT(c.spot, c.strike, c.expiry, c.rate, price, c.dividend, c.dividend_time)) /
                100.0;
            const double expected = quantlib_implied_volatility(type, b, c, price);
            const double low = quantlib_implied_volatility(type, b, c, price - price_tolerance - model_gap);
            const double high = quantlib_implied_volatility(type, b, c, price + price_tolerance + model_gap);
            EXPECT_GE(implied, low - last_bracket)
                << (type == ql::Option::Call ? "call" : "put") << " at " << price << ", QuantLib " << expected;
            EXPECT_LE(implied, high + last_bracket)
                << (type == ql::Option::Call ? "call" : "put") << " at " << price << ", QuantLib " << expected;
            if (low > 0.0 && high < 1.0) {
                ++decided;
            }
        }
    }
    // Far from the money and close to expiry the price hardly depends on the volatility,
    // and 0.0001 allows any; most of the grid pins it down.
    EXPECT_GT(decided, 3000);
}

}  // namespace
