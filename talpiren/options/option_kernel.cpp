#include "options/option_kernel.hpp"

#include "options/kernel_lanes.hpp"

namespace talpiren::options {

double prepare(OptionWork& w, double spot, double strike, double expiry, double rate,
               double dividend, double dividend_time) {
    const OptionInputs x{spot, strike, expiry, rate, 0.0, dividend, dividend_time};
    double log_moneyness = 0.0;
    prepare_lanes<1>(&w, &x, &log_moneyness);
    return log_moneyness;
}

void at_volatility(OptionWork& w, double log_moneyness, double volatility) {
    at_volatility_lanes<1>(&w, &log_moneyness, &volatility);
}

void option_kernel(OptionWork& w, double spot, double strike, double& expiry, double& rate,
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
