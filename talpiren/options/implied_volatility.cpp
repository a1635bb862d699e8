#include "options/implied_volatility.hpp"

#include <cmath>
#include <cstdint>

#include "numeric/numeric.hpp"
#include "options/option_kernel.hpp"

namespace talpiren::options {
namespace {

// The search interval of volatilities, as fractions. Both ends lie below 1, so no trial
// is ever read as percent.
constexpr double lowest_volatility = 0.000001;
constexpr double highest_volatility = 0.999999;
// A trial whose model value lies within this of the market price ends the search.
constexpr double price_tolerance = 0.0001;
// The step counter starts at 1 and the search stops once it exceeds this: 20 steps,
// which halve the interval to about 1e-6 of volatility.
constexpr std::uint8_t last_step = 20;
constexpr double percent = 100.0;

// Runs the kernel at volatility sigma on fresh copies of the received expiry, rate and
// dividend_time, so that every trial prices the same option and only the volatility
// changes (sigma lies below 1 and is never read as percent).
void run_kernel(OptionWork& w, double spot, double strike, double expiry, double rate,
                double sigma, double dividend, double dividend_time) {
    OPTION_KERNEL(w, spot, strike, expiry, rate, sigma, dividend, dividend_time);
}

double value_of(const OptionWork& w, OptionKind kind, double spot) {
    return kind == OptionKind::call ? call_value_of(w, spot) : put_value_of(w, spot);
}

}  // namespace

double implied_volatility(OptionWork& w, OptionKind kind, double spot, double strike,
                          double expiry, double rate, double option_price, double dividend,
                          double dividend_time) {
    std::uint8_t counter = 1;
    double low = lowest_volatility;
    double high = highest_volatility;
    double mid;
    double difference;
    // Bisection: the model value rises with the volatility, so a trial priced above the
    // market lowers the upper bound and one priced below raises the lower bound. It ends
    // when a trial comes within the price tolerance or after 20 steps; its answer is the
    // last trial, not the better bound.
    do {
        counter = counter + 1;
        mid = (low + high) / 2.0;
        run_kernel(w, spot, strike, expiry, rate, mid, dividend, dividend_time);
        if (w.error_flag || !(option_price > 0.0)) {
            return 0.0;
        }
        // An underlying worth no more than its dividend has no model value at any
        // volatility, so there is no implied volatility either.
        if (!(spot_ex_dividend(w, spot) > 0.0)) {
            return numeric::not_a_number;
        }
        difference = value_of(w, kind, spot) - option_price;
        if (difference >= 0.0) {
            high = mid;
        } else {
            low = mid;
        }
    } while (!(std::fabs(difference) < price_tolerance) && !(counter > last_step));

    // Ended by the step limit: the last trial answers only where some volatility in the
    // interval reproduces the price, that is where the price lies less than the
    // tolerance above the model value at the top of the interval and less than the
    // tolerance below the value at its bottom. Otherwise the search has merely closed in
    // on an end of the interval (or the model has no value): NaN.
    if (!(std::fabs(difference) < price_tolerance)) {
        run_kernel(w, spot, strike, expiry, rate, highest_volatility, dividend, dividend_time);
        const double at_top = value_of(w, kind, spot);
        run_kernel(w, spot, strike, expiry, rate, lowest_volatility, dividend, dividend_time);
        const double at_bottom = value_of(w, kind, spot);
        if (!(option_price - at_top < price_tolerance &&
              at_bottom - option_price < price_tolerance)) {
            return numeric::not_a_number;
        }
    }
    return mid * percent;
}

}  // namespace talpiren::options
