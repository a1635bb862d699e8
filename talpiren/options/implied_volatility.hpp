// Implied volatility of a European call or put from its market price.
#pragma once

#include "option_work.hpp"

namespace talpiren::options {

enum class OptionKind { call, put };

// The volatility in percent at which the model value of the option equals
// option_price, by bisection over volatilities from 0.000001 to 0.999999 (fractions).
// The other inputs are those of the values (expiry, rate and dividend_time in their
// host units; every step prices the same option, only the volatility changes).
//
// Answers 0 for inputs the kernel rejects and for a price of 0 or less (NaN included);
// NaN where spot less the dividend's present value is not positive, and where no
// volatility in the interval reproduces the price.
double implied_volatility(OptionWork& work, OptionKind kind, double spot, double strike,
                          double expiry, double rate, double option_price, double dividend,
                          double dividend_time);

// The implied volatility of a call (IMPLVOLACALL) and of a put (IMPLVOLAPUT).
inline double implied_call_volatility(OptionWork& work, double spot, double strike,
                                      double expiry, double rate, double option_price,
                                      double dividend, double dividend_time) {
    return implied_volatility(work, OptionKind::call, spot, strike, expiry, rate,
                              option_price, dividend, dividend_time);
}
inline double implied_put_volatility(OptionWork& work, double spot, double strike,
                                     double expiry, double rate, double option_price,
                                     double dividend, double dividend_time) {
    return implied_volatility(work, OptionKind::put, spot, strike, expiry, rate,
                              option_price, dividend, dividend_time);
}

}  // namespace talpiren::options
