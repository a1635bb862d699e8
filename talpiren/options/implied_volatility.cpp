#include "options/implied_volatility.hpp"

#include <cmath>
#include <cstdint>

#include "numeric/numeric.hpp"
#include "options/normal_tail.hpp"
#include "options/option_kernel.hpp"

namespace talpiren::options {
namespace {

// The search interval of volatilities, as fractions. Both ends lie below 1, so no trial
// is ever read as percent.
constexpr double lowest_volatility = 0.000001;
constexpr double highest_volatility = 0.999999;
// A trial whose model value lies within this of the market price ends the search.
constexpr double price_tolerance = 0.0001;
// The step counter starts at 1 and the search stops once it exceeds this: 20 steps,
// which halve the interval to about 1e-6 of volatility.
constexpr std::uint8_t last_step = 20;

// Runs the kernel at volatility sigma on fresh copies of the received expiry, rate and
// dividend_time, so that every trial prices the same option and only the volatility
// changes (sigma lies below 1 and is never read as percent).
void run_kernel(OptionWork& w, double spot, double strike, double expiry, double rate,
                double sigma, double dividend, double dividend_time) {
    OPTION_KERNEL(w, spot, strike, expiry, rate, sigma, dividend, dividend_time);
}

double value_of(const OptionWork& w, OptionKind kind, double spot) {
    return kind == OptionKind::call ? call_value_of(w, spot) : put_value_of(w, spot);
}

// Ended by the step limit: the last trial answers only where some volatility in the
// interval reproduces the price, that is where the price lies less than the tolerance
// above the model value at the top of the interval and less than the tolerance below
// the value at its bottom. Otherwise the search has merely closed in on an end of the
// interval (or the model has no value), and the answer is NaN.
bool reachable(OptionWork& w, OptionKind kind, double spot, double strike, double expiry,
               double rate, double option_price, double dividend, double dividend_time) {
    run_kernel(w, spot, strike, expiry, rate, highest_volatility, dividend, dividend_time);
    const double at_top = value_of(w, kind, spot);
    run_kernel(w, spot, strike, expiry, rate, lowest_volatility, dividend, dividend_time);
    const double at_bottom = value_of(w, kind, spot);
    return option_price - at_top < price_tolerance && at_bottom - option_price < price_tolerance;
}

// How far a screened difference (screened model value less the price) can lie from the
// exact one, as a multiple of scale + |screened difference|. With u = 2⁻⁵³ the unit
// roundoff, and allowing the platform's exp and log a relative error of ε = 8u each
// (4 units in the last place; the C libraries we build with document 1 or 2):
//
// 1. Powers. The kernel forms k^n (n = 2…5, k in (0, 1]) as e_n = exp(n ⊗ ℓ), ℓ = log k.
//    With x = n·|ln k| the argument is off by at most x·(ε + u)(1 + u), so e_n is off
//    from k^n by at most k^n·x·(ε + u)·1.01 + k^n·ε·1.01. Since k^n·x = e^(−x)·x ≤ 1/e,
//    |e_n − k^n| ≤ 0.38(ε + u) + 1.01ε ≤ 1.5ε, however large |d| is.
// 2. The kernel's polynomial adds the five products left to right. With B = Σ|b_i|
//    < 5.61 the products are off by at most |b_n|·(1.5ε + 1.01u) and the four sums add
//    at most γ₄·B·1.01 (γ_m = m·u / (1 − m·u)), so |P_kernel − P(k)| ≤ B·(1.5ε + 5.1u).
// 3. Horner's rule with five multiplications and four additions: |P_Horner − P(k)| ≤
//    γ₁₀·Σ|b_i|·k^i ≤ 10.1u·B. Together |P_Horner − P_kernel| ≤ B·(1.5ε + 15.2u)
//    = B·27.2u < 153u.
// 4. The tail is G ⊗ P with G = exp(−d²/2) ⊗ 0.39894228 ≤ 0.399, the same in both. Both
//    products are rounded once, by at most u·|G·P| ≤ u·0.399·B·1.01 < 2.3u each, so
//    the tails differ by at most 0.399·153u + 4.6u < 66u; with 1 − tail for d > 0 (the
//    same branch in both, since d is the same) at most 66u + 2u·|1 − tail| < 69u, and
//    |N| < 2.3 in either form.
// 5. The call value S'⊗N(d1) ⊖ K'⊗N(d2), S' = spot − PV(dividend) > 0, K' = PV(strike),
//    differs by (S' + K')·69u from the two N's and by at most u·2.3·(S' + K')·1.01 from
//    each of its four roundings (two products in each form), and the difference by
//    u·2.4·(S' + K') from each form's own final rounding: under (S' + K')·79u in all. The
//    put adds spot, K' and PV(dividend) to it in three more roundings per form, each by
//    at most u·3.4·M with M = S' + K' + spot + |PV(dividend)|: under 100u·M in all.
// 6. Less the price: each form's difference is rounded once more, by u times its own
//    size, so the two differences lie within 101u·M + 2.1u·|screened difference|.
// 7. Underflow. The bounds above are relative; where powers, products or the bell factor
//    underflow, each rounding may instead be off by an absolute 2⁻¹⁰⁷⁴, a few dozen of
//    them in all, below 1e-321. M is therefore taken as at least 1e-290 in the margin,
//    which then exceeds those by twenty orders of magnitude.
//
// The margin 2⁻⁴⁰ (= 8192u) is eighty times that bound, and covers the roundings of the
// comparisons it is used in. Non-finite quantities fail every comparison with it and go
// to the exact arithmetic.
constexpr double screening_margin = 0x1p-40;
constexpr double smallest_scale = 1e-290;

// What every trial of one search shares: the kernel computes these from the strike, the
// expiry, the rate and the dividend alone, never from the volatility, so the first
// trial's exact run gives them for all later ones, bit for bit.
struct FixedParts {
    double spot_ex_dividend;  // spot less the dividend's present value, > 0
    double pv_strike;
    double pv_dividend;
    double sqrt_expiry;
    double log_moneyness;     // ln((spot − PV(dividend)) / PV(strike))
    double scale;             // spot_ex_dividend + pv_strike + spot + |pv_dividend|
};

FixedParts fixed_parts(const OptionWork& w, double spot) {
    FixedParts f{};
    f.spot_ex_dividend = spot_ex_dividend(w, spot);
    f.pv_strike = w.pv_strike;
    f.pv_dividend = w.pv_dividend;
    f.sqrt_expiry = w.sqrt_expiry;
    f.log_moneyness = numeric::ln(numeric::quotient(spot - w.pv_dividend, w.pv_strike));
    const double scale = f.spot_ex_dividend + f.pv_strike + spot + std::fabs(f.pv_dividend);
    f.scale = !(scale < smallest_scale) ? scale : smallest_scale;  // NaN stays NaN
    return f;
}

// N(d) as the kernel forms it, but with the tail polynomial by Horner's rule. For an
// infinite d the kernel's k is 0, whose logarithm has no value: NaN there too, so that
// such a trial goes to the exact arithmetic.
double screened_normal(double d) {
    const double k = tail_variable(d);
    if (!(k > 0.0)) {
        return numeric::not_a_number;
    }
    const double tail = numeric::exp(-(d * d) / 2.0) * inv_sqrt_two_pi * tail_polynomial_by_horner(k);
    return d > 0.0 ? 1.0 - tail : tail;
}

// The model value at volatility sigma by the kernel's own operations (d1 and d2, the
// factor exp(−d²/2), the value formulas: all bit for bit the same), except for the tail
// polynomial, which is evaluated by Horner's rule.
double screened_value(const FixedParts& f, OptionKind kind, double spot, double sigma) {
    const double total_volatility = sigma * f.sqrt_expiry;
    const double d1 = numeric::quotient(f.log_moneyness, total_volatility) + 0.5 * sigma * f.sqrt_expiry;
    const double d2 = d1 - total_volatility;
    const double call = (spot - f.pv_dividend) * screened_normal(d1) - f.pv_strike * screened_normal(d2);
    return kind == OptionKind::call ? call : call - spot + f.pv_strike + f.pv_dividend;
}

}  // namespace

double implied_volatility_by_bisection(OptionWork& w, OptionKind kind, double spot,
                                       double strike, double expiry, double rate,
                                       double option_price, double dividend,
                                       double dividend_time) {
    std::uint8_t counter = 1;
    double low = lowest_volatility;
    double high = highest_volatility;
    double mid = 0.0;
    double difference = 0.0;
    // Bisection: the model value rises with the volatility, so a trial priced above the
    // market lowers the upper bound and one priced below raises the lower bound. It ends
    // when a trial comes within the price tolerance or after 20 steps; its answer is the
    // last trial, not the better bound.
    do {
        counter = counter + 1;
        mid = (low + high) / 2.0;
        run_kernel(w, spot, strike, expiry, rate, mid, dividend, dividend_time);
        if (w.error_flag || !(option_price > 0.0)) {
            return 0.0;
        }
        // An underlying worth no more than its dividend has no model value at any
        // volatility, so there is no implied volatility either.
        if (!(spot_ex_dividend(w, spot) > 0.0)) {
            return numeric::not_a_number;
        }
        difference = value_of(w, kind, spot) - option_price;
        if (difference >= 0.0) {
            high = mid;
        } else {
            low = mid;
        }
    } while (!(std::fabs(difference) < price_tolerance) && !(counter > last_step));

    if (!(std::fabs(difference) < price_tolerance) &&
        !reachable(w, kind, spot, strike, expiry, rate, option_price, dividend, dividend_time)) {
        return numeric::not_a_number;
    }
    return mid * numeric::percent;
}

// The same search as implied_volatility_by_bisection, answering exactly its result: the
// answer is the last trial, so each step needs from the model only two decisions, whether
// the difference model − price is at least 0 and whether it lies within the tolerance.
// Each later step first screens the trial with the Horner form of the tail polynomial
// (two exponentials instead of the kernel's sixteen library calls) and takes both
// decisions from it when the screened difference lies farther than the margin from 0 and
// from ±tolerance; only otherwise (and for the first trial, which also checks the inputs)
// it runs the exact kernel.
double implied_volatility(OptionWork& w, OptionKind kind, double spot, double strike,
                          double expiry, double rate, double option_price, double dividend,
                          double dividend_time) {
    std::uint8_t counter = 1;
    double low = lowest_volatility;
    double high = highest_volatility;
    double mid = 0.0;
    bool at_or_above = false;  // model value at the trial ≥ price
    bool within = false;       // |model value − price| < tolerance
    bool first = true;
    FixedParts fixed{};
    do {
        counter = counter + 1;
        mid = (low + high) / 2.0;
        bool decided = false;
        if (!first) {
            const double screened = screened_value(fixed, kind, spot, mid) - option_price;
            const double size = std::fabs(screened);
            const double margin = screening_margin * (fixed.scale + size);
            const bool sign_known = screened > margin || screened < -margin;
            const bool tolerance_known =
                size + margin < price_tolerance || size - margin >= price_tolerance;
            if (sign_known && tolerance_known) {
                at_or_above = screened > 0.0;
                within = size < price_tolerance;
                decided = true;
            }
        }
        if (!decided) {
            run_kernel(w, spot, strike, expiry, rate, mid, dividend, dividend_time);
            if (first) {
                if (w.error_flag || !(option_price > 0.0)) {
                    return 0.0;
                }
                if (!(spot_ex_dividend(w, spot) > 0.0)) {
                    return numeric::not_a_number;
                }
                fixed = fixed_parts(w, spot);
                first = false;
            }
            const double difference = value_of(w, kind, spot) - option_price;
            at_or_above = difference >= 0.0;
            within = std::fabs(difference) < price_tolerance;
        }
        if (at_or_above) {
            high = mid;
        } else {
            low = mid;
        }
    } while (!within && !(counter > last_step));

    if (!within &&
        !reachable(w, kind, spot, strike, expiry, rate, option_price, dividend, dividend_time)) {
        return numeric::not_a_number;
    }
    return mid * numeric::percent;
}

}  // namespace talpiren::options
