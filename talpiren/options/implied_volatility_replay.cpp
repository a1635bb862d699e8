// The implied-volatility search replayed from the model's roots. The bisection's
// decisions are comparisons of each trial with the two volatilities σ₋ and σ₊ at which
// the model is worth price − tolerance and price + tolerance, since the model value rises
// with the volatility. Those two are found once, on the screened model, by Newton's
// method; the 20 steps are replayed against them without any model arithmetic; and the
// replayed decisions are proved for the kernel's model with three screened evaluations
// (the highest trial decided below, the lowest decided above, the one decided within),
// which a bound E(σ) on the kernel's distance from the real-number model carries to
// every other trial decided alike. Where a proof fails, the bisection decides step by
// step instead: the replay never answers otherwise than it. The proofs (the model rises
// with the volatility; the bound E; carrying the three proofs): docs/implied-volatility.md,
// "The replay from the model's roots".
#include "options/implied_volatility_replay.hpp"

#include <cmath>
#include <cstdint>

#include "numeric/numeric.hpp"
#include "options/screened_model.hpp"

namespace talpiren::options::implied {
namespace {

// E(σ) = M·(model_bound·R + model_floor), and M·model_step more where a d may lie on
// the wrong side of 0, with R = (1 + |L|)/v + v; a d is not in doubt farther than
// model_floor·R from 0, nor for |L| beyond clearly_off_zero·(1 + |L|).
constexpr double model_bound = 0x1p-46;
constexpr double model_floor = 0x1p-44;
constexpr double model_step = 0x1p-27;
constexpr double clearly_off_zero = 0x1p-40;
// Newton's method stops when its step is below this, and answers the point that step
// leads to (off by about the square of the step times the model's curvature over its
// slope: a trial that close to σ₋ or σ₊ is left to the proofs, which fail there, and to
// the bisection). The bracket keeps every step inside the interval. Each step waits for
// the one before, so where six have not converged the bisection, whose trials the
// processor can overlap, is quicker: the root search gives up.
constexpr double root_accuracy = 0x1p-24;
constexpr int root_steps = 6;

// R = (1 + |L|)/v + v at volatility sigma.
double reach(const Search& s, double sigma) {
    const double v = sigma * s.w.sqrt_expiry;
    return (1.0 + std::fabs(s.log_moneyness)) / v + v;
}

}  // namespace

// The largest E over the trials from first to last (first ≤ last).
double model_error(const Search& s, double first, double last) {
    const double r_first = reach(s, first);
    const double r_last = reach(s, last);
    const double r = r_first > r_last ? r_first : r_last;
    double e = s.scale * (model_bound * r + model_floor);
    const double l = s.log_moneyness;
    bool in_doubt = true;
    if (l > clearly_off_zero * (1.0 + l) || -l > clearly_off_zero * (1.0 - l)) {
        const DistributionArguments a = distribution_arguments(l, s.w.sqrt_expiry, first);
        const DistributionArguments b = distribution_arguments(l, s.w.sqrt_expiry, last);
        const double da = l > 0.0 ? a.d2 : a.d1;
        const double db = l > 0.0 ? b.d2 : b.d1;
        const double off = model_floor * r;
        in_doubt = !((da > off && db > off) || (da < -off && db < -off));
    }
    if (in_doubt) {
        e = e + s.scale * model_step;
    }
    return e;
}

namespace {

// The volatility at which the screened model is worth price + target, by Newton's method
// from start, kept inside the bracket the signs seen so far allow; a step that would
// leave it bisects the bracket instead. Where the root lies beyond an end of the interval
// (checked once, when a step heads past that end), it answers 0 or 2, beyond every trial.
// NaN where the screened model has no value, or after root_steps steps.
double screened_root(const Search& s, double target, double start, double& slope) {
    double lo = lowest_volatility;
    double hi = highest_volatility;
    bool lo_seen = false;
    bool hi_seen = false;
    double x = start;
    for (int step = 0; step < root_steps; ++step) {
        const Screened e = screened(s, x);
        const double f = e.difference - target;
        if (std::isnan(f)) {
            return numeric::not_a_number;
        }
        if (f < 0.0) {
            lo = x;
            lo_seen = true;
        } else {
            hi = x;
            hi_seen = true;
        }
        slope = e.slope;
        double next = x - f / e.slope;
        if (!(next > lo && next < hi)) {
            if (!hi_seen && !(next < hi)) {
                if (screened(s, highest_volatility).difference - target < 0.0) {
                    return 2.0;
                }
                hi_seen = true;
            } else if (!lo_seen && !(next > lo)) {
                if (screened(s, lowest_volatility).difference - target >= 0.0) {
                    return 0.0;
                }
                lo_seen = true;
            }
            next = (lo + hi) / 2.0;
        }
        if (std::fabs(next - x) < root_accuracy) {
            return next;
        }
        x = next;
    }
    return numeric::not_a_number;
}

}  // namespace

bool replayed(const Search& s, double& answer) {
    const double sqrt_expiry = s.w.sqrt_expiry;
    // Newton's method on the price of the model, from the volatility Corrado and Miller's
    // approximation gives for the call (C. J. Corrado, T. W. Miller, "A note on a simple,
    // accurate formula to compute implied standard deviations", Journal of Banking &
    // Finance 20 (1996) 595–603; the put's price made a call's by parity), or
    // where that lies outside the interval from the point of inflection in σ, √(2|L|)/√T;
    // where that lies outside too, the price is far out in the tails of the model, where
    // Newton's method crawls, and the bisection is quicker.
    const double inflection = numeric::sqrt(2.0 * std::fabs(s.log_moneyness)) / sqrt_expiry;
    const double forward_gap = spot_ex_dividend(s.w, s.spot) - s.w.pv_strike;
    const double call_price =
        (s.kind == OptionKind::call ? s.price : s.price + forward_gap) - price_tolerance;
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
    double slope = 0.0;
    const double below = screened_root(s, -price_tolerance, start, slope);
    if (std::isnan(below)) {
        return false;
    }
    double above = below;
    if (below < highest_volatility) {
        // Within the tolerance the model is nearly linear: σ₊ ≈ σ₋ + 2·tolerance / slope,
        // unless σ₋ lies beyond the lower end, or the model is too flat there for that.
        const double guess = below + 2.0 * price_tolerance / slope;
        const bool near = below > lowest_volatility && guess > below && guess < highest_volatility;
        above = screened_root(s, price_tolerance, near ? guess : inflection, slope);
        if (!(above >= below)) {
            return false;
        }
    }

    std::uint8_t counter = 1;
    double low = lowest_volatility;
    double high = highest_volatility;
    double mid = 0.0;
    bool within = false;
    double lowest_below = 2.0, highest_below = 0.0;  // the trials decided below
    double lowest_above = 2.0, highest_above = 0.0;  // and above
    do {
        counter = counter + 1;
        mid = (low + high) / 2.0;
        if (mid <= below) {
            lowest_below = lowest_below < mid ? lowest_below : mid;
            highest_below = mid;
            low = mid;
        } else if (mid >= above) {
            lowest_above = mid;
            highest_above = highest_above > mid ? highest_above : mid;
            high = mid;
        } else {
            within = true;
        }
    } while (!within && !(counter > last_step));

    if (highest_below > 0.0) {
        const double at = screened(s, highest_below).difference;
        const double margin = screening_margin_for(s.scale, at);
        if (!(at + margin + 2.0 * model_error(s, lowest_below, highest_below) < -price_tolerance)) {
            return false;
        }
    }
    if (lowest_above < 2.0) {
        const double at = screened(s, lowest_above).difference;
        const double margin = screening_margin_for(s.scale, at);
        if (!(at - margin - 2.0 * model_error(s, lowest_above, highest_above) > price_tolerance)) {
            return false;
        }
    }
    if (within) {
        // The last trial ends the search whatever the sign of its difference.
        const double size = std::fabs(screened(s, mid).difference);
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

}  // namespace talpiren::options::implied
