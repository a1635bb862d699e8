#include "options/option_kernel.hpp"

#include "numeric/numeric.hpp"
#include "options/normal_tail.hpp"

namespace talpiren::options {
namespace {

constexpr double days_per_year = 365.0;

// The lower tails N(−|d1|) and N(−|d2|) side by side, leaving k, ln k and the
// polynomial of each in the record's fields. Each power k^n is exp(n · ln k); the terms
// are added from the first to the last. The two tails share nothing, so their steps are
// written alternately: each library call for d2 can start while the one for d1 is still
// in flight, instead of the whole of d2 waiting behind the whole of d1. The factors
// exp(−d²/2) need only d, so they are asked for first, while k and its logarithm, on
// which the powers wait, are still being formed. Every quantity is formed by exactly the
// same operations in the same order as it would be alone.
void normal_tails(OptionWork& w) {
    // exp(−d²/2), the normal density without its constant factor
    const double bell1 = numeric::exp(-(w.d1 * w.d1) / 2.0);
    const double bell2 = numeric::exp(-(w.d2 * w.d2) / 2.0);
    w.k1 = tail_variable(w.d1);
    w.k2 = tail_variable(w.d2);
    w.ln_k1 = numeric::ln(w.k1);
    w.ln_k2 = numeric::ln(w.k2);
    const double k1_2 = numeric::exp(2.0 * w.ln_k1);
    const double k2_2 = numeric::exp(2.0 * w.ln_k2);
    const double k1_3 = numeric::exp(3.0 * w.ln_k1);
    const double k2_3 = numeric::exp(3.0 * w.ln_k2);
    const double k1_4 = numeric::exp(4.0 * w.ln_k1);
    const double k2_4 = numeric::exp(4.0 * w.ln_k2);
    const double k1_5 = numeric::exp(5.0 * w.ln_k1);
    const double k2_5 = numeric::exp(5.0 * w.ln_k2);
    w.poly1 = b1 * w.k1 + b2 * k1_2 + b3 * k1_3 + b4 * k1_4 + b5 * k1_5;
    w.poly2 = b1 * w.k2 + b2 * k2_2 + b3 * k2_3 + b4 * k2_4 + b5 * k2_5;
    w.n_d1 = bell1 * inv_sqrt_two_pi * w.poly1;
    w.n_d2 = bell2 * inv_sqrt_two_pi * w.poly2;
}

}  // namespace

void OPTION_KERNEL(OptionWork& w, double spot, double strike, double& expiry, double& rate,
                   double& volatility, double dividend, double& dividend_time) {
    w.error_flag = false;
    // Every ordering test fails for NaN, so an input that is not a number is rejected.
    if (!(spot > 0.0 && strike > 0.0 && expiry > 0.0 && rate > 0.0 && volatility > 0.0)) {
        w.error_flag = true;
        return;
    }
    if (rate > 1.0) {
        rate = rate / numeric::percent;
    }
    if (volatility > 1.0) {
        volatility = volatility / numeric::percent;
    }
    if (expiry >= 1.0) {
        expiry = expiry / days_per_year;
    }
    if (dividend_time >= 1.0) {
        dividend_time = dividend_time / days_per_year;
    }
    w.sqrt_expiry = numeric::sqrt(expiry);

    // Annual compounding: a payment t years away is worth (1 + rate)^−t today. The base
    // is above 1, since a rate of 0 or less was rejected.
    const double ln_q = numeric::ln(1.0 + rate);
    w.pv_strike = numeric::exp(-expiry * ln_q) * strike;
    // No dividend when either its amount or its time is zero (NaN counts as zero). Its
    // time is not compared with expiry, and a negative time compounds it forward.
    if (numeric::is_zero(dividend) || numeric::is_zero(dividend_time)) {
        w.pv_dividend = 0.0;
    } else {
        w.pv_dividend = numeric::exp(-dividend_time * ln_q) * dividend;
    }

    // An underlying worth no more than its dividend has no lognormal model: the
    // logarithm is NaN there, and so is everything built on d1 and d2. A discounted
    // strike or a total volatility that underflows to zero is a division by zero and
    // gives NaN too, not an infinite d1.
    const double total_volatility = volatility * w.sqrt_expiry;
    const double moneyness = numeric::quotient(spot - w.pv_dividend, w.pv_strike);
    w.d1 = numeric::quotient(numeric::ln(moneyness), total_volatility) +
           0.5 * volatility * w.sqrt_expiry;
    w.d2 = w.d1 - total_volatility;

    normal_tails(w);
    if (w.d1 > 0.0) {
        w.n_d1 = 1.0 - w.n_d1;
    }
    if (w.d2 > 0.0) {
        w.n_d2 = 1.0 - w.n_d2;
    }
}

}  // namespace talpiren::options
