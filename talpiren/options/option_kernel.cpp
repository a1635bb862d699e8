#include "options/option_kernel.hpp"

#include "numeric/numeric.hpp"

namespace talpiren::options {
namespace {

constexpr double days_per_year = 365.0;
constexpr double percent = 100.0;

// Abramowitz & Stegun 26.2.17: for d ≤ 0, N(d) ≈ φ(d) · (b1·k + b2·k² + b3·k³ + b4·k⁴
// + b5·k⁵) with k = 1 / (1 + p·|d|), absolute error below 7.5e-8; for d > 0 the value is
// 1 less that tail. The density factor uses 0.39894228 for 1/√(2π).
constexpr double tail_p = 0.2316419;
constexpr double b1 = 0.31938153;
constexpr double b2 = -0.356563782;
constexpr double b3 = 1.781477937;
constexpr double b4 = -1.821255978;
constexpr double b5 = 1.330274429;
constexpr double inv_sqrt_two_pi = 0.39894228;

// The lower tail N(−|d|), leaving k, ln k and the polynomial in the record's fields.
// Each power k^n is exp(n · ln k); the terms are added from the first to the last.
double normal_tail(double d, double& k, double& ln_k, double& poly) {
    k = 1.0 / (1.0 + tail_p * std::fabs(d));
    ln_k = numeric::ln(k);
    poly = b1 * k + b2 * numeric::exp(2.0 * ln_k) + b3 * numeric::exp(3.0 * ln_k) +
           b4 * numeric::exp(4.0 * ln_k) + b5 * numeric::exp(5.0 * ln_k);
    return numeric::exp(-(d * d) / 2.0) * inv_sqrt_two_pi * poly;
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

    w.n_d1 = normal_tail(w.d1, w.k1, w.ln_k1, w.poly1);
    w.n_d2 = normal_tail(w.d2, w.k2, w.ln_k2, w.poly2);
    if (w.d1 > 0.0) {
        w.n_d1 = 1.0 - w.n_d1;
    }
    if (w.d2 > 0.0) {
        w.n_d2 = 1.0 - w.n_d2;
    }
}

}  // namespace talpiren::options
