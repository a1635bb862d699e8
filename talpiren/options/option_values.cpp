#include "options/option_values.hpp"

#include "options/option_kernel.hpp"

namespace talpiren::options {

// The parameters are this function's own copies; the kernel normalizes them in place.
double call_value(OptionWork& w, double spot, double strike, double expiry, double rate,
                  double volatility, double dividend, double dividend_time) {
    OPTION_KERNEL(w, spot, strike, expiry, rate, volatility, dividend, dividend_time);
    if (w.error_flag) {
        return 0.0;
    }
    return call_value_of(w, spot);
}

double put_value(OptionWork& w, double spot, double strike, double expiry, double rate,
                 double volatility, double dividend, double dividend_time) {
    OPTION_KERNEL(w, spot, strike, expiry, rate, volatility, dividend, dividend_time);
    if (w.error_flag) {
        return 0.0;
    }
    return put_value_of(w, spot);
}

}  // namespace talpiren::options
