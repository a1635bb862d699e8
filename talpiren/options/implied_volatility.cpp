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

double value_of(const OptionWork& w, OptionKind kind, double spot) {
    return kind == OptionKind::call ? call_value_of(w, spot) : put_value_of(w, spot);
}

// Ended by the step limit: the last trial answers only where some volatility in the
// interval reproduces the price, that is where the price lies less than the tolerance
// above the model value at the top of the interval and less than the tolerance below
// the value at its bottom. Otherwise the search has merely closed in on an end of the
// interval (or the model has no value), and the answer is NaN.
bool reachable(OptionWork& w, OptionKind kind, double spot, double log_moneyness,
               double option_price) {
    at_volatility(w, log_moneyness, highest_volatility);
    const double at_top = value_of(w, kind, spot);
    at_volatility(w, log_moneyness, lowest_volatility);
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

// N(d) as the kernel forms it, but with the tail polynomial by Horner's rule. For an
// infinite d the kernel's k is 0, whose logarithm has no value: NaN there too, so that
// such a trial goes to the exact arithmetic.
double screened_normal(double d) {
    const double k = tail_variable(d);
    if (!(k > 0.0)) {
        return numeric::not_a_number;
    }
    return distribution_from_tail(d, lower_tail(normal_bell(d), tail_polynomial_by_horner(k)));
}

// The model value at volatility sigma by the kernel's own operations (d1 and d2, the
// factor exp(−d²/2), the value formulas: all bit for bit the same), except for the tail
// polynomial, which is evaluated by Horner's rule. w holds the prepared quantities.
double screened_value(const OptionWork& w, OptionKind kind, double spot, double log_moneyness,
                      double sigma) {
    const DistributionArguments d = distribution_arguments(log_moneyness, w.sqrt_expiry, sigma);
    const double n_d1 = screened_normal(d.d1);
    const double n_d2 = screened_normal(d.d2);
    return kind == OptionKind::call
               ? call_value_from(spot, w.pv_strike, w.pv_dividend, n_d1, n_d2)
               : put_value_from(spot, w.pv_strike, w.pv_dividend, n_d1, n_d2);
}

}  // namespace

// The bisection: the model value rises with the volatility, so a trial priced at or
// above the market lowers the upper bound and one priced below raises the lower bound.
// It ends when a trial comes within the price tolerance or after 20 steps; its answer is
// the last trial, not the better bound. Every step needs from the model only two
// decisions, whether the difference model − price is at least 0 and whether it lies
// within the tolerance.
//
// The first step checks the inputs (a rejection answers 0 before anything else) and
// prepares the option once: its normalized expiry, rate and dividend time, and what the
// kernel derives from them, are the same in every step, where only the volatility
// changes. Each later step first screens the trial with the Horner form of the tail
// polynomial (two exponentials instead of the kernel's sixteen library calls) and takes
// both decisions from it when the screened difference lies farther than the margin from
// 0 and from ±tolerance; only otherwise (and for the first trial) it runs the kernel's
// step at the volatility.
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
    double log_moneyness = 0.0;
    double scale = 0.0;
    do {
        counter = counter + 1;
        mid = (low + high) / 2.0;
        bool decided = false;
        if (!first) {
            const double screened = screened_value(w, kind, spot, log_moneyness, mid) - option_price;
            const double size = std::fabs(screened);
            const double margin = screening_margin * (scale + size);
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
            if (first) {
                // The kernel's check, with the trial (always positive) as the volatility.
                w.error_flag = !accepted(spot, strike, expiry, rate, mid);
                if (w.error_flag || !(option_price > 0.0)) {
                    return 0.0;
                }
                double sigma = mid;  // below 1, so never read as percent
                normalize(expiry, rate, sigma, dividend_time);
                log_moneyness = prepare(w, spot, strike, expiry, rate, dividend, dividend_time);
                // An underlying worth no more than its dividend has no model value at any
                // volatility, so there is no implied volatility either.
                if (!(spot_ex_dividend(w, spot) > 0.0)) {
                    return numeric::not_a_number;
                }
                scale = spot_ex_dividend(w, spot) + w.pv_strike + spot + std::fabs(w.pv_dividend);
                scale = !(scale < smallest_scale) ? scale : smallest_scale;  // NaN stays NaN
                first = false;
            }
            at_volatility(w, log_moneyness, mid);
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

    if (!within && !reachable(w, kind, spot, log_moneyness, option_price)) {
        return numeric::not_a_number;
    }
    return mid * percent;
}

}  // namespace talpiren::options
