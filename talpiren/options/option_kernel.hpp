// The option model: European calls and puts on an underlying with at most one cash
// dividend, an annually compounded interest rate and a polynomial normal distribution.
#pragma once

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/numeric.hpp"
#include "options/branch_free.hpp"
#include "options/option_work.hpp"

namespace talpiren::options {

// Rates and volatilities above 1, and the implied volatility's answer, are in percent.
using numeric::percent;

// Checks and normalizes the option inputs and fills work with every quantity the values
// and sensitivities share.
//
// Units as a host gives them: expiry and dividend_time of 1 or more are days (divided
// by 365), below 1 years, so 1 itself is one day; rate and volatility above 1 are
// percent (divided by 100), otherwise fractions, so 1 itself is 100 %. expiry, rate,
// volatility and dividend_time are the caller's own copies and are rewritten in
// normalized form (years and fractions); the callers pass copies of what they received.
//
// Unless spot, strike, expiry, rate and volatility are all positive (NaN is not), the
// inputs are rejected: error_flag is set and nothing is normalized or computed. A
// dividend or dividend_time of zero (or NaN) means no dividend. Where spot less the
// dividend's present value is not positive, d1 and every distribution value are NaN.
//
// It runs in two steps, which the implied volatility also takes apart: the preparation
// of everything the volatility does not enter, then the step at the volatility.
void option_kernel(OptionWork& work, double spot, double strike, double& expiry, double& rate,
                   double& volatility, double dividend, double& dividend_time);

// The check of the kernel: whether spot, strike, expiry, rate and volatility are all
// positive. Every ordering test fails for NaN, so an input that is not a number fails.
inline bool accepted(double spot, double strike, double expiry, double rate, double volatility) {
    return spot > 0.0 && strike > 0.0 && expiry > 0.0 && rate > 0.0 && volatility > 0.0;
}

// Host units to years and fractions, for accepted inputs (see option_kernel). Every
// quotient is formed and the number or its quotient taken without a branch: a mix of
// days and years, percent and fractions follows no pattern.
inline constexpr double days_per_year = 365.0;
inline void normalize(double& expiry, double& rate, double& volatility, double& dividend_time) {
    rate = choose(rate > 1.0, rate / percent, rate);
    volatility = choose(volatility > 1.0, volatility / percent, volatility);
    expiry = choose(expiry >= 1.0, expiry / days_per_year, expiry);
    dividend_time = choose(dividend_time >= 1.0, dividend_time / days_per_year, dividend_time);
}

// The preparation, on normalized accepted inputs: fills sqrt_expiry, pv_strike and
// pv_dividend and answers ln((spot − pv_dividend) / pv_strike), the log-moneyness on
// which d1 is built (NaN where the underlying is worth no more than its dividend).
double prepare(OptionWork& work, double spot, double strike, double expiry, double rate,
               double dividend, double dividend_time);

// The arguments of the distribution function at a normalized volatility, from the
// prepared log-moneyness and sqrt_expiry: d1 = ln(S'/K') / (σ√T) + σ√T / 2 and
// d2 = d1 − σ√T. A total volatility σ√T that underflows to zero is a division by zero
// and gives NaN, not an infinite d1.
struct DistributionArguments {
    double d1, d2;
};
inline DistributionArguments distribution_arguments(double log_moneyness, double sqrt_expiry,
                                                    double volatility) {
    const double total_volatility = volatility * sqrt_expiry;
    const double d1 =
        numeric::quotient(log_moneyness, total_volatility) + 0.5 * volatility * sqrt_expiry;
    return {d1, d1 - total_volatility};
}

// The step at the volatility: d1, d2 and everything of the normal distribution at
// them, into the prepared record.
void at_volatility(OptionWork& work, double log_moneyness, double volatility);

// One option's seven inputs, in the order of the exports' parameters; the kernel's
// callers hold them normalized (expiry, rate, volatility, dividend_time) once it has run.
struct OptionInputs {
    double spot, strike, expiry, rate, volatility, dividend, dividend_time;
};

// The two steps for row_lanes accepted, normalized options side by side (the rows of
// BATCH_CALL): each option's record as the steps above fill it, bit for bit. Eight
// options keep two four-lane exp or ln in flight at every step, so that the preparation's
// chain (ln, then exp, then ln) of one group of four overlaps another's. WebAssembly
// takes four: its four lanes are two pairs already, and eight measured slower there.
#if defined(__EMSCRIPTEN__)
inline constexpr std::size_t row_lanes = 4;
#else
inline constexpr std::size_t row_lanes = 8;
#endif
void prepare_rows(OptionWork (&work)[row_lanes], const OptionInputs (&x)[row_lanes],
                  double (&log_moneyness)[row_lanes]);
void at_volatility_rows(OptionWork (&work)[row_lanes], const double (&log_moneyness)[row_lanes],
                        const double (&volatility)[row_lanes]);

// The underlying less the present value of its dividend, which the values are built on.
inline double spot_ex_dividend(const OptionWork& work, double spot) {
    return spot - work.pv_dividend;
}

// Call and put values from the prepared quantities and the two distribution values.
inline double call_value_from(double spot, double pv_strike, double pv_dividend, double n_d1,
                              double n_d2) {
    return (spot - pv_dividend) * n_d1 - pv_strike * n_d2;
}

// The call value, less the spot, plus the discounted strike, plus the discounted
// dividend, added in that order: put–call parity for a dividend-paying underlying.
inline double put_value_from(double spot, double pv_strike, double pv_dividend, double n_d1,
                             double n_d2) {
    return call_value_from(spot, pv_strike, pv_dividend, n_d1, n_d2) - spot + pv_strike +
           pv_dividend;
}

// Call and put values from a filled record (the kernel must have accepted the inputs).
inline double call_value_of(const OptionWork& w, double spot) {
    return call_value_from(spot, w.pv_strike, w.pv_dividend, w.n_d1, w.n_d2);
}
inline double put_value_of(const OptionWork& w, double spot) {
    return put_value_from(spot, w.pv_strike, w.pv_dividend, w.n_d1, w.n_d2);
}

// An answer that is not a number as the library's one quiet NaN. Which of two NaN
// operands an operation passes on, and with it the sign bit, is the compiler's choice of
// operand order; without this the bits of a NaN answer could differ between builds, and
// between a single call and rows computed together.
inline double one_nan(double x) {
#if defined(__SSE2__)
    // The same choice in one register, without a branch or a round trip through the
    // integer unit: the unordered comparison's mask selects the library's NaN.
    const __m128d v = _mm_set_sd(x);
    const __m128d nan = _mm_cmpunord_sd(v, v);
    return _mm_cvtsd_f64(
        _mm_or_pd(_mm_andnot_pd(nan, v), _mm_and_pd(nan, _mm_set_sd(numeric::not_a_number))));
#else
    return std::isnan(x) ? numeric::not_a_number : x;
#endif
}

// How an option function forms its answer from the filled record and the normalized
// inputs.
using OptionAnswer = double (*)(const OptionWork& work, const OptionInputs& normalized);

// The kernel as option_kernel runs it, on inputs passed by value, with the normalized
// inputs written to normalized (only where they are accepted). It also answers N(d1) and
// N(d2), the last quantities of the record to be formed, in registers, so that a value
// built on them need not wait for them to pass through memory.
struct DistributionValues {
    double n_d1, n_d2;
};
DistributionValues option_kernel_of(OptionWork& work, OptionInputs& normalized, double spot,
                                    double strike, double expiry, double rate, double volatility,
                                    double dividend, double dividend_time);

// An option function on one option: the kernel on the function's own copies of the
// inputs, then its answer; 0 for rejected inputs.
template <OptionAnswer answer>
double with_kernel(OptionWork& w, OptionInputs x) {
    const DistributionValues n = option_kernel_of(w, x, x.spot, x.strike, x.expiry, x.rate,
                                                  x.volatility, x.dividend, x.dividend_time);
    if (w.error_flag) {
        return 0.0;
    }
    // The answer reads the record as the kernel filled it, with the two distribution
    // values from registers rather than back from memory.
    OptionWork filled = w;
    filled.n_d1 = n.n_d1;
    filled.n_d2 = n.n_d2;
    return one_nan(answer(filled, x));
}

}  // namespace talpiren::options
