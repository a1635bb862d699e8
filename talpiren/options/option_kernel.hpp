// The option model: European calls and puts on an underlying with at most one cash
// dividend, an annually compounded interest rate and a polynomial normal distribution.
#pragma once

#include "option_work.hpp"

namespace talpiren::options {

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
void OPTION_KERNEL(OptionWork& work, double spot, double strike, double& expiry,
                   double& rate, double& volatility, double dividend, double& dividend_time);

// The underlying less the present value of its dividend, which the values are built on.
inline double spot_ex_dividend(const OptionWork& work, double spot) {
    return spot - work.pv_dividend;
}

// Call and put values from a filled record (the kernel must have accepted the inputs).
inline double call_value_of(const OptionWork& w, double spot) {
    return (spot - w.pv_dividend) * w.n_d1 - w.pv_strike * w.n_d2;
}

// The call value, less the spot, plus the discounted strike, plus the discounted
// dividend, added in that order: put–call parity for a dividend-paying underlying.
inline double put_value_of(const OptionWork& w, double spot) {
    return call_value_of(w, spot) - spot + w.pv_strike + w.pv_dividend;
}

}  // namespace talpiren::options
