#include "options/option_kernel.hpp"

#include "numeric/numeric.hpp"
#include "options/normal_tail.hpp"

namespace talpiren::options {
namespace {

constexpr double days_per_year = 365.0;
constexpr double percent = 100.0;

// The lower tails N(−|d1|) and N(−|d2|) side by side, leaving k, ln k and the
// polynomial of each in the record's fields. Each power k^n is exp(n · ln k); the terms
// are added from the first to the last. The two tails share nothing, so their steps are
// written alternately: each library call for d2 can start while the one for d1 is still
// in flight, instead of the whole of d2 waiting behind the whole of d1. The factors
// exp(−d²/2) need only d, so they are asked for first, while k and its logarithm, on
// which the powers wait, are still being formed. Every quantity is formed by exactly the
// same operations in the same order as it would be alone.
void normal_tails(OptionWork& w) {
    const double bell1 = normal_bell(w.d1);
    const double bell2 = normal_bell(w.d2);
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
    w.n_d1 = lower_tail(bell1, w.poly1);
    w.n_d2 = lower_tail(bell2, w.poly2);
}

}  // namespace

void normalize(double& expiry, double& rate, double& volatility, double& dividend_time) {
    if (rate > 1.0) {
        rate = rate / percent;
    }
    if (volatility > 1.0) {
        volatility = volatility / percent;
    }
    if (expiry >= 1.0) {
        expiry = expiry / days_per_year;
    }
    if (dividend_time >= 1.0) {
        dividend_time = dividend_time / days_per_year;
    }
}

double prepare(OptionWork& w, double spot, double strike, double expiry, double rate,
               double dividend, double dividend_time) {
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
    // strike that underflows to zero is a division by zero and gives NaN too.
    return numeric::ln(numeric::quotient(spot - w.pv_dividend, w.pv_strike));
}

DistributionArguments distribution_arguments(double log_moneyness, double sqrt_expiry,
                                             double volatility) {
    const double total_volatility = volatility * sqrt_expiry;
    const double d1 = numeric::quotient(log_moneyness, total_volatility) +
                      0.5 * volatility * sqrt_expiry;
    return {d1, d1 - total_volatility};
}

void at_volatility(OptionWork& w, double log_moneyness, double volatility) {
    const DistributionArguments d = distribution_arguments(log_moneyness, w.sqrt_expiry, volatility);
    w.d1 = d.d1;
    w.d2 = d.d2;
    normal_tails(w);
    w.n_d1 = distribution_from_tail(w.d1, w.n_d1);
    w.n_d2 = distribution_from_tail(w.d2, w.n_d2);
}

void OPTION_KERNEL(OptionWork& w, double spot, double strike, double& expiry, double& rate,
                   double& volatility, double dividend, double& dividend_time) {
    w.error_flag = false;
    if (!accepted(spot, strike, expiry, rate, volatility)) {
        w.error_flag = true;
        return;
    }
    normalize(expiry, rate, volatility, dividend_time);
    const double log_moneyness = prepare(w, spot, strike, expiry, rate, dividend, dividend_time);
    at_volatility(w, log_moneyness, volatility);
}

}  // namespace talpiren::options
