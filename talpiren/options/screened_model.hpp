// The screened model of the implied-volatility search: the kernel's difference model −
// price at a trial volatility, formed by the kernel's own operations except for the tail
// polynomial, which is evaluated by Horner's rule (five multiplications and four
// additions instead of a logarithm and four exponentials).
//
// The screened and the kernel's difference lie within 101u·M + 2.1u·|D| of each other
// (u = 2⁻⁵³; D the screened difference; M = S' + K' + spot + |PV(dividend)|, the size of
// the prepared amounts): the two polynomials differ by under 153u, and the value formulas
// and the subtraction of the price add their roundings. The margin used, 2⁻⁴⁰·(M + |D|),
// is eighty times that, so a decision the screened difference clears by the margin is the
// kernel's decision too. The proof, step by step, with what it assumes of the kernel:
// docs/implied-volatility.md, "The screening margin".
#pragma once

#include <cmath>
#include <cstddef>

#include "numeric/numeric.hpp"
#include "options/implied_volatility_search.hpp"
#include "options/kernel_lanes.hpp"
#include "options/normal_tail.hpp"
#include "options/option_kernel.hpp"

namespace talpiren::options::implied {

// The margin's factor, 2⁻⁴⁰ = 8192u. Non-finite quantities fail every comparison with
// the margin and go to the kernel's arithmetic.
inline constexpr double screening_margin = 0x1p-40;
// M is taken as at least this: where powers, products or the bell factor underflow, each
// rounding may be off by an absolute 2⁻¹⁰⁷⁴, a few dozen of them, below 1e-321.
inline constexpr double smallest_scale = 1e-290;

// How far the screened difference may lie from the kernel's: the margin at scale M and
// screened difference D. M covers the roundings of the model value, |D| the rounding of
// the difference itself, whose size is that of the price.
inline double screening_margin_for(double scale, double difference) {
    return screening_margin * (scale + std::fabs(difference));
}

// N(d) as the kernel forms it from its bell factor exp(−d²/2), but with the tail
// polynomial by Horner's rule; NaN where the kernel's k is 0 (an infinite d).
inline double screened_normal_from_bell(double d, double bell) {
    const double k = tail_variable(d);
    if (!(k > 0.0)) {
        return numeric::not_a_number;
    }
    return distribution_from_tail(d, lower_tail(bell, tail_polynomial_by_horner(k)));
}

// N(d) as the kernel forms it, but with the tail polynomial by Horner's rule, and its
// derivative N'(d) = 0.39894228 · exp(−d²/2) · (|d|·P(k) + p·k²·P'(k)), the density of
// the polynomial model (P' by Horner's rule too). For an infinite d the kernel's k is 0,
// whose logarithm has no value: NaN there too, so that such a trial goes to the exact
// arithmetic.
struct ScreenedNormal {
    double n, density;
};
inline ScreenedNormal screened_normal(double d) {
    const double k = tail_variable(d);
    if (!(k > 0.0)) {
        return {numeric::not_a_number, numeric::not_a_number};
    }
    const double bell = normal_bell(d);
    const double poly = tail_polynomial_by_horner(k);
    const double poly_slope = b1 + k * (2.0 * b2 + k * (3.0 * b3 + k * (4.0 * b4 + k * 5.0 * b5)));
    return {distribution_from_tail(d, lower_tail(bell, poly)),
            inv_sqrt_two_pi * bell * (std::fabs(d) * poly + tail_p * k * k * poly_slope)};
}

// The difference model − price at volatility sigma by the kernel's own operations (d1
// and d2, the factor exp(−d²/2), the value formulas: all bit for bit the same), except
// for the tail polynomial, which is evaluated by Horner's rule; and the derivative of
// the model value in the volatility, ∂/∂σ (S'·N(d1) − K'·N(d2)) =
// (K'·d1·N'(d2) − S'·d2·N'(d1)) / σ, since ∂d1/∂σ = −d2/σ and ∂d2/∂σ = −d1/σ (the same
// for the put, which differs by a constant).
struct Screened {
    double difference, slope;
};
inline Screened screened(const Search& s, double sigma) {
    const OptionWork& w = s.w;
    const DistributionArguments d = distribution_arguments(s.log_moneyness, w.sqrt_expiry, sigma);
    const ScreenedNormal n1 = screened_normal(d.d1);
    const ScreenedNormal n2 = screened_normal(d.d2);
    const double value =
        s.kind == OptionKind::call
            ? call_value_from(s.spot, w.pv_strike, w.pv_dividend, n1.n, n2.n)
            : put_value_from(s.spot, w.pv_strike, w.pv_dividend, n1.n, n2.n);
    const double slope =
        (w.pv_strike * d.d1 * n2.density - spot_ex_dividend(w, s.spot) * d.d2 * n1.density) / sigma;
    return {value - s.price, slope};
}

// The screened differences at n trial volatilities at once: each the difference of
// screened(s, sigma[i]), formed by the same operations (the bell factors are correctly
// rounded whether they come four at a time or one by one), so the same screening margin
// holds for each. The exponentials of the 2n bell factors go four at a time.
template <class E, std::size_t n>
void screened_differences(const Search& s, const double (&sigma)[n], double (&difference)[n]) {
    const OptionWork& w = s.w;
    DistributionArguments d[n];
    double bell_argument[2 * n];
    double bell[2 * n];
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = distribution_arguments(s.log_moneyness, w.sqrt_expiry, sigma[i]);
        bell_argument[2 * i] = normal_bell_argument(d[i].d1);
        bell_argument[2 * i + 1] = normal_bell_argument(d[i].d2);
    }
    exp_each<E>(bell_argument, bell);
    for (std::size_t i = 0; i < n; ++i) {
        const double n1 = screened_normal_from_bell(d[i].d1, bell[2 * i]);
        const double n2 = screened_normal_from_bell(d[i].d2, bell[2 * i + 1]);
        const double value = s.kind == OptionKind::call
                                 ? call_value_from(s.spot, w.pv_strike, w.pv_dividend, n1, n2)
                                 : put_value_from(s.spot, w.pv_strike, w.pv_dividend, n1, n2);
        difference[i] = value - s.price;
    }
}

// The decisions of one step as the screening proves them, if it can: the screened
// difference lies farther than the margin from 0 and from ±tolerance.
inline bool screened_decisions(const Search& s, double sigma, bool& at_or_above, bool& within) {
    const double difference = screened(s, sigma).difference;
    const double size = std::fabs(difference);
    const double margin = screening_margin_for(s.scale, difference);
    const bool sign_known = difference > margin || difference < -margin;
    const bool tolerance_known = size + margin < price_tolerance || size - margin >= price_tolerance;
    at_or_above = difference > 0.0;
    within = size < price_tolerance;
    return sign_known && tolerance_known;
}

}  // namespace talpiren::options::implied
