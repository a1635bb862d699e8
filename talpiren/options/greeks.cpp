// The sensitivities use the undiminished spot: the dividend enters only through d1, d2
// and the distribution values. The normal density is φ(d1) = 0.39894228 · exp(−d1²/2),
// with the same constant as the distribution function; the kernel has formed exp(−d1²/2)
// for N(d1) already, and ln(1 + r) for the discount factors, and left both in the record.
#include "options/greeks.hpp"

#include "numeric/numeric.hpp"
#include "options/normal_tail.hpp"

namespace talpiren::options {
namespace {

constexpr double per_volatility_point = 0.01;

}  // namespace

double call_delta(const OptionWork& w, const OptionInputs&) { return w.n_d1; }

// A put is a call less a forward (put–call parity), whose delta is 1.
double put_delta(const OptionWork& w, const OptionInputs&) { return w.n_d1 - 1.0; }

// Gamma, φ(d1) / (S·σ·√T), the same for a call and a put. The density is taken as
// 0.39894228 times the reciprocal, then times exp(−d1²/2). A product S·σ·√T that
// underflows to zero is a division by zero: NaN.
double gamma(const OptionWork& w, const OptionInputs& x) {
    const double reciprocal = numeric::quotient(1.0, x.spot * x.volatility * w.sqrt_expiry);
    return reciprocal * inv_sqrt_two_pi * w.bell_d1;
}

// Vega, S·√T·φ(d1), the same for a call and a put, per percentage point of volatility.
double vega(const OptionWork& w, const OptionInputs& x) {
    const double density = inv_sqrt_two_pi * w.bell_d1;
    return x.spot * w.sqrt_expiry * density * per_volatility_point;
}

// The call's theta per year: the decay of the time value, −S·σ·φ(d1) / (2√T), less the
// accrual of the discounted strike at the continuously compounded equivalent ln(1 + r)
// of the annual rate, ln(1 + r) · PV(K) · N(d2).
double call_theta(const OptionWork& w, const OptionInputs& x) {
    const double density = inv_sqrt_two_pi * w.bell_d1;
    return (-x.spot * x.volatility / (2.0 * w.sqrt_expiry)) * density -
           w.ln_q * w.pv_strike * w.n_d2;
}

// The put's rate term is ln(1 + r) · PV(K) · (1 − N(d2)): the call's theta plus
// ln(1 + r) · PV(K).
double put_theta(const OptionWork& w, const OptionInputs& x) {
    return call_theta(w, x) + w.ln_q * w.pv_strike;
}

}  // namespace talpiren::options
