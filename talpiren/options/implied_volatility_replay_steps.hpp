// The steps of the implied-volatility search replayed from the model's roots (see
// implied_volatility_replay.cpp), written once for the library's exp and ln as the
// baseline build calls them and as the kernel's twin for processors with FMA inlines
// them (E, as in kernel_lanes.hpp). Both answer the same bits: every exp is correctly
// rounded.
#pragma once

#include <cmath>

#include "numeric/numeric.hpp"
#include "options/implied_volatility_replay.hpp"
#include "options/implied_volatility_trials.hpp"
#include "options/screened_model.hpp"

// NOLINTBEGIN(misc-definitions-in-headers): definitions with internal linkage
namespace talpiren::options::implied {
namespace {  // NOLINT(cert-dcl59-cpp, google-build-namespaces): internal to two files

// The estimate of the model: the screened model's arithmetic with one exponential instead
// of two, and the model's bend. Only the replay's guesses of σ₋ and σ₊ come from it, and
// the proofs decide whether those guesses hold, so its roundings need no bound: it needs
// only to lie close enough to the model that its roots fall between the same trials.
// exp(−d2²/2) = exp(−d1²/2)·S'/K', since d1² − d2² = 2·L. The bend is F''/F', taken from
// the lognormal model, whose vega changes by the factor d1·d2/σ: a Halley step with it
// converges nearly cubically (the polynomial model's curvature differs by the
// approximation's small error in the density's slope). Both are taken per unit of σ by
// a reciprocal formed at the start, so that no division waits at the end.
struct Estimate {
    double difference, slope, bend;
};
template <class E>
Estimate estimated(const Search& s, double forward_ratio, double sigma) {
    const OptionWork& w = s.w;
    const double per_sigma = 1.0 / sigma;
    const DistributionArguments d = distribution_arguments(s.log_moneyness, w.sqrt_expiry, sigma);
    const double bell1 = E::exp(normal_bell_argument(d.d1));
    const double bell2 = bell1 * forward_ratio;
    const double k1 = tail_variable(d.d1);
    const double k2 = tail_variable(d.d2);
    const double poly1 = tail_polynomial_by_horner(k1);
    const double poly2 = tail_polynomial_by_horner(k2);
    const double slope1 = b1 + k1 * (2.0 * b2 + k1 * (3.0 * b3 + k1 * (4.0 * b4 + k1 * 5.0 * b5)));
    const double slope2 = b1 + k2 * (2.0 * b2 + k2 * (3.0 * b3 + k2 * (4.0 * b4 + k2 * 5.0 * b5)));
    const double n1 = distribution_from_tail(d.d1, lower_tail(bell1, poly1));
    const double n2 = distribution_from_tail(d.d2, lower_tail(bell2, poly2));
    const double value = s.kind == OptionKind::call
                             ? call_value_from(s.spot, w.pv_strike, w.pv_dividend, n1, n2)
                             : put_value_from(s.spot, w.pv_strike, w.pv_dividend, n1, n2);
    const double density1 =
        inv_sqrt_two_pi * bell1 * (std::fabs(d.d1) * poly1 + tail_p * k1 * k1 * slope1);
    const double density2 =
        inv_sqrt_two_pi * bell2 * (std::fabs(d.d2) * poly2 + tail_p * k2 * k2 * slope2);
    const double slope =
        (w.pv_strike * d.d1 * density2 - spot_ex_dividend(w, s.spot) * d.d2 * density1) * per_sigma;
    return {value - s.price, slope, d.d1 * d.d2 * per_sigma};
}

// Halley's method on the estimate stops once its step is below this share of the
// volatility, and answers the point that step leads to. Near the money the model is
// nearly straight and the step that small leaves an error far below the spacing 2⁻²⁰
// of the last trials (Halley's step cubes the relative error); the stop is chosen by
// measurement: 2⁻⁷ takes a further evaluation in about one search in five near the money
// and leaves about as many to the bisection (5 in 3,823 more replayed), 2⁻⁵ leaves more (5 %
// instead of 1.2 %). At most estimate_steps steps.
constexpr double estimate_accuracy = 0x1p-6;
constexpr int estimate_steps = 8;

// Where the estimate's root lies: the volatility at which the estimate is worth price +
// target, with the slope and bend at the last point evaluated (last). 0 or 2 where the
// root lies beyond an end of the interval (checked once, when a step heads past that
// end), beyond every trial; NaN where the estimate has no value or does not settle.
struct Root {
    double at, last, slope, bend;
};
template <class E>
Root estimated_root(const Search& s, double forward_ratio, double target, double start) {
    double lo = lowest_volatility;
    double hi = highest_volatility;
    bool lo_seen = false;
    bool hi_seen = false;
    double x = start;
    for (int step = 0; step < estimate_steps; ++step) {
        const Estimate e = estimated<E>(s, forward_ratio, x);
        const double f = e.difference - target;
        if (!(std::isfinite(f) && e.slope > 0.0 && std::isfinite(e.bend))) {
            break;
        }
        if (f < 0.0) {
            lo = x;
            lo_seen = true;
        } else {
            hi = x;
            hi_seen = true;
        }
        // Halley's step f / (F' − f·F''/2), one division after f; Newton's, f / F', where
        // the bend would take more than half the slope away.
        const double bent_slope = e.slope - 0.5 * f * e.bend;
        const double change = bent_slope > 0.5 * e.slope ? f / bent_slope : f / e.slope;
        double next = x - change;
        if (!(next > lo && next < hi)) {
            if (!hi_seen && !(next < hi)) {
                if (estimated<E>(s, forward_ratio, highest_volatility).difference - target < 0.0) {
                    return {2.0, x, e.slope, e.bend};
                }
                hi_seen = true;
            } else if (!lo_seen && !(next > lo)) {
                if (estimated<E>(s, forward_ratio, lowest_volatility).difference - target >= 0.0) {
                    return {0.0, x, e.slope, e.bend};
                }
                lo_seen = true;
            }
            next = (lo + hi) / 2.0;
        } else if (std::fabs(change) < estimate_accuracy * x) {
            return {next, x, e.slope, e.bend};
        }
        x = next;
    }
    return {numeric::not_a_number, 0.0, 0.0, 0.0};
}

template <class E>
bool replayed_with(const Search& s, double& answer) {
    const double sqrt_expiry = s.w.sqrt_expiry;
    // The start: the volatility Corrado and Miller's approximation gives for the call
    // (C. J. Corrado, T. W. Miller, "A note on a simple, accurate formula to compute
    // implied standard deviations", Journal of Banking & Finance 20 (1996) 595–603; the
    // put's price made a call's by parity), or where that lies outside the interval the
    // point of inflection in σ, √(2|L|)/√T; where that lies outside too, the price is far
    // out in the tails of the model, where the root search crawls, and the bisection is
    // quicker.
    const double inflection = numeric::sqrt(2.0 * std::fabs(s.log_moneyness)) / sqrt_expiry;
    const double forward_gap = spot_ex_dividend(s.w, s.spot) - s.w.pv_strike;
    const double call_price = s.kind == OptionKind::call ? s.price : s.price + forward_gap;
    const double excess = call_price - forward_gap / 2.0;
    const double pi = 3.14159265358979323846;
    const double root_term = excess * excess - forward_gap * forward_gap / pi;
    double start = numeric::sqrt(2.0 * pi) / (spot_ex_dividend(s.w, s.spot) + s.w.pv_strike) *
                   (excess + (root_term > 0.0 ? numeric::sqrt(root_term) : 0.0)) / sqrt_expiry;
    if (!(start > lowest_volatility && start < highest_volatility)) {
        start = inflection;
    }
    if (!(start > lowest_volatility && start < highest_volatility)) {
        return false;
    }
    const double forward_ratio = spot_ex_dividend(s.w, s.spot) / s.w.pv_strike;
    // The volatility σ₀ at which the estimate is worth the price. Within the tolerance
    // the model is nearly a parabola: σ± ≈ σ₀ ± h − bend·h²/2 with h = tolerance / F'(σ₀),
    // where F'(σ₀) ≈ F'(last)·(1 + bend·(σ₀ − last)). Where h is not small against σ₀
    // (a flat model), or σ₀ lies beyond an end, σ₋ and σ₊ are searched for each.
    const Root middle = estimated_root<E>(s, forward_ratio, 0.0, start);
    if (std::isnan(middle.at)) {
        return false;
    }
    double below = middle.at;
    double above = middle.at;
    const double slope_at = middle.slope * (1.0 + middle.bend * (middle.at - middle.last));
    const double h = price_tolerance / slope_at;
    if (middle.at > lowest_volatility && middle.at < highest_volatility && h > 0.0 &&
        h < 0x1p-8 * middle.at) {
        below = middle.at - h - 0.5 * middle.bend * h * h;
        above = middle.at + h - 0.5 * middle.bend * h * h;
    } else {
        if (middle.at > lowest_volatility) {
            below = estimated_root<E>(s, forward_ratio, -price_tolerance,
                                      middle.at < highest_volatility ? middle.at : start)
                        .at;
        }
        if (middle.at < highest_volatility) {
            above = estimated_root<E>(s, forward_ratio, price_tolerance,
                                      middle.at > lowest_volatility ? middle.at : start)
                        .at;
        }
        if (!(above >= below)) {
            return false;
        }
    }

    const ReplayedPath path = replayed_path(below, above);
    const double mid = path.last;
    const bool within = path.within;
    const double lowest_below = path.lowest_below, highest_below = path.highest_below;
    const double lowest_above = path.lowest_above, highest_above = path.highest_above;

    // The three proofs' screened differences, at the highest trial decided below, the
    // lowest decided above and the last (a trial of the path stands in for one that is
    // missing), side by side.
    const double at[3] = {highest_below > 0.0 ? highest_below : mid,
                          lowest_above < 2.0 ? lowest_above : mid, mid};
    double difference[3];
    screened_differences<E>(s, at, difference);
    if (highest_below > 0.0) {
        const double margin = screening_margin_for(s.scale, difference[0]);
        if (!(difference[0] + margin + 2.0 * model_error(s, lowest_below, highest_below) <
              -price_tolerance)) {
            return false;
        }
    }
    if (lowest_above < 2.0) {
        const double margin = screening_margin_for(s.scale, difference[1]);
        if (!(difference[1] - margin - 2.0 * model_error(s, lowest_above, highest_above) >
              price_tolerance)) {
            return false;
        }
    }
    if (within) {
        // The last trial ends the search whatever the sign of its difference.
        const double size = std::fabs(difference[2]);
        const double margin = screening_margin_for(s.scale, size);
        if (!(size + margin < price_tolerance)) {
            return false;
        }
    } else if (!reachable(s)) {
        answer = numeric::not_a_number;
        return true;
    }
    answer = mid * percent;
    return true;
}

}  // namespace
}  // namespace talpiren::options::implied
// NOLINTEND(misc-definitions-in-headers)
