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

// One search: the prepared option (its record holds sqrt_expiry, pv_strike and
// pv_dividend, the same for every trial), and what the comparisons need.
struct Search {
    OptionWork& w;
    OptionKind kind;
    double spot;
    double log_moneyness;  // ln((spot − PV(dividend)) / PV(strike))
    double price;
    double scale;          // M = S' + K' + spot + |PV(dividend)|, at least 1e-290
};

// The exact difference model − price at a trial: the kernel's step at the volatility.
double exact_difference(const Search& s, double sigma) {
    at_volatility(s.w, s.log_moneyness, sigma);
    return value_of(s.w, s.kind, s.spot) - s.price;
}

// Ended by the step limit: the last trial answers only where some volatility in the
// interval reproduces the price, that is where the price lies less than the tolerance
// above the model value at the top of the interval and less than the tolerance below
// the value at its bottom. Otherwise the search has merely closed in on an end of the
// interval (or the model has no value), and the answer is NaN.
bool reachable(const Search& s) {
    at_volatility(s.w, s.log_moneyness, highest_volatility);
    const double at_top = value_of(s.w, s.kind, s.spot);
    at_volatility(s.w, s.log_moneyness, lowest_volatility);
    const double at_bottom = value_of(s.w, s.kind, s.spot);
    return s.price - at_top < price_tolerance && at_bottom - s.price < price_tolerance;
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

// N(d) as the kernel forms it, but with the tail polynomial by Horner's rule, and its
// derivative N'(d) = 0.39894228 · exp(−d²/2) · (|d|·P(k) + p·k²·P'(k)), the density of
// the polynomial model (P' by Horner's rule too). For an infinite d the kernel's k is 0,
// whose logarithm has no value: NaN there too, so that such a trial goes to the exact
// arithmetic.
struct ScreenedNormal {
    double n, density;
};
ScreenedNormal screened_normal(double d) {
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
Screened screened(const Search& s, double sigma) {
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

// The decisions of one step as the screening proves them, if it can: the screened
// difference lies farther than the margin from 0 and from ±tolerance.
bool screened_decisions(const Search& s, double sigma, bool& at_or_above, bool& within) {
    const double difference = screened(s, sigma).difference;
    const double size = std::fabs(difference);
    const double margin = screening_margin * (s.scale + size);
    const bool sign_known = difference > margin || difference < -margin;
    const bool tolerance_known = size + margin < price_tolerance || size - margin >= price_tolerance;
    at_or_above = difference > 0.0;
    within = size < price_tolerance;
    return sign_known && tolerance_known;
}

// The bisection step by step: each step's decisions from the screening where it proves
// them, from the kernel's step at the volatility otherwise.
double bisection(const Search& s) {
    std::uint8_t counter = 1;
    double low = lowest_volatility;
    double high = highest_volatility;
    double mid = 0.0;
    bool at_or_above = false;  // model value at the trial ≥ price
    bool within = false;       // |model value − price| < tolerance
    do {
        counter = counter + 1;
        mid = (low + high) / 2.0;
        if (!screened_decisions(s, mid, at_or_above, within)) {
            const double difference = exact_difference(s, mid);
            at_or_above = difference >= 0.0;
            within = std::fabs(difference) < price_tolerance;
        }
        if (at_or_above) {
            high = mid;
        } else {
            low = mid;
        }
    } while (!within && !(counter > last_step));

    if (!within && !reachable(s)) {
        return numeric::not_a_number;
    }
    return mid * percent;
}

// ---- The search from the model's roots ---------------------------------------------
//
// The bisection's answer is its last trial, and every trial before it was decided
// "below the price by the tolerance or more" or "above it by the tolerance or more";
// the last one "within the tolerance" (or the step limit came first). The model value
// rises with the volatility (shown below), so these decisions are comparisons with the
// two volatilities σ₋ and σ₊ at which the model is worth price − tolerance and
// price + tolerance. Those two are found once, on the screened form of the model, by
// Newton's method; the 20 steps are then replayed by comparing each trial with them,
// without any model arithmetic. Last, the replayed decisions are proved for the model
// the kernel computes: the highest trial decided below, the lowest decided above and
// the trial decided within are screened (three evaluations instead of some twenty), and
// the bound below carries each proof to all the other trials decided alike. Where any
// proof fails (a trial within a rounding's reach of σ₋ or σ₊, or values that are not
// finite), the answer comes from the bisection step by step instead; the replay never
// answers otherwise than it.
//
// The model rises with the volatility. Take the real-number model F(σ) = S'·N(d1) −
// K'·N(d2) (the put adds the constant K' + PV(dividend) − spot) with S' and K' the
// prepared floating-point numbers, the polynomial distribution N of the kernel,
// L = ln(S'/K') exactly, v = σ·√T and d1,2 = L/v ± v/2. Away from d = 0, N'(d) =
// c·e^(−d²/2)·G(|d|) with c = 0.39894228 and G(t) = t·P(k) + p·k²·P'(k), k = 1/(1 + p·t).
// From d1² − d2² = 2L, K'·e^(−d2²/2) = S'·e^(−d1²/2), and with ∂d1/∂σ = −d2/σ,
// ∂d2/∂σ = −d1/σ:
//     F'(σ) = (c·S'·e^(−d1²/2) / σ) · (d1·G(|d2|) − d2·G(|d1|)),   d1 − d2 = v > 0.
// This is positive when G > 0 and G(t)/t falls for t > 0 (for d1 > 0 ≥ d2 the bracket
// is positive term by term; for d1 > d2 > 0 it is d1·d2·(G(d2)/d2 − G(d1)/d1); for
// 0 ≥ d1 > d2 likewise with |d2|, |d1|). Both hold: with t = (1 − k)/(p·k), G is a
// polynomial in k of degree 6 with values from 0.99998 to 1.3788 on [0, 1], and
// G(t) − t·G'(t) = G + k·(1 − k)·dG/dk is one of degree 7 whose least value on [0, 1]
// (at its critical points, found from its coefficients) is 0.955. At d = 0 the
// polynomial model steps up (1 − 2·c·P(1) = 2.1e-9 > 0), and d1 passes 0 upwards, d2
// downwards, as σ grows (where d1 = 0, ∂d1/∂σ = −d2/σ = v/σ > 0; where d2 = 0,
// ∂d2/∂σ = −d1/σ < 0), which raises the value both times. So F is increasing.
//
// How far the kernel's value K(σ) lies from F(σ). Let u = 2⁻⁵³, ε = 8u (exp and log),
// R = (1 + |L|)/v + v. The kernel's L is ln(fl(S'/K')), off from the exact one by at
// most 1.01u + ε|L|; its d1 is fl(fl(L/fl(v)) + fl(0.5σ·√T)), off by at most
// 12.5u·R, and its d2 by at most 15.1u·R. The polynomial model has |N'| ≤ c·1.3788 <
// 0.56, so each N moves by at most 9u·R through its d, plus the step 2.1e-9 if the
// kernel's d and the exact one lie on either side of 0. The kernel's own evaluation of
// N at its d is off by at most 52u (its powers and sums as in steps 1 and 2 above, the
// tail variable 15u through P' < 5, the bell factor 4.8u since (d²/2)·e^(−d²/2) ≤ 1/e,
// three roundings); the value formulas add as in steps 5 and 6. So
//     |K(σ) − F(σ)| ≤ M·(18u·R + 110u) + M·2.1e-9·[a d may lie on the wrong side of 0].
// The bound used, E(σ) = M·(2⁻⁴⁶·R + 2⁻⁴⁴) and 2⁻²⁷·M more where a side of 0 is in
// doubt, is several times that. A d cannot lie on the wrong side where the kernel's
// d is farther than 2⁻⁴⁴·R (512u·R) from 0. For L > 2⁻⁴⁰·(1 + |L|), d1 ≥
// min(L/(1 + L), 1/2)·R is never in doubt and d2 = L/v − v/2 falls with σ, so over a
// range of trials it keeps its side when the kernel's d2 at both ends lies beyond
// 2⁻⁴⁴·R of the larger end-R (R is convex in σ, so the ends bound it); for
// L < −2⁻⁴⁰·(1 + |L|) the same with d1 and d2 exchanged (d1 rises with σ); for L
// nearer 0 the step is always counted.
//
// For the trials σᵢ decided below, all at most the highest of them, A: the kernel's
// difference at σᵢ is at most F(σᵢ) − price + E(σᵢ) ≤ F(A) − price + E(σᵢ) ≤
// K(A) − price + E(A) + E(σᵢ), and K(A) lies within the screening margin of the
// screened value at A; so screened(A) + margin + 2·max E < −tolerance proves every
// such trial below by the tolerance or more (a real difference below −0.0001 rounds to
// at most −0.0001). Above, the mirror image with the lowest trial decided above.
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

// The search replayed from σ₋ and σ₊ and proved, as described above; false where a proof
// fails, and answer is then not set.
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
        const double margin = screening_margin * (s.scale + std::fabs(at));
        if (!(at + margin + 2.0 * model_error(s, lowest_below, highest_below) < -price_tolerance)) {
            return false;
        }
    }
    if (lowest_above < 2.0) {
        const double at = screened(s, lowest_above).difference;
        const double margin = screening_margin * (s.scale + std::fabs(at));
        if (!(at - margin - 2.0 * model_error(s, lowest_above, highest_above) > price_tolerance)) {
            return false;
        }
    }
    if (within) {
        // The last trial ends the search whatever the sign of its difference.
        const double size = std::fabs(screened(s, mid).difference);
        if (!(size + screening_margin * (s.scale + size) < price_tolerance)) {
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

// The bisection: the model value rises with the volatility, so a trial priced at or
// above the market lowers the upper bound and one priced below raises the lower bound.
// It ends when a trial comes within the price tolerance or after 20 steps; its answer is
// the last trial, not the better bound. Every step needs from the model only two
// decisions, whether the difference model − price is at least 0 and whether it lies
// within the tolerance.
//
// The inputs are checked first, with the first trial (always positive) as the kernel's
// volatility: a rejection answers 0 before anything else. The option is prepared once:
// its normalized expiry, rate and dividend time, and what the kernel derives from them,
// are the same in every step, where only the volatility changes. The decisions then come
// from the model's roots where they can be proved, otherwise step by step.
double implied_volatility(OptionWork& w, OptionKind kind, double spot, double strike,
                          double expiry, double rate, double option_price, double dividend,
                          double dividend_time) {
    const double first_trial = (lowest_volatility + highest_volatility) / 2.0;
    w.error_flag = !accepted(spot, strike, expiry, rate, first_trial);
    if (w.error_flag || !(option_price > 0.0)) {
        return 0.0;
    }
    double sigma = first_trial;  // below 1, so never read as percent
    normalize(expiry, rate, sigma, dividend_time);
    const double log_moneyness = prepare(w, spot, strike, expiry, rate, dividend, dividend_time);
    // An underlying worth no more than its dividend has no model value at any
    // volatility, so there is no implied volatility either.
    if (!(spot_ex_dividend(w, spot) > 0.0)) {
        return numeric::not_a_number;
    }
    double scale = spot_ex_dividend(w, spot) + w.pv_strike + spot + std::fabs(w.pv_dividend);
    scale = !(scale < smallest_scale) ? scale : smallest_scale;  // NaN stays NaN
    const Search s{w, kind, spot, log_moneyness, option_price, scale};
    double answer = 0.0;
    if (replayed(s, answer)) {
        return answer;
    }
    return bisection(s);
}

}  // namespace talpiren::options
