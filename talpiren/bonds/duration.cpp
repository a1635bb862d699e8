#include "bonds/duration.hpp"

#include <cmath>

#include "numeric/numeric.hpp"

namespace talpiren::bonds {
namespace {

// Up to this many contributing flows the sums are built flow by flow, exactly as a
// desk would add them; beyond it a closed form of the geometric sums takes over, so
// that every life is answered in bounded time.
constexpr double pass_limit = 10000.0;

// exp(x) overflows for x above ln(DBL_MAX) ≈ 709.78, and a finite flow divided by the
// overflowed power is exactly 0. Flows discounted over more than this exponent add
// nothing to either sum and are not visited.
constexpr double vanishing_exponent = 710.0;

// h(x) = 1/x − 1/(e^x − 1): with it, the mean index of m flows with discount factors
// e^(−j·a), j = 0 … m−1, is m·h(m·a) − h(a) (from d/da of ln Σ e^(−j·a)). For small x
// the two terms cancel, so the series 1/2 − x/12 + x³/720 is used below 0.01 (its
// first omitted term, x⁵/30240, is below 4e-15 of the result there).
double mean_index_term(double x) {
    if (x < 0.01) {
        return 0.5 - x / 12.0 + x * x * x / 720.0;
    }
    return 1.0 / x - 1.0 / numeric::expm1(x);
}

// Flows j = 0 … count−1 at times s + j, each a coupon, plus the repayment at the life L
// where it still contributes, in closed form: Σ e^(−a(s+j)) = e^(−a·s)·f with
// f = (1 − e^(−m·a)) / (1 − e^(−a)) and the time-weighted sum e^(−a·s)·f·(s + mean
// index). Both sums are kept divided by f ≥ 1, which leaves their ratio, the duration,
// unchanged and keeps them finite even for astronomically long lives at tiny yields.
void closed_form_sums(BondWork& w, double a, double s, double count, bool with_repayment,
                      double laufzeit, double kupon, double rueckzahlung) {
    double f = 0.0;
    double mean_index = 0.0;
    if (a == 0.0) {
        f = count;
        mean_index = (count - 1.0) / 2.0;
    } else {
        const double x = count * a;
        f = numeric::expm1(-x) / numeric::expm1(-a);
        // count·h(count·a), written as 1/a − count/(e^x − 1) where no cancellation threatens
        const double count_h = x < 0.01 ? count * mean_index_term(x) : 1.0 / a - count / numeric::expm1(x);
        mean_index = count_h - mean_index_term(a);
    }
    const double coupon_pv = kupon * numeric::exp(-s * a);
    w.pv_sum = coupon_pv;
    w.weighted_sum = coupon_pv * (s + mean_index);
    if (with_repayment) {
        w.flow_pv = rueckzahlung / numeric::exp(laufzeit * a) / f;
        w.pv_sum = w.pv_sum + w.flow_pv;
        w.weighted_sum = w.weighted_sum + w.flow_pv * laufzeit;
    }
}

}  // namespace

void DURATION_SUMS(BondWork& w, double kupon, double laufzeit, double rueckzahlung) {
    // Infinite amounts have no duration (flow by flow the sums become inf/inf).
    if (!std::isfinite(kupon) || !std::isfinite(rueckzahlung)) {
        w.pv_sum = w.weighted_sum = numeric::not_a_number;
        return;
    }
    const double ln_q = numeric::ln(w.q);
    w.ln_q = ln_q;

    // The last flow falls at s in (0, 1]: the fraction of the life, or 1 on a coupon
    // date; the first at the life itself, top = the number of whole years above s.
    const double fraction = numeric::fractional_part(laufzeit);
    const double s = fraction > 0.0 ? fraction : 1.0;
    const double top = fraction > 0.0 ? numeric::whole_part(laufzeit) : laufzeit - 1.0;

    // Skip the flows so far out that they are discounted to exactly zero. The times
    // s + j are exact in binary (s shares the granularity of the life), so the first
    // visited time is exactly the one a count-down from the life would reach.
    double first = top;
    bool with_repayment = true;
    if (ln_q > 0.0 && laufzeit * ln_q > vanishing_exponent) {
        first = std::floor(vanishing_exponent / ln_q - s);
        with_repayment = false;
    }

    if (!(first + 1.0 <= pass_limit)) {
        closed_form_sums(w, ln_q, s, first + 1.0, with_repayment, laufzeit, kupon, rueckzahlung);
        return;
    }

    // Flow by flow, from the latest time to the earliest, every power exp(t·ln q).
    double t = with_repayment ? laufzeit : s + first;
    w.flow_pv = (with_repayment ? rueckzahlung + kupon : kupon) / numeric::exp(t * ln_q);
    w.pv_sum = w.flow_pv;
    w.weighted_sum = w.flow_pv * t;
    if (!with_repayment && !(t > 1.0)) {
        return;  // the only contributing flow was the last one
    }
    t = t - 1.0;
    while (t > 1.0) {  // t falls by exactly 1 per pass: at most pass_limit passes
        w.flow_pv = kupon / numeric::exp(t * ln_q);
        w.pv_sum = w.pv_sum + w.flow_pv;
        w.weighted_sum = w.flow_pv * t + w.weighted_sum;
        t = t - 1.0;
    }
    w.flow_pv = kupon / numeric::exp(t * ln_q);
    w.pv_sum = w.pv_sum + w.flow_pv;
    w.weighted_sum = w.flow_pv * t + w.weighted_sum;
}

double macaulay_duration(BondWork& w, double kupon, double rendite, double laufzeit,
                         double rueckzahlung, NoticeSink notify) {
    w.q = rendite / numeric::percent + 1.0;
    if (!(laufzeit > 1.0)) {
        return laufzeit;  // one flow at most a year away: its own time
    }
    if (!(rendite > 0.0)) {
        notify(Notice::rendite_null);
        return 0.0;
    }
    if (!std::isfinite(laufzeit)) {
        return numeric::not_a_number;
    }
    DURATION_SUMS(w, kupon, laufzeit, rueckzahlung);
    return numeric::quotient(w.weighted_sum, w.pv_sum);
}

double modified_duration(BondWork& w, double kupon, double rendite, double laufzeit,
                         double rueckzahlung, NoticeSink notify) {
    const double macaulay = macaulay_duration(w, kupon, rendite, laufzeit, rueckzahlung, notify);
    if (!(laufzeit > 1.0)) {
        // Modified duration is −(dP/dy)/P per unit of yield, D / (1 + y) for annual
        // compounding, for a short bond as for a long one.
        return w.q > 0.0 ? laufzeit / w.q : numeric::not_a_number;
    }
    if (!(rendite > 0.0)) {
        return macaulay;  // 0, after the warning
    }
    return numeric::quotient(macaulay, rendite / numeric::percent + 1.0);
}

}  // namespace talpiren::bonds
