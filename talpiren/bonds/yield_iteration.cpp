#include "bonds/yield_iteration.hpp"

#include <cmath>
#include <limits>

#include "bonds/bond_model.hpp"
#include "numeric/numeric.hpp"

namespace talpiren::bonds {
namespace {

constexpr double fixed_trial = 1.0;      // percent; the end of the chord that stays put
// The first moving trial, in percent: far above the yield of any ordinary bond, so for
// every yield between 1 % and 110 % the chord from 1 % to here spans the root. For a
// bond with positive flows the gap (market less model price) rises with the yield and
// is concave (the model price is a sum of convex discount factors), so the chord lies
// below it and crosses zero at or above the root: every later trial stays above the
// root and falls toward it. Where the root lies above 110 % the gap is negative at both
// ends and the chord's zero lies beyond 110 %, past the ceiling below, so the bond goes
// to the bracketed search at once.
constexpr double first_moving_trial = 110.0;
constexpr double trial_ceiling = 100.0;  // a chord step beyond this ends the iteration
// The pass counter runs 1, 2, … before each trial is priced, and the iteration gives up
// once it exceeds this after a pass that did not converge: at most 51 trials from
// 110 % on are priced (52 prices with the one at 1 %).
constexpr int pass_limit = 50;

// The price gap at a trial yield r in percent: the market's dirty price less the
// model's (on a coupon date clean less clean). For a bond whose flows are all positive
// the model price falls as r rises, so the gap rises with r. Leaves q, ln q, the bond
// value and the gap in the record.
double price_gap(BondWork& w, Convention convention, double r, double kurs, double kupon,
                 double rueckzahlung) {
    w.q = r / numeric::percent + 1.0;
    w.ln_q = numeric::ln(w.q);
    w.bond_value = bond_value(w.q, w.ln_q, w.whole_years, kupon, rueckzahlung);
    if (!numeric::is_zero(w.fraction)) {
        const double discount = broken_period_discount(convention, r, w.ln_q, w.fraction);
        w.gap = w.dirty_price - numeric::quotient(w.bond_value + kupon, discount);
    } else {
        w.gap = kurs - w.bond_value;
    }
    return w.gap;
}

bool opposite_signs(double a, double b) { return (a < 0.0 && b > 0.0) || (a > 0.0 && b < 0.0); }

// Brent's method (van Wijngaarden–Dekker–Brent: inverse quadratic interpolation and
// secant steps, falling back to bisection whenever they would not shrink the bracket
// fast enough; R. P. Brent, Algorithms for Minimization without Derivatives, 1973,
// chapter 4, procedure zero) on a bracket [a, b] whose gaps fa, fb have opposite signs. It ends once
// the bracket is a few ulp wide around the best trial, i.e. the yield is found to
// machine precision, or after a fixed number of steps (bisection alone would need no
// more than about 1100 from the widest bracket of doubles; the guarded steps never
// take longer than that by more than a small factor). Answers the best trial b and
// leaves in c the other end of the last bracket, whose gap has the opposite sign (c is
// b where the gap at b is 0).
template <typename Gap>
double brent(Gap&& gap, double a, double b, double fa, double fb, double& other) {
    constexpr double eps = std::numeric_limits<double>::epsilon();
    constexpr double absolute_tolerance = 1e-15;  // percent
    constexpr int step_limit = 4000;
    double c = a, fc = fa, d = b - a, e = d;
    for (int step = 0; step < step_limit; ++step) {
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b; b = c; c = a;
            fa = fb; fb = fc; fc = fa;
        }
        const double tol = 2.0 * eps * std::fabs(b) + 0.5 * absolute_tolerance;
        const double m = 0.5 * (c - b);
        other = fb == 0.0 ? b : c;
        if (std::fabs(m) <= tol || fb == 0.0) {
            return b;
        }
        if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p = 0.0;
            double q = 0.0;
            if (a == c) {
                p = 2.0 * m * s;
                q = 1.0 - s;
            } else {
                const double qa = fa / fc, rb = fb / fc;
                p = s * (2.0 * m * qa * (qa - rb) - (b - a) * (rb - 1.0));
                q = (qa - 1.0) * (rb - 1.0) * (s - 1.0);
            }
            if (p > 0.0) {
                q = -q;
            } else {
                p = -p;
            }
            if (2.0 * p < std::fmin(3.0 * m * q - std::fabs(tol * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = m;
                e = m;
            }
        } else {
            d = m;
            e = m;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol ? d : std::copysign(tol, m);
        fb = gap(b);
        if (std::isnan(fb)) {
            return fb;
        }
        if (!opposite_signs(fb, fc) && fb != 0.0) {
            c = a; fc = fa;
            d = b - a; e = d;
        }
    }
    other = c;
    return b;
}

// Two neighbouring doubles whose gaps have opposite signs (or the one trial whose gap is
// 0), from a bracket [b, c] only a few ulp wide: the yields that doubles can write on
// either side of the root.
struct Neighbours {
    double below, g_below, above, g_above;
};
template <typename Gap>
Neighbours neighbours_around_root(Gap&& gap, double b, double fb, double c, double fc) {
    // Each pass halves the count of doubles strictly inside the bracket, or stops at a
    // zero gap, so 64 passes reach neighbours from any bracket of doubles; a bracket that
    // is not narrowed by then is left as it is and fails the neighbour test below.
    for (int pass = 0; pass < 64 && std::nextafter(b, c) != c && fb != 0.0; ++pass) {
        const double mid = b + 0.5 * (c - b);
        if (mid == b || mid == c) {
            break;
        }
        const double fm = gap(mid);
        if (std::isnan(fm)) {
            break;
        }
        if (opposite_signs(fm, fb)) {
            c = mid; fc = fm;
        } else {
            b = mid; fb = fm;
        }
    }
    return b < c ? Neighbours{b, fb, c, fc} : Neighbours{c, fc, b, fb};
}

// The yield that reproduces the price, where the false-position iteration could not
// find it. Probes outward from 1 % in the log yield factor ln q, at distances 0.25,
// 0.5, 1, … that double each time, first in the direction where the gap at 1 % says the
// root lies for a bond with positive flows, then in the other, until the gap changes
// sign; Brent's method then closes the bracket to machine precision. The first step,
// 0.25 in ln q, puts the first probes at about 30 % and −21 %, so an ordinary yield the
// iteration missed is bracketed at once and Brent starts on a narrow bracket. Twelve
// probes reach ln q = ln 1.01 + 512 upward, a yield near 2·10^224 %; the next doubling,
// ln q = 1024, would lie beyond the largest double (whose logarithm is about 709.8),
// where q itself is infinite. Downward the probes end at the last double above −100 %,
// which the ninth reaches; it is also the lowest yield factor q a double yield can
// give, q = 2^−53 or ln q ≈ −36.7, so the probes cover every yield a double can write.
// A yield is only answered if it reprices the bond as closely as doubles allow: a sign
// change across the pole of a simple discount factor is not a root. NaN where nothing is
// found.
double bracketed_yield(BondWork& w, Convention convention, double kurs, double kupon,
                       double rueckzahlung) {
    auto gap = [&](double r) { return price_gap(w, convention, r, kurs, kupon, rueckzahlung); };
    const double g1 = w.gap_at_1;
    if (g1 == 0.0) {
        return fixed_trial;
    }
    if (std::isnan(g1)) {
        return numeric::not_a_number;
    }
    constexpr int probe_count = 12;
    constexpr double first_step = 0.25;  // in ln q
    const double x1 = numeric::log1p(fixed_trial / numeric::percent);
    const double lowest_yield = std::nextafter(-numeric::percent, 0.0);
    double low = fixed_trial, g_low = g1, high = 0.0, g_high = 0.0;
    bool bracketed = false;
    const bool root_above = g1 < 0.0;
    for (int direction = 0; direction < 2 && !bracketed; ++direction) {
        const double sign = (direction == 0) == root_above ? 1.0 : -1.0;
        double prev = fixed_trial, g_prev = g1;
        for (int k = 0; k < probe_count; ++k) {
            double r = numeric::percent * numeric::expm1(x1 + sign * first_step * std::ldexp(1.0, k));
            const bool last = !(r > lowest_yield);
            if (last) {
                r = lowest_yield;
            }
            const double g = gap(r);
            if (g == 0.0) {
                return r;
            }
            if (opposite_signs(g, g_prev)) {
                low = prev; g_low = g_prev; high = r; g_high = g;
                bracketed = true;
                break;
            }
            prev = r;
            g_prev = g;
            if (last) {
                break;
            }
        }
    }
    if (!bracketed) {
        return numeric::not_a_number;
    }
    double other = high;
    const double r = brent(gap, low, high, g_low, g_high, other);
    // At a true root, found to machine precision, the gap is rounding alone: a few ulp of
    // the amounts that make up the price and of the price's change across the last ulp
    // of the yield, typically around 1e-15 of the amounts and far below 1e-9 even for
    // the longest lives. Across the pole of a simple discount factor the gap jumps
    // between huge values of both signs and stays far from zero on either side. 1e-9 of
    // the amounts lies many orders of magnitude from both, and is still far stricter than
    // the iteration's own 0.00001 for prices per 100 nominal.
    constexpr double residual_share = 1e-9;
    const double g_r = gap(r);
    const double scale = std::fabs(w.dirty_price) + std::fabs(kupon) + std::fabs(rueckzahlung);
    if (std::fabs(g_r) <= residual_share * scale) {
        return r;
    }
    // Near −100 % the yields doubles can write are sparse in the yield factor: q =
    // 1 + r/100 moves in steps of 2^−53 there, a relative step of 1.1e-16 / q, and the
    // price q^−F of a flow F years away moves by F times that. At q = 3e-12 a bond
    // 0.013 years from its next coupon, priced at 151 dirty, changes its price by about
    // 7e-5 from one double yield to the next, so even the closer of the two yields
    // around the root misses the price by more than the share above. Where the gaps of
    // two neighbouring doubles have opposite signs, a root lies between them and the
    // closer one is the best yield a double can give. A pole is told apart by its size:
    // next to it the gap exceeds the amounts by a factor near 1/ulp, while a root's
    // neighbours both price the bond within the amounts themselves (a step of q from
    // 2^−53 to 2^−52, the largest there is, at most doubles a price).
    const double g_other = gap(other);
    const Neighbours n = neighbours_around_root(gap, r, g_r, other, g_other);
    const bool neighbours = std::nextafter(n.below, n.above) == n.above &&
                            (opposite_signs(n.g_below, n.g_above) || n.g_below == 0.0 ||
                             n.g_above == 0.0);
    if (!neighbours || !(std::fabs(n.g_below) <= scale) || !(std::fabs(n.g_above) <= scale)) {
        return numeric::not_a_number;
    }
    const double best = std::fabs(n.g_below) <= std::fabs(n.g_above) ? n.below : n.above;
    gap(best);  // the record holds the answer's trial, as after every search
    return best;
}

}  // namespace

// False position with the end at 1 % held fixed: the chord through (1 %, gap at 1 %)
// and the current trial crosses zero at the next trial. The iteration accepts a trial
// whose price gap lies within 0.00001; it gives up after 51 passes, or as soon as a
// step carries the trial above 100 %. With the fixed end the convergence is only
// linear, and far from the root the chord overshoots, so it gives up often (long
// zero-coupon and high-yield bonds, in particular). Its last trial is then no yield of
// the bond at all, and the yield is found instead by a bracketed search to machine
// precision (NaN where no yield above −100 % reproduces the price). A life of exactly 0
// has no yield at all: NaN.
void YIELD_ITERATION(BondWork& w, Convention convention, double kurs, double kupon,
                     double laufzeit, double rueckzahlung) {
    w.steps = 0;
    w.bracketed = false;
    const LifeSplit life = split_life(kupon, laufzeit);
    w.whole_years = life.whole_years;
    w.fraction = life.fraction;
    w.accrued = life.accrued;
    w.dirty_price = kurs + w.accrued;

    // A bond maturing today pays its redemption now, undiscounted: its model price is
    // the same at every yield, so either every yield reproduces the market price or
    // none does, and in neither case is there a yield to answer. (The iteration would
    // accept its first moving trial, 110 %, as the gap does not move.) Any positive
    // life, however short, discounts the flows and is searched as usual.
    if (numeric::is_zero(laufzeit)) {
        w.rendite = numeric::not_a_number;
        return;
    }

    w.rendite = fixed_trial;
    w.gap_at_1 = price_gap(w, convention, w.rendite, kurs, kupon, rueckzahlung);
    w.rendite = first_moving_trial;
    bool converged = false;
    for (;;) {
        w.steps = static_cast<std::uint8_t>(w.steps + 1);
        w.gap = price_gap(w, convention, w.rendite, kurs, kupon, rueckzahlung);
        if (std::fabs(w.gap) < price_gap_tolerance) {
            converged = true;
            break;
        }
        w.rendite = (-w.gap_at_1 / (w.gap - w.gap_at_1)) * (w.rendite - fixed_trial) + fixed_trial;
        if (w.rendite > trial_ceiling || w.steps > pass_limit) {
            break;
        }
    }
    if (!converged) {
        w.bracketed = true;
        w.rendite = bracketed_yield(w, convention, kurs, kupon, rueckzahlung);
    }
}

double bond_yield(BondWork& work, Convention convention, double kurs, double kupon,
                  double laufzeit, double rueckzahlung) {
    YIELD_ITERATION(work, convention, kurs, kupon, laufzeit, rueckzahlung);
    return work.rendite;
}

}  // namespace talpiren::bonds
