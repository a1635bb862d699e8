// The implied-volatility search as plainly as it can be written: every trial priced by
// the whole option kernel, run afresh on the inputs as received. The reference that
// IMPLVOLACALL and IMPLVOLAPUT, which screen most trials with a cheaper form of the
// model, must answer bit for bit; used by the tests and the fuzz target.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "options/implied_volatility.hpp"
#include "options/option_kernel.hpp"
#include "options/option_work.hpp"

namespace talpiren::testing {

inline double reference_model_value(options::OptionKind kind, double spot, double strike,
                                    double expiry, double rate, double sigma, double dividend,
                                    double dividend_time, bool& rejected, bool& no_model) {
    options::OptionWork w{};
    options::option_kernel(w, spot, strike, expiry, rate, sigma, dividend, dividend_time);
    rejected = w.error_flag != 0;
    if (rejected) {
        return 0.0;
    }
    no_model = !(options::spot_ex_dividend(w, spot) > 0.0);
    return kind == options::OptionKind::call ? options::call_value_of(w, spot)
                                             : options::put_value_of(w, spot);
}

// Bounds 0.000001 and 0.999999, midpoints; a trial priced at or above the market lowers
// the upper bound, one below raises the lower bound; it stops within 0.0001 of the price
// or after 20 steps and answers the last trial in percent. 0 for inputs the kernel
// rejects or a price of 0 or less; NaN where the underlying is worth no more than its
// dividend, and where the step limit ended a search for a price that no volatility in
// the interval reproduces.
inline double reference_bisection(options::OptionKind kind, double spot, double strike,
                                  double expiry, double rate, double option_price,
                                  double dividend, double dividend_time) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t counter = 1;
    double low = 0.000001;
    double high = 0.999999;
    double mid = 0.0;
    double difference = 0.0;
    bool rejected = false;
    bool no_model = false;
    do {
        counter = static_cast<std::uint8_t>(counter + 1);
        mid = (low + high) / 2.0;
        const double model = reference_model_value(kind, spot, strike, expiry, rate, mid,
                                                   dividend, dividend_time, rejected, no_model);
        if (rejected || !(option_price > 0.0)) {
            return 0.0;
        }
        if (no_model) {
            return nan;
        }
        difference = model - option_price;
        if (difference >= 0.0) {
            high = mid;
        } else {
            low = mid;
        }
    } while (!(std::fabs(difference) < 0.0001) && !(counter > 20));

    if (!(std::fabs(difference) < 0.0001)) {
        const double at_top = reference_model_value(kind, spot, strike, expiry, rate, 0.999999,
                                                    dividend, dividend_time, rejected, no_model);
        const double at_bottom = reference_model_value(kind, spot, strike, expiry, rate, 0.000001,
                                                       dividend, dividend_time, rejected, no_model);
        if (!(option_price - at_top < 0.0001 && at_bottom - option_price < 0.0001)) {
            return nan;
        }
    }
    return mid * 100.0;
}

}  // namespace talpiren::testing
