/*
 * Values one European call or put at a time: the arguments are packed in the field order of
 * OptionInputs, and the kernel works in the caller's record w, so concurrent calls need separate
 * records.
 */
#include "options/option_values.hpp"

namespace talpiren::options {

double call_value(OptionWork& w, double spot, double strike, double expiry, double rate,
                  double volatility, double dividend, double dividend_time) {
    return with_kernel<call_value_answer>(
        w, {spot, strike, expiry, rate, volatility, dividend, dividend_time});
}

double put_value(OptionWork& w, double spot, double strike, double expiry, double rate,
                 double volatility, double dividend, double dividend_time) {
    return with_kernel<put_value_answer>(
        w, {spot, strike, expiry, rate, volatility, dividend, dividend_time});
}

}  // namespace talpiren::options
